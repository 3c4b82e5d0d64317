// The soak test: a seeded random sequence of what a person can do to the
// three windows (typing accepted and refused keys, pasting any text,
// Calculate, Clear, Return, clicks anywhere, the menu items, the help symbol,
// the About commands, the splash timer, hiding, closing and bringing back the
// About and equations windows, quitting), with the invariants checked after
// every action:
//   - at most one open window of each class;
//   - the eight results are empty whenever an entry changed since the last
//     Calculate that succeeded;
//   - a refusal changes no field's text, and Calculate never changes an entry;
//   - each result is empty or text of its mask's form, with the sign rules;
//   - Qt prints no unexpected warning.
// TALVERN_SOAK_SEED and TALVERN_SOAK_ACTIONS choose the sequence and its
// length; the seed is printed first, and again with any failure.
// TALVERN_SOAK_TRACE=1 prints every action as it is done.

#include "test_harness.h"

#include "app/menu.h"
#include "platform/menus.h"
#include "ui/dialogs/about_wnd.h"
#include "ui/dialogs/q_window.h"
#include "ui/main/calculator_fields.h"
#include "ui/main/control_wnd.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>

using namespace talvern;
using talvern::testing::Recorded;

namespace {

// The entry fields, from the window's table.
const std::array<const char *, 6> kInputs = [] {
    std::array<const char *, 6> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kEntryFields[i].Name;
    return names;
}();

// Each result's mask and whether its value can be negative.
struct Output {
    const char *Name;
    int Decimals;
    bool PlusSign;
    bool Signed;
};
const char *ResultName(double stats::EffectSizes::*statistic) {
    return ResultField(statistic).Name;
}
const std::array<Output, 8> kOutputs = {{
    {ResultName(&stats::EffectSizes::PooledSD), 2, false, false},
    {ResultName(&stats::EffectSizes::MeanDiff), 2, true, true},
    {ResultName(&stats::EffectSizes::GlassDelta), 3, true, true},
    {ResultName(&stats::EffectSizes::CohenD), 3, true, true},
    {ResultName(&stats::EffectSizes::RBESD), 3, true, false},
    {ResultName(&stats::EffectSizes::UnbiasedD), 3, true, true},
    {ResultName(&stats::EffectSizes::UnbiasedDSD), 3, true, false},
    {ResultName(&stats::EffectSizes::CLES), 3, false, false},
}};

// Whether `text` is what the mask gives: digits without leading zeros, the
// mask's decimals, no sign on zero, "-" only where a value can be negative,
// "+" on every positive value of a "+" mask and on nothing else.
bool HasMaskForm(const QString &text, const Output &output) {
    static const QRegularExpression number(QStringLiteral("^([+-]?)(0|[1-9][0-9]*)\\.([0-9]+)$"));
    const auto match = number.match(text);
    if (!match.hasMatch() || match.capturedLength(3) != output.Decimals) return false;
    const QString sign = match.captured(1);
    const bool zero =
        match.captured(2) == QLatin1String("0") && match.captured(3).count(QLatin1Char('0')) == output.Decimals;
    if (zero) return sign.isEmpty();
    if (sign == QLatin1String("-")) return output.Signed;
    return output.PlusSign ? sign == QLatin1String("+") : sign.isEmpty();
}

struct Key {
    Qt::Key Code;
    const char *Text;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

// Keys the entries accept, keys they refuse with a beep, and keys the filter
// never sees (editing keys, shortcuts); Return and Enter press Calculate.
const Key kKeys[] = {
    {Qt::Key_0, "0"},
    {Qt::Key_1, "1"},
    {Qt::Key_2, "2"},
    {Qt::Key_3, "3"},
    {Qt::Key_5, "5"},
    {Qt::Key_7, "7"},
    {Qt::Key_9, "9"},
    {Qt::Key_4, "4", Qt::KeypadModifier},
    {Qt::Key_Period, "."},
    {Qt::Key_Minus, "-"},
    {Qt::Key_Slash, "/"},
    {Qt::Key_Backspace, ""},
    {Qt::Key_Tab, ""},
    {Qt::Key_Backtab, "", Qt::ShiftModifier},
    {Qt::Key_A, "a"},
    {Qt::Key_E, "e"},
    {Qt::Key_E, "E", Qt::ShiftModifier},
    {Qt::Key_Plus, "+"},
    {Qt::Key_Comma, ","},
    {Qt::Key_Space, " "},
    {Qt::Key_Escape, ""},
    {Qt::Key_F2, ""},
    {Qt::Key_Left, ""},
    {Qt::Key_Right, ""},
    {Qt::Key_Home, ""},
    {Qt::Key_End, ""},
    {Qt::Key_Delete, ""},
    {Qt::Key_Left, "", Qt::ShiftModifier},
    {Qt::Key_A, "", Qt::ControlModifier},
    {Qt::Key_Z, "", Qt::ControlModifier},
    {Qt::Key_X, "", Qt::ControlModifier},
    {Qt::Key_C, "", Qt::ControlModifier},
    {Qt::Key_V, "", Qt::ControlModifier},
    // Alt or Meta with a key: a menu key when it types nothing, a key for the
    // filter when it would type its character.
    {Qt::Key_F, "", Qt::AltModifier},
    {Qt::Key_F, "f", Qt::AltModifier},
    {Qt::Key_5, "5", Qt::MetaModifier},
    {Qt::Key_Return, "\r"},
    {Qt::Key_Enter, "\r", Qt::KeypadModifier},
    {Qt::Key_unknown, "\u00e9"},
    {Qt::Key_unknown, "\u2206"},
};

// Text for the clipboard: entries of every kind, and now and then noise.
const char *const kPastes[] = {
    "100",
    "15",
    "20",
    "110",
    "0",
    "-0",
    "3",
    "2.99",
    "999999",
    "1000000",
    ".00001",
    "1e-6",
    "1e3",
    "1e999",
    "-1e999",
    "1e-999",
    "nan",
    "inf",
    "-inf",
    "0x10",
    "1/2",
    "--5",
    "5-",
    "1.2.3",
    " 7 ",
    "1,5",
    "+5",
    "e5",
    "1e",
    "",
    " ",
    "\t",
    "12\n34",
    "abc",
    "\u2206",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775809",
    "4e9",
    "3e9",
    "1e30",
    "0.000001",
    "99999.9",
    "-99999",
    "00007",
    "7.",
    ".",
    "-",
};

QString RandomText(QRandomGenerator &random) {
    static const QString alphabet = QStringLiteral("0123456789.-+eE /,x \t\u00e9\u2206");
    QString text;
    const int length = random.bounded(12);
    for (int i = 0; i < length; ++i)
        text += alphabet[random.bounded(alphabet.size())];
    return text;
}

template <class W> QList<W *> OpenInstances() {
    QList<W *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<W *>(widget); window && !window->IsClosed()) windows << window;
    return windows;
}

template <class W> W *ExistingInstance() {
    const auto windows = OpenInstances<W>();
    return windows.isEmpty() ? nullptr : windows.front();
}

QList<platform::Window *> VisibleWindows() {
    QList<platform::Window *> windows;
    for (auto *window : OpenInstances<platform::Window>())
        if (window->isVisible()) windows << window;
    return windows;
}

QStringList InputTexts(class ControlWnd *window) {
    QStringList texts;
    for (const char *name : kInputs)
        texts << window->Control<QLineEdit>(name)->text();
    return texts;
}

QStringList AllTexts(class ControlWnd *window) {
    QStringList texts = InputTexts(window);
    for (const Output &output : kOutputs)
        texts << window->Control<QLineEdit>(output.Name)->text();
    return texts;
}

void SettleEvents() {
    QCoreApplication::processEvents();
}

// Lets activation arrive without waiting long: activation is no invariant.
void TryActivate(QWidget *window) {
    window->activateWindow();
    for (int i = 0; i < 20 && QApplication::activeWindow() != window; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Qt's messages pass here first: the offscreen platform's notes about what
// it cannot do are dropped, so that the log shows what matters; everything
// else goes on to QtTest, which fails the test on unexpected warnings.
QtMessageHandler g_qtTestHandler = nullptr;

void DropOffscreenNotes(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg && (message.contains(QLatin1String("does not support propagateSizeHints")) ||
                                 message.contains(QLatin1String("does not support raise"))))
        return;
    g_qtTestHandler(type, context, message);
}

// The status of an event loop that ran all its actions, as no quit gives.
constexpr int kActionsDone = 4242;

} // namespace

class Soak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { talvern::testing::FailOnUnexpectedWarnings(); }
    void randomUserActions();

private:
    using Action = std::function<void()>;

    void Step();
    void StepFromTheEventLoop();
    void CheckInvariants();
    void WatchCalculator();
    [[nodiscard]] class ControlWnd *Calculator() const;
    [[nodiscard]] QString Where() const;

    void TypeKey();
    void TypeEntry();
    void Calculate();
    void TypeAllEntries();
    void TypeText(QLineEdit *field, const QString &text);
    void Paste();
    void Select();
    void ClickSomewhere();
    void ChooseMenuItem();
    void ChangeWindows();

    QRandomGenerator random_;
    quint32 seed_ = 0;
    int step_ = 0;
    std::deque<QString> recent_; // the last actions, for the failure report
    QString action_;

    QPointer<class ControlWnd> calculator_; // the one whose Calculate is watched
    QStringList inputsAtCalculate_;         // the entries at the last Calculate that succeeded
    QStringList inputsBeforeAction_;
    bool calculateChangedAnEntry_ = false;
    int calculations_ = 0;
    int actions_ = 0;
    int quits_ = 0;
    bool inStep_ = false;
    QTimer stepper_;
};

QString Soak::Where() const {
    // step_ counts the actions done, the failing one included.
    QString where = QStringLiteral("seed %1, action %2 (replay with TALVERN_SOAK_SEED=%1 TALVERN_SOAK_ACTIONS=%3); "
                                   "the last actions:")
                        .arg(seed_)
                        .arg(std::max(step_ - 1, 0))
                        .arg(std::max(step_, 1));
    for (const QString &action : recent_)
        where += QStringLiteral("\n    ") + action;
    return where;
}

// The calculator, while it is open.
class ControlWnd *Soak::Calculator() const {
    return calculator_ && !calculator_->IsClosed() ? calculator_.data() : nullptr;
}

// Follows the calculator in use: its Calculate button reports, after the
// calculation, whether an entry changed.
void Soak::WatchCalculator() {
    class ControlWnd *calculator = ExistingInstance<class ControlWnd>();
    if (!calculator || calculator == calculator_) return;
    calculator_ = calculator;
    inputsAtCalculate_ = InputTexts(calculator);
    connect(calculator->CalcBtn(), &QPushButton::clicked, this, [this, calculator] {
        ++calculations_;
        if (InputTexts(calculator) != inputsBeforeAction_) calculateChangedAnEntry_ = true;
    });
}

void Soak::randomUserActions() {
    bool seedGiven = false;
    seed_ = qEnvironmentVariable("TALVERN_SOAK_SEED").toUInt(&seedGiven);
    if (!seedGiven) seed_ = QRandomGenerator::global()->generate();
    bool countGiven = false;
    int actions = qEnvironmentVariableIntValue("TALVERN_SOAK_ACTIONS", &countGiven);
    if (!countGiven) actions = TALVERN_SOAK_DEFAULT_ACTIONS;
    random_.seed(seed_);
    std::printf("soak: seed %u, %d actions (TALVERN_SOAK_SEED=%u TALVERN_SOAK_ACTIONS=%d)\n", seed_, actions, seed_,
                actions);
    std::fflush(stdout);

    actions_ = actions;
    g_qtTestHandler = qInstallMessageHandler(DropOffscreenNotes);

    // As the program runs: actions arrive from the event loop, one at a
    // time. Quitting (the Quit item, the calculator's close box, closing the
    // last window) ends the loop as it would end the program; the test
    // checks the status and starts the loop again.
    _LateStartup();
    connect(&stepper_, &QTimer::timeout, this, [this] { StepFromTheEventLoop(); });
    stepper_.start(0);
    while (step_ < actions && !QTest::currentTestFailed()) {
        const int status = QApplication::exec();
        platform::ResetQuitStateForTesting();
        if (status == kActionsDone) break;
        ++quits_;
        recent_.push_back(QStringLiteral("(the program quit with status %1)").arg(status));
        if (status != 0) QTest::qFail("the program quit with a status other than 0", __FILE__, __LINE__);
    }
    stepper_.stop();
    qInstallMessageHandler(g_qtTestHandler);
    if (QTest::currentTestFailed()) {
        QFAIL(qPrintable(Where()));
    }
    std::printf("soak: %d actions, %d calculations, %d refusals, %d beeps, %d quits\n", actions, calculations_,
                int(Recorded().Messages.size()), Recorded().Beeps, quits_);
}

// One action per turn of the event loop; actions that wait for something
// run nested loops, in which the next turn must not start.
void Soak::StepFromTheEventLoop() {
    if (inStep_) return;
    inStep_ = true;
    Step();
    ++step_;
    inStep_ = false;
    if (step_ >= actions_ || QTest::currentTestFailed()) {
        stepper_.stop();
        QCoreApplication::exit(kActionsDone);
    }
}

void Soak::Step() {
    WatchCalculator();
    const QPointer<class ControlWnd> calculator = Calculator();
    const QStringList before = calculator ? AllTexts(calculator) : QStringList();
    inputsBeforeAction_ = calculator ? InputTexts(calculator) : QStringList();
    const qsizetype messagesBefore = Recorded().Messages.size();
    const int calculationsBefore = calculations_;
    calculateChangedAnEntry_ = false;

    const std::array<std::pair<int, void (Soak::*)()>, 9> kinds = {{
        {24, &Soak::TypeKey},
        {8, &Soak::Calculate},
        {15, &Soak::TypeEntry},
        {3, &Soak::TypeAllEntries},
        {8, &Soak::Paste},
        {4, &Soak::Select},
        {20, &Soak::ClickSomewhere},
        {8, &Soak::ChooseMenuItem},
        {10, &Soak::ChangeWindows},
    }};
    int pick = random_.bounded(100);
    if (VisibleWindows().isEmpty()) {
        // Every window is gone, as after the program ended: start it again.
        action_ = QStringLiteral("start again: the About window");
        AboutWnd()->Show();
        pick = 100;
    }
    for (const auto &[weight, kind] : kinds) {
        if (pick < weight) {
            (this->*kind)();
            break;
        }
        pick -= weight;
    }
    SettleEvents();
    recent_.push_back(QStringLiteral("%1: %2").arg(step_).arg(action_));
    if (qEnvironmentVariableIsSet("TALVERN_SOAK_TRACE")) std::printf("%s\n", qPrintable(recent_.back()));
    if (recent_.size() > 12) recent_.pop_front();

    // The calculator this action started with, if it is still open.
    const bool sameCalculator = calculator && calculator == Calculator();
    if (sameCalculator && Recorded().Messages.size() > messagesBefore) {
        QVERIFY2(AllTexts(calculator) == before, "a refusal changed a field");
    }
    QVERIFY2(!calculateChangedAnEntry_, "Calculate changed an entry");
    if (sameCalculator && calculations_ > calculationsBefore && Recorded().Messages.size() == messagesBefore)
        inputsAtCalculate_ = InputTexts(calculator);
    CheckInvariants();
}

void Soak::CheckInvariants() {
    QVERIFY2(OpenInstances<class ControlWnd>().size() <= 1, "two calculators");
    QVERIFY2(OpenInstances<class AboutWnd>().size() <= 1, "two About windows");
    QVERIFY2(OpenInstances<class Qwindow>().size() <= 1, "two equations windows");

    class ControlWnd *calculator = ExistingInstance<class ControlWnd>();
    if (!calculator) return;
    if (calculator != calculator_) WatchCalculator();
    QStringList filled;
    for (const Output &output : kOutputs) {
        const QString text = calculator->Control<QLineEdit>(output.Name)->text();
        if (text.isEmpty()) continue;
        filled << QString::fromLatin1(output.Name);
        QVERIFY2(HasMaskForm(text, output), qPrintable(QStringLiteral("%1 shows \"%2\"").arg(output.Name, text)));
    }
    if (InputTexts(calculator) != inputsAtCalculate_) {
        QVERIFY2(filled.isEmpty(),
                 qPrintable(QStringLiteral("entries changed, yet %1 show results").arg(filled.join(QLatin1Char(' ')))));
    }
    // What an outcome fills: the pooled SD alone, the mean difference with
    // Glass's delta, or all eight.
    QStringList all;
    for (const Output &output : kOutputs)
        all << QString::fromLatin1(output.Name);
    const QList<QStringList> outcomes = {{},
                                         {all[0]},         // the pooled SD
                                         {all[1], all[2]}, // the mean difference and Glass's delta
                                         all};
    QVERIFY2(outcomes.contains(filled), qPrintable(filled.join(QLatin1Char(' '))));
}

void Soak::TypeKey() {
    // Mostly into the calculator's entries; sometimes into another window.
    const auto windows = VisibleWindows();
    if (windows.isEmpty()) {
        action_ = QStringLiteral("no window to type into");
        return;
    }
    const Key &key = kKeys[random_.bounded(int(std::size(kKeys)))];
    const QString text = QString::fromUtf8(key.Text);
    QWidget *target = nullptr;
    if (Calculator() && Calculator()->isVisible() && random_.bounded(10) < 8) {
        target = Calculator()->Control<QLineEdit>(kInputs[std::size_t(random_.bounded(6))]);
        target->setFocus();
    } else {
        target = windows[random_.bounded(int(windows.size()))];
    }
    action_ = QStringLiteral("key %1 \"%2\" (modifiers %3) to %4")
                  .arg(int(key.Code), 0, 16)
                  .arg(text)
                  .arg(int(key.Modifiers), 0, 16)
                  .arg(target->objectName().isEmpty() ? QString::fromLatin1(target->metaObject()->className())
                                                      : target->objectName());
    QPointer<QWidget> alive = target;
    QKeyEvent press(QEvent::KeyPress, key.Code, key.Modifiers, text);
    QApplication::sendEvent(target, &press);
    if (!alive) return;
    QKeyEvent release(QEvent::KeyRelease, key.Code, key.Modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Replaces a field's text key by key, as a person selects it and types.
void Soak::TypeText(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
        return;
    }
    for (const QChar c : text) {
        const Qt::Key code = c == QLatin1Char('.')   ? Qt::Key_Period
                             : c == QLatin1Char('-') ? Qt::Key_Minus
                                                     : Qt::Key(Qt::Key_0 + (c.unicode() - u'0'));
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

// Entries of the kinds that give results, and a few that are refused.
QString EntryFor(QRandomGenerator &random, bool size) {
    static const char *const kMeans[] = {"100", "110", "15", "7.5", ".5", "999999", "0.0001", "0", "", "-5"};
    static const char *const kSizes[] = {"20", "3", "50", "2", "2.9", "999999", "0", "", "7"};
    if (size) return QString::fromLatin1(kSizes[random.bounded(int(std::size(kSizes)))]);
    return QString::fromLatin1(kMeans[random.bounded(int(std::size(kMeans)))]);
}

void Soak::TypeEntry() {
    class ControlWnd *calculator = Calculator();
    if (!calculator || !calculator->isVisible()) {
        action_ = QStringLiteral("no calculator to type into");
        return;
    }
    const std::size_t which = std::size_t(random_.bounded(6));
    QLineEdit *field = calculator->Control<QLineEdit>(kInputs[which]);
    const QString text = EntryFor(random_, which == 2 || which == 5);
    action_ = QStringLiteral("type \"%1\" into %2").arg(text, field->objectName());
    TypeText(field, text);
}

// Calculate by its button or by Return in an entry.
void Soak::Calculate() {
    class ControlWnd *calculator = Calculator();
    if (!calculator || !calculator->isVisible()) {
        action_ = QStringLiteral("no calculator");
        return;
    }
    if (random_.bounded(2)) {
        action_ = QStringLiteral("Calculate");
        QTest::mouseClick(calculator->CalcBtn(), Qt::LeftButton);
        return;
    }
    QLineEdit *field = calculator->Control<QLineEdit>(kInputs[std::size_t(random_.bounded(6))]);
    action_ = QStringLiteral("Return in %1").arg(field->objectName());
    field->setFocus();
    QTest::keyClick(field, random_.bounded(2) ? Qt::Key_Return : Qt::Key_Enter);
}

void Soak::TypeAllEntries() {
    class ControlWnd *calculator = Calculator();
    if (!calculator || !calculator->isVisible()) {
        action_ = QStringLiteral("no calculator to type into");
        return;
    }
    QStringList entries;
    for (std::size_t i = 0; i < kInputs.size(); ++i) {
        entries << EntryFor(random_, i == 2 || i == 5);
        TypeText(calculator->Control<QLineEdit>(kInputs[i]), entries.last());
    }
    action_ = QStringLiteral("type all six entries: %1").arg(entries.join(QLatin1String(", ")));
}

void Soak::Paste() {
    class ControlWnd *calculator = Calculator();
    if (!calculator) {
        action_ = QStringLiteral("no calculator to paste into");
        return;
    }
    const QString text = random_.bounded(4) == 0 ? RandomText(random_)
                                                 : QString::fromUtf8(kPastes[random_.bounded(int(std::size(kPastes)))]);
    QGuiApplication::clipboard()->setText(text);
    QLineEdit *field = calculator->Control<QLineEdit>(kInputs[std::size_t(random_.bounded(6))]);
    field->setFocus();
    action_ = QStringLiteral("paste \"%1\" into %2").arg(text, field->objectName());
    if (random_.bounded(2)) {
        field->paste();
    } else {
        // Through the Edit menu, as a person would.
        platform::MenuBar *bar = App()->MenuBar();
        bar->RefreshEnabled(platform::FrontmostWindow());
        platform::MenuItem *item = bar->Find(QStringLiteral("EditPaste"));
        if (item->isEnabled()) bar->Choose(item);
        action_ += QStringLiteral(" by the menu");
    }
}

void Soak::Select() {
    class ControlWnd *calculator = Calculator();
    if (!calculator) {
        action_ = QStringLiteral("no calculator");
        return;
    }
    QLineEdit *field = calculator->Control<QLineEdit>(kInputs[std::size_t(random_.bounded(6))]);
    field->setFocus();
    const int length = int(field->text().size());
    const int start = random_.bounded(length + 1);
    field->setSelection(start, random_.bounded(length - start + 1));
    action_ = QStringLiteral("select %1 characters from %2 in %3")
                  .arg(field->selectedText().size())
                  .arg(start)
                  .arg(field->objectName());
}

void Soak::ClickSomewhere() {
    const auto windows = VisibleWindows();
    if (windows.isEmpty()) {
        action_ = QStringLiteral("no window to click");
        return;
    }
    platform::Window *window = windows[random_.bounded(int(windows.size()))];
    // Every control, the content area itself, and the calculator's buttons
    // and help symbol more often than the rest.
    QList<QWidget *> targets = window->Content()->findChildren<QWidget *>();
    targets << window->Content();
    if (auto *calculator = qobject_cast<class ControlWnd *>(window))
        targets << calculator->CalcBtn() << calculator->CalcBtn() << calculator->ClearBtn() << calculator->Canvas1();
    QWidget *target = targets[random_.bounded(int(targets.size()))];
    if (!target->isVisible()) {
        action_ = QStringLiteral("no click: %1 is hidden").arg(target->objectName());
        return;
    }
    const QPoint at(random_.bounded(std::max(1, target->width())), random_.bounded(std::max(1, target->height())));
    action_ = QStringLiteral("click %1 at %2,%3 in %4")
                  .arg(target->objectName().isEmpty() ? QStringLiteral("content") : target->objectName())
                  .arg(at.x())
                  .arg(at.y())
                  .arg(QString::fromLatin1(window->metaObject()->className()));
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

void Soak::ChooseMenuItem() {
    platform::MenuBar *bar = App()->MenuBar();
    QList<platform::MenuItem *> items;
    std::function<void(const QList<platform::MenuItem *> &)> collect = [&](const auto &list) {
        for (auto *item : list) {
            items << item;
            collect(item->Children());
        }
    };
    collect(bar->TopLevel());
    platform::MenuItem *item = items[random_.bounded(int(items.size()))];
    bar->RefreshEnabled(platform::FrontmostWindow());
    action_ = QStringLiteral("choose %1 (%2)").arg(item->Name(), item->isEnabled() ? "enabled" : "disabled");
    // A person can choose only what is enabled.
    if (!item->isEnabled()) return;
    bar->Choose(item);
}

void Soak::ChangeWindows() {
    class AboutWnd *about = ExistingInstance<class AboutWnd>();
    class Qwindow *equations = ExistingInstance<class Qwindow>();
    switch (random_.bounded(16)) {
    case 0:
        action_ = QStringLiteral("show the About window");
        AboutWnd()->Show();
        break;
    case 1:
        action_ = QStringLiteral("show the equations window");
        Qwindow()->Show();
        break;
    case 2:
        action_ = QStringLiteral("hide the About window");
        if (about) about->hide();
        break;
    case 3:
        action_ = QStringLiteral("hide the equations window");
        if (equations) equations->hide();
        break;
    case 4:
        action_ = QStringLiteral("close the About window");
        if (about) about->close();
        break;
    case 5:
        action_ = QStringLiteral("close the equations window");
        if (equations) equations->close();
        break;
    case 6: {
        action_ = QStringLiteral("fire the splash timer");
        if (!about || !about->Timer1() || !about->Timer1()->isActive()) break;
        QSignalSpy fired(about->Timer1(), &QTimer::timeout);
        about->Timer1()->start(0);
        QVERIFY(fired.wait(1000));
        break;
    }
    case 7:
    case 8: {
        const auto windows = VisibleWindows();
        action_ = QStringLiteral("bring a window to the front");
        if (windows.isEmpty()) break;
        platform::Window *window = windows[random_.bounded(int(windows.size()))];
        action_ += QStringLiteral(": ") + QString::fromLatin1(window->metaObject()->className());
        TryActivate(window);
        break;
    }
    case 9:
        action_ = QStringLiteral("let deferred deletions run");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        break;
    case 10:
    case 11:
    case 12:
    case 13: {
        action_ = QStringLiteral("click the About window");
        if (!about || !about->isVisible()) break;
        QTest::mouseClick(about->Content(), Qt::LeftButton);
        break;
    }
    case 14: {
        // The calculator's close box quits; the test goes on with a new one.
        action_ = QStringLiteral("close the calculator");
        if (!Calculator()) break;
        Calculator()->close();
        break;
    }
    default:
        action_ = QStringLiteral("quit");
        platform::QuitApplication(0);
        break;
    }
}

int main(int argc, char **argv) {
    // QtTest ends a test function after five minutes; a soak asked for
    // millions of actions runs longer (ctest's own timeout still applies).
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    return talvern::testing::RunWindowTests<Soak>(argc, argv);
}

#include "soak_test.moc"
