// The application as a whole: start-up, the splash, the menu bar, the
// equations window, quitting, and exceptions that escape a handler.

#include "test_harness.h"

#include "app/menu.h"
#include "platform/menus.h"
#include "ui/dialogs/about_wnd.h"
#include "ui/dialogs/q_window.h"
#include "ui/main/control_wnd.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <stdexcept>

using namespace talvern;
using platform::MenuItemKind;

namespace {

// The open windows of our own, whatever their class.
QList<platform::Window *> OpenWindows() {
    QList<platform::Window *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<platform::Window *>(widget); window && !window->IsClosed()) windows << window;
    return windows;
}

template <class W> int CountOpen() {
    int count = 0;
    for (auto *window : OpenWindows())
        count += qobject_cast<W *>(window) != nullptr;
    return count;
}

void DeleteClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Activation is asynchronous, and a window hidden while active may still be
// handing activation on: ask until the window is the active one.
void Activate(QWidget *window) {
    QTRY_VERIFY_WITH_TIMEOUT((window->activateWindow(), QApplication::activeWindow() == window), 2000);
}

// Fires a window's splash timer now instead of in four seconds.
void FireSplashTimer(class AboutWnd *about) {
    QTimer *timer = about->Timer1();
    QVERIFY(timer && timer->isActive());
    QSignalSpy fired(timer, &QTimer::timeout);
    timer->start(0);
    QVERIFY(fired.wait(1000));
}

// Runs the event loop until something quits it; returns its status.
int RunUntilQuit(const std::function<void()> &action) {
    QTimer::singleShot(0, qApp, action);
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); }); // never hang
    const int status = QApplication::exec();
    platform::ResetQuitStateForTesting();
    return status;
}

} // namespace

class AppTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        talvern::testing::FailOnUnexpectedWarnings();
        talvern::testing::Recorded().Reset();
    }
    void cleanup() { DeleteClosedWindows(); }

    // Runs first: nothing has opened a window yet.
    void startUpOpensTheSplashAlone();
    void closingTheSplashEndsTheProgram();
    void applicationObject();
    void menuBarEntries_data();
    void menuBarEntries();
    void separatorIsOnlyALine();
    void menuBarIsBuiltOnce();

    void splashGivesWayOnTimer();
    void splashGivesWayOnKeyAndClick();
    void aboutCommandBeforeAndAfterTheTimer();
    void closedAboutWindowComesBackNew();

    void menuEnablingFollowsTheFrontmostWindow();
    void menuHandlersRunForTheFrontmostWindow();
    void editItemsActOnTheFocusedField();

    void equationsWindowStates();
    void eventTables();

    void quitting();
    void exceptionInAHandlerIsReportedOnce();
};

void AppTests::startUpOpensTheSplashAlone() {
    QVERIFY(OpenWindows().isEmpty());
    QVERIFY(App() && App()->MenuBar()); // the bar exists before any window
    _LateStartup();
    const auto windows = OpenWindows();
    QCOMPARE(windows.size(), 1);
    auto *about = qobject_cast<class AboutWnd *>(windows.front());
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QCOMPARE(about->Content()->size(), QSize(325, 200));
    QVERIFY(about->Canvas1()->Backdrop());
    QCOMPARE(about->Canvas1()->parentWidget(), about->StaticText5());
    QCOMPARE(about->Timer1()->interval(), 4000);
    QVERIFY(about->Timer1()->isSingleShot());
    QCOMPARE(about->menuBar()->actions().size(), App()->MenuBar()->TopLevel().size());
    // Screen readers tell it apart from the calculator, whose title bar
    // shows the same name.
    QCOMPARE(QAccessible::queryAccessibleInterface(about)->text(QAccessible::Name), QStringLiteral("About Talvern"));

    // Resizing stretches the label and keeps the picture where it was.
    const QPoint pictureAt = about->Canvas1()->mapTo(about->Content(), QPoint());
    about->Content()->resize(425, 260);
    QCOMPARE(about->StaticText5()->size(), QSize(419, 426));
    QCOMPARE(about->Canvas1()->mapTo(about->Content(), QPoint()), pictureAt);
    about->Content()->resize(325, 200);
}

void AppTests::closingTheSplashEndsTheProgram() {
    // The splash is the only window: closing it leaves none, and the program
    // ends rather than lingering unseen.
    QCOMPARE(OpenWindows().size(), 1);
    QPointer<class AboutWnd> splash = AboutWnd();
    QCOMPARE(RunUntilQuit([splash] { splash->close(); }), 0);
    DeleteClosedWindows();
    QVERIFY(!splash);
    QCOMPARE(CountOpen<class ControlWnd>(), 0);
}

void AppTests::applicationObject() {
    const VersionRecord &v = App()->Version();
    QCOMPARE((QList<int>{v.Major, v.Minor, v.Patch, v.NonRelease, v.Stage}), (QList<int>{2, 0, 0, 0, 3}));
    QCOMPARE(v.LongVersion, QStringLiteral("2.0"));
    QCOMPARE(v.ShortVersion, QStringLiteral("Talvern"));
    QVERIFY(v.PackageInfo.startsWith(QStringLiteral("Copyright")));
    for (const char *event : {"Open", "Close", "CancelClose", "Activate", "EnableMenuItems", "UnhandledException"})
        QVERIFY(!App()->IsEventImplemented(event));
}

void AppTests::menuBarEntries_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("autoEnable");

    const auto row = [](const char *name, const char *parent, const char *text, const char *shortcut = "",
                        MenuItemKind kind = MenuItemKind::Plain, bool autoEnable = false) {
        QTest::newRow(name) << QString::fromLatin1(parent) << QString::fromLatin1(text) << QString::fromLatin1(shortcut)
                            << int(kind) << autoEnable;
    };
    row("UntitledMenu3", "", "");
    row("UntitledMenu2", "", "File");
    row("FilePrint", "UntitledMenu2", "Print");
    row("FileQuit", "UntitledMenu2", "Quit", "Ctrl+Q", MenuItemKind::Quit, true);
    row("UntitledMenu8", "UntitledMenu2", "");
    row("UntitledMenu0", "", "Edit");
    row("EditUndo", "UntitledMenu0", "Undo", "Ctrl+Z");
    row("UntitledMenu1", "UntitledMenu0", "-");
    row("EditCut", "UntitledMenu0", "Cut", "Ctrl+X");
    row("EditCopy", "UntitledMenu0", "Copy", "Ctrl+C");
    row("EditPaste", "UntitledMenu0", "Paste", "Ctrl+V");
    row("EditClear", "UntitledMenu0", "");
    row("UntitledMenu7", "UntitledMenu0", "");
    row("WindowMenu", "", "Window");
    row("ControlMenuItem", "WindowMenu", "Control");
    row("AboutMenuItem", "WindowMenu", "About Talvern");
    row("UntitledMenu6", "WindowMenu", "");
    row("AboutOmvar", "WindowMenu", "About Talvern", "", MenuItemKind::ApplicationMenu);
    row("UntitledMenu5", "WindowMenu", "", "", MenuItemKind::ApplicationMenu);
    row("UntitledMenu4", "", "");
}

void AppTests::menuBarEntries() {
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(int, kind);
    QFETCH(bool, autoEnable);
    const QString name = QString::fromLatin1(QTest::currentDataTag());

    platform::MenuBar *bar = App()->MenuBar();
    platform::MenuItem *item = bar->Find(name);
    QVERIFY(item);
    QCOMPARE(item->Text(), text);
    QCOMPARE(item->ShortcutText(), shortcut);
    QCOMPARE(int(item->Kind()), kind);
    QCOMPARE(item->AutoEnable(), autoEnable);
    QVERIFY(item->Visible());
    // Entries without text are not drawn as blank rows that can be clicked.
    QCOMPARE(item->isVisible(), !text.isEmpty());
    // "-" makes a separator, which is only a line: no text is drawn beside it.
    QCOMPARE(item->isSeparator(), text == QLatin1String("-"));
    QCOMPARE(item->text(), item->isSeparator() ? QString() : text);

    // In its menu, after the entry the table lists before it.
    const QList<platform::MenuItem *> siblings = parent.isEmpty() ? bar->TopLevel() : bar->Find(parent)->Children();
    QVERIFY(siblings.contains(item));
    static QString previousParent;
    static platform::MenuItem *previous = nullptr;
    if (parent == previousParent && previous) QCOMPARE(siblings.indexOf(item), siblings.indexOf(previous) + 1);
    previousParent = parent;
    previous = item;
}

void AppTests::separatorIsOnlyALine() {
    // As drawn in its menu: the separator's ink is one unbroken line, with
    // no text ("-") left of it.
    QMenu *edit = App()->MenuBar()->Find(QStringLiteral("UntitledMenu0"))->menu();
    QVERIFY(edit);
    edit->ensurePolished();
    edit->adjustSize();
    const QRect row = edit->actionGeometry(App()->MenuBar()->Find(QStringLiteral("UntitledMenu1")));
    QVERIFY(row.height() > 0);
    const QImage image = edit->grab(row).toImage();
    const QColor background = image.pixelColor(0, 0);
    QList<int> inkRows;
    for (int y = 0; y < image.height(); ++y) {
        int first = -1;
        int last = -1;
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) {
                if (first < 0) first = x;
                last = x;
                ++count;
            }
        if (count == 0) continue;
        inkRows << y;
        QCOMPARE(count, last - first + 1); // no gap between a "-" and the line
        QVERIFY(count > image.width() / 2);
    }
    QVERIFY(!inkRows.isEmpty());
    QVERIFY(inkRows.size() <= 2);
}

void AppTests::menuBarIsBuiltOnce() {
    QCOMPARE(Menu(), App()->MenuBar());
    QCOMPARE(Menu()->TopLevel().size(), 5);
    int items = 0;
    std::function<void(const QList<platform::MenuItem *> &)> count = [&](const auto &list) {
        for (auto *item : list) {
            ++items;
            count(item->Children());
        }
    };
    count(Menu()->TopLevel());
    QCOMPARE(items, 20);
    QCOMPARE(AboutMenuItem(), Menu()->Find(QStringLiteral("AboutMenuItem")));
    QCOMPARE(ControlMenuItem(), Menu()->Find(QStringLiteral("ControlMenuItem")));
    QCOMPARE(AboutOmvar()->Kind(), MenuItemKind::ApplicationMenu);
}

void AppTests::splashGivesWayOnTimer() {
    class AboutWnd *about = AboutWnd();
    QVERIFY(about->isVisible());
    QCOMPARE(CountOpen<class ControlWnd>(), 0);
    FireSplashTimer(about);
    QVERIFY(!about->isVisible());
    QCOMPARE(CountOpen<class ControlWnd>(), 1);
    QVERIFY(ControlWnd()->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(ControlWnd()));
    QCOMPARE(AboutWnd(), about); // hidden, not closed
    QCOMPARE(CountOpen<class AboutWnd>(), 1);
}

void AppTests::splashGivesWayOnKeyAndClick() {
    for (const bool byKey : {true, false}) {
        class AboutWnd *about = AboutWnd();
        about->Show();
        QVERIFY(QTest::qWaitForWindowActive(about));
        QVERIFY(about->isVisible());
        if (byKey)
            QTest::keyClick(about, Qt::Key_X);
        else
            QTest::mouseClick(about->StaticText5(), Qt::LeftButton, {}, QPoint(20, 100)); // on the label
        QVERIFY(!about->isVisible());
        QVERIFY(ControlWnd()->isVisible());
        QCOMPARE(CountOpen<class ControlWnd>(), 1);
        QCOMPARE(CountOpen<class AboutWnd>(), 1);
    }
    // A click on the picture counts as a click in the window too.
    class AboutWnd *about = AboutWnd();
    about->Show();
    QTest::mouseClick(about->Canvas1(), Qt::LeftButton);
    QVERIFY(!about->isVisible());
}

void AppTests::aboutCommandBeforeAndAfterTheTimer() {
    // A fresh About window, whose timer has not fired yet.
    AboutWnd()->close();
    DeleteClosedWindows();
    class AboutWnd *about = AboutWnd();
    QVERIFY(about->Timer1()->isActive());
    Activate(ControlWnd()); // its activation hides the new window at once
    QVERIFY(!about->isVisible());

    ControlWnd()->_AboutMenuItem_Action();
    QVERIFY(about->isVisible());
    FireSplashTimer(about); // the armed timer hides it again
    QVERIFY(!about->isVisible());

    // After the timer fired, the About command shows it for good.
    QVERIFY(!ControlWnd()->_AboutOmvar_Action());
    QVERIFY(about->isVisible());
    QVERIFY(!about->Timer1()->isActive());
    QTest::qWait(50);
    QVERIFY(about->isVisible());
    // Its own About command changes nothing and reports "not handled".
    QVERIFY(!about->_AboutMenuItem_Action());
    QVERIFY(about->isVisible());
    QCOMPARE(CountOpen<class AboutWnd>(), 1);
    // A click in it hides it and brings back the existing calculator.
    class ControlWnd *calculator = ControlWnd();
    QTest::mouseClick(about->Content(), Qt::LeftButton);
    QVERIFY(!about->isVisible());
    QCOMPARE(ControlWnd(), calculator);
}

void AppTests::closedAboutWindowComesBackNew() {
    QPointer<class AboutWnd> old = AboutWnd();
    old->Show();
    old->close();
    QVERIFY(old->IsClosed());
    QVERIFY(AboutWnd() != old.data()); // a new window, with a new timer
    QVERIFY(AboutWnd()->Timer1()->isActive());
    DeleteClosedWindows();
    QVERIFY(!old); // the closed one and its timer are gone
    QCOMPARE(CountOpen<class AboutWnd>(), 1);
}

void AppTests::menuEnablingFollowsTheFrontmostWindow() {
    platform::MenuBar *bar = App()->MenuBar();
    const auto enabled = [bar](const char *name) { return bar->Find(QString::fromLatin1(name))->isEnabled(); };

    Activate(ControlWnd());
    bar->RefreshEnabled(platform::FrontmostWindow());
    QVERIFY(!enabled("ControlMenuItem"));
    QVERIFY(enabled("AboutMenuItem"));
    QVERIFY(enabled("AboutOmvar"));
    QVERIFY(enabled("FileQuit"));
    QVERIFY(!enabled("FilePrint"));

    // The equations window enables nothing of its own.
    Qwindow()->Show();
    Activate(Qwindow());
    bar->RefreshEnabled(platform::FrontmostWindow());
    QVERIFY(!enabled("AboutMenuItem"));
    QVERIFY(!enabled("AboutOmvar"));
    QVERIFY(!enabled("ControlMenuItem"));
    QVERIFY(enabled("FileQuit"));
    QVERIFY(!enabled("FilePrint"));
    // Offscreen windows hidden while active keep Qt's activation to
    // themselves, so the calculator is brought to the front first.
    Activate(ControlWnd());
    Qwindow()->hide();
}

void AppTests::menuHandlersRunForTheFrontmostWindow() {
    platform::MenuBar *bar = App()->MenuBar();
    AboutWnd()->hide();

    Qwindow()->Show();
    Activate(Qwindow());
    QVERIFY(!AboutWnd()->isVisible());
    QCOMPARE(platform::FrontmostWindow(), Qwindow());
    bar->Choose(AboutMenuItem()); // the equations window has no handler
    QVERIFY(!AboutWnd()->isVisible());

    for (platform::MenuItem *item : {AboutMenuItem(), AboutOmvar()}) {
        Activate(ControlWnd());
        QVERIFY(!AboutWnd()->isVisible());
        bar->Choose(item);
        QVERIFY(AboutWnd()->isVisible());
        QCOMPARE(CountOpen<class AboutWnd>(), 1);
        Activate(AboutWnd()); // it came to the front
        Activate(ControlWnd());
        QVERIFY(!AboutWnd()->isVisible()); // the calculator's activation hides it again
    }
    QVERIFY(Qwindow()->isVisible()); // the equations window stays open behind
    Qwindow()->hide();
}

void AppTests::editItemsActOnTheFocusedField() {
    platform::MenuBar *bar = App()->MenuBar();
    class ControlWnd *window = ControlWnd();
    Activate(window);
    window->ClearBtn_Action();
    QLineEdit *field = window->M1Fld();
    field->setFocus();
    const auto item = [bar](const char *name) { return bar->Find(QString::fromLatin1(name)); };

    QTest::keyClicks(field, "123");
    window->dFld()->setText(QStringLiteral("+0.667"));
    field->selectAll();
    bar->RefreshEnabled(window);
    QVERIFY(item("EditCopy")->isEnabled());
    QVERIFY(item("EditCut")->isEnabled());
    bar->Choose(item("EditCut"));
    QCOMPARE(field->text(), QString());
    QVERIFY(window->dFld()->text().isEmpty()); // the edit emptied the results
    bar->RefreshEnabled(window);
    QVERIFY(item("EditPaste")->isEnabled());
    QVERIFY(!item("EditCopy")->isEnabled());
    bar->Choose(item("EditPaste"));
    QCOMPARE(field->text(), QStringLiteral("123"));
    bar->RefreshEnabled(window);
    QVERIFY(item("EditUndo")->isEnabled());
    bar->Choose(item("EditUndo"));
    QCOMPARE(field->text(), QString());

    // No focused text field: the Edit items cannot act and stay off.
    field->clearFocus();
    bar->RefreshEnabled(window);
    for (const char *name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear"})
        QVERIFY2(!item(name)->isEnabled(), name);
}

void AppTests::equationsWindowStates() {
    class ControlWnd *calculator = ControlWnd();
    Qwindow()->close();
    DeleteClosedWindows();

    // Wherever the press falls on the help symbol, the one window opens.
    for (const QPoint at : {QPoint(1, 1), QPoint(19, 19), QPoint(37, 37)}) {
        QTest::mouseClick(calculator->Canvas1(), Qt::LeftButton, {}, at);
        QCOMPARE(CountOpen<class Qwindow>(), 1);
        QVERIFY(Qwindow()->isVisible());
    }
    class Qwindow *equations = Qwindow();
    QCOMPARE(equations->windowTitle(), QStringLiteral("Information"));
    QCOMPARE(equations->Content()->size(), QSize(602, 600));
    QVERIFY(!(equations->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    for (auto *canvas :
         {equations->Canvas1(), equations->Canvas2(), equations->Canvas3(), equations->Canvas4(), equations->Canvas5()})
        QVERIFY(canvas->Backdrop());
    const QStringList references = equations->StaticText2()->text().split(QStringLiteral("\r\n"));
    QCOMPARE(references.size(), 15); // seven references, two lines each, and the final line break
    QVERIFY(references.last().isEmpty());
    for (int i = 0; i < 14; ++i)
        QCOMPARE(references[i].startsWith(QStringLiteral("     ")), i % 2 == 1);
    QVERIFY(references[0].startsWith(QStringLiteral("Cooke")));
    QVERIFY(references[12].startsWith(QStringLiteral("Thompson")));
    QVERIFY(references[1].contains(QStringLiteral("8.4")));

    // A key hides it; the help symbol shows the same window again.
    Activate(equations);
    QTest::keyClick(equations, Qt::Key_A);
    QVERIFY(!equations->isVisible());
    QTest::mouseClick(calculator->Canvas1(), Qt::LeftButton);
    QCOMPARE(Qwindow(), equations);
    QVERIFY(equations->isVisible());
    // A click on its background, or on a picture, hides it too.
    QTest::mouseClick(equations->Content(), Qt::LeftButton, {}, QPoint(590, 10));
    QVERIFY(!equations->isVisible());
    equations->Show();
    QTest::mouseClick(equations->Canvas4(), Qt::LeftButton);
    QVERIFY(!equations->isVisible());
    QVERIFY(calculator->isVisible()); // the calculator is not affected

    // After its close box, the next press makes a new one.
    QPointer<class Qwindow> closed = equations;
    equations->Show();
    equations->close();
    QTest::mouseClick(calculator->Canvas1(), Qt::LeftButton);
    QVERIFY(Qwindow() != closed.data());
    DeleteClosedWindows();
    QVERIFY(!closed);
    QCOMPARE(CountOpen<class Qwindow>(), 1);
    Qwindow()->hide();
}

void AppTests::eventTables() {
    const struct {
        platform::Window *window;
        QStringList handled;
    } rows[] = {
        {ControlWnd(), {"Activate", "Close", "EnableMenuItems"}},
        {AboutWnd(), {"KeyDown", "MouseDown"}},
        {Qwindow(), {"Close", "MouseDown", "KeyDown"}},
    };
    const QStringList events = {"Open",      "Close", "CancelClose", "Activate", "Deactivate",     "KeyDown",
                                "MouseDown", "Paint", "Resized",     "Moved",    "EnableMenuItems"};
    for (const auto &row : rows)
        for (const QString &event : events)
            QCOMPARE(row.window->IsEventImplemented(event.toStdString()), row.handled.contains(event));
    Qwindow()->hide();
}

void AppTests::quitting() {
    // Ctrl+Q quits from any window, with status 0.
    for (platform::Window *window : std::initializer_list<platform::Window *>{ControlWnd(), Qwindow()}) {
        window->Show();
        const int status = RunUntilQuit([window] {
            window->activateWindow();
            (void)QTest::qWaitForWindowActive(window);
            QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        });
        QCOMPARE(status, 0);
    }
    Qwindow()->hide();

    // A second request while quitting changes nothing.
    QCOMPARE(RunUntilQuit([] {
                 platform::QuitApplication(0);
                 platform::QuitApplication(7);
             }),
             0);

    // Closing the calculator quits with 0, though the other windows still exist hidden.
    QVERIFY(AboutWnd() && Qwindow());
    AboutWnd()->hide();
    Qwindow()->hide();
    QCOMPARE(RunUntilQuit([] { ControlWnd()->close(); }), 0);
}

void AppTests::exceptionInAHandlerIsReportedOnce() {
    QStringList reports;
    platform::SetUnhandledExceptionReporter([&reports](const QString &what) { reports << what; });

    // Two handlers that throw, run by the event loop like any other.
    QObject receiver;
    const int status = RunUntilQuit([&receiver] {
        for (const char *what : {"handler failed", "and again"})
            QTimer::singleShot(0, &receiver, [what] { throw std::runtime_error(what); });
    });
    QCOMPARE(status, 1);
    QCOMPARE(reports, QStringList{QStringLiteral("handler failed")});

    // A start-up step that throws is reported the same way.
    reports.clear();
    QVERIFY(!platform::RunGuarded([] { throw std::logic_error("start-up failed"); }));
    QCOMPARE(reports, QStringList{QStringLiteral("start-up failed")});
    platform::ResetQuitStateForTesting();
    platform::SetUnhandledExceptionReporter({});
}

int main(int argc, char **argv) {
    return talvern::testing::RunWindowTests<AppTests>(argc, argv);
}

#include "app_tests.moc"
