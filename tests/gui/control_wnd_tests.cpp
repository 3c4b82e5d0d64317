// The calculator window driven as a person would: typing, pasting, pressing
// Return, Calculate and Clear.

#include "test_harness.h"

#include "platform/controls.h"
#include "ui/dialogs/about_wnd.h"
#include "ui/dialogs/q_window.h"
#include "ui/main/calculator_fields.h"
#include "ui/main/control_wnd.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <array>
#include <cmath>
#include <span>

using talvern::testing::Recorded;

namespace {

using talvern::CalculatorField;

// The names of the fields, or of their labels, from the window's table.
template <std::size_t N>
std::array<const char *, N> Names(std::span<const CalculatorField, N> fields, const char *CalculatorField::*name) {
    // Value-initialised so every slot starts null; N is the span's fixed extent, so the result has
    // one slot per table row, filled in the table's order from whichever member `name` points at.
    std::array<const char *, N> names{};
    for (std::size_t i = 0; i < N; ++i)
        names[i] = fields[i].*name;
    return names;
}
// Entry field names in table order. Type fills them by position, so each entry list in the data
// rows below is read in this order. The refusal messages show the six positions as the control
// group's mean, SD and size, then the experimental group's.
const auto kInputs = Names(talvern::kEntryFields, &CalculatorField::Name);
// Result field names in table order. calculate compares its eight-string outputs column against
// them, so that column's order (pooled SD, mean difference, Glass, d, r, unbiased d, its SD, CLES)
// is this table's order.
const auto kOutputs = Names(talvern::kResultFields, &CalculatorField::Name);
// The row labels of the entry block and of the result block.
const auto kEntryLabels = Names(talvern::kEntryFields, &CalculatorField::Label);
// Both label lists are used one span per block, by rowLabelsShareOneSizePerBlock and by the
// dark-theme check.
const auto kResultLabels = Names(talvern::kResultFields, &CalculatorField::Label);

// Spelled with `class` because talvern::ControlWnd is also a function that returns the window, and
// the function's name hides the type's. windowIsFixedAndSingle shows that repeated calls give back
// the same window.
class talvern::ControlWnd *Window() {
    return talvern::ControlWnd();
}

// Looked up by object name on each call; no pointer is kept between calls.
QLineEdit *Field(const char *name) {
    return Window()->Control<QLineEdit>(name);
}

// Fills exactly six entries by position through setText, not key presses, so the key filter never
// sees these. QStringList::value gives an empty string past the end, so a short list blanks the
// rest: {} empties all six, as the "everything empty" row relies on.
void Type(const QStringList &entries) {
    for (int i = 0; i < 6; ++i)
        Field(kInputs[static_cast<std::size_t>(i)])->setText(entries.value(i));
}

// One text per name, in the order of `names`, so comparing against an expected list also checks
// the order.
QStringList Texts(std::span<const char *const> names) {
    QStringList texts;
    for (const char *name : names)
        texts << Field(name)->text();
    return texts;
}

// Entries first, then results. Used as a whole-window snapshot, so a refusal can be checked to
// leave every field as it was.
QStringList AllTexts() {
    QStringList texts;
    for (const char *name : kInputs)
        texts << Field(name)->text();
    return texts + Texts(kOutputs);
}

// Puts a marker in every result field. After a successful Calculate, calculate expects this marker
// wherever its expected output is empty, so a result the outcome does not write is seen as kept,
// not cleared.
void FillOutputs() {
    for (const char *name : kOutputs)
        Field(name)->setText(QStringLiteral("9.99"));
}

// The controls' names as the layout rows list them.
QStringList &CreationOrder() {
    // A function-local static: built on first call and kept across test functions. It carries the
    // rows from controlsMatchTheLayout_data to creationOrderIsStackingOrder, which Qt Test runs
    // later because test slots run in declaration order.
    static QStringList names;
    return names;
}

// True only when every result field is empty; returns false at the first one that has text.
bool OutputsEmpty() {
    for (const char *name : kOutputs)
        if (!Field(name)->text().isEmpty()) return false;
    return true;
}

// The field's box inside its frame: the only place its text may be drawn.
QRect InsideFrame(const QLineEdit &field) {
    // Worked example: with a frame width of 2, a 60 by 20 field gives QRect(2, 2, 56, 16), whose
    // right() is 57 and bottom() is 17, both inclusive as the scans below use them.
    const int frame = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field);
    return field.rect().adjusted(frame, frame, -frame, -frame);
}

// The columns of `image` within `box` that hold ink (pixels well darker than
// the white background), as the first and last; {-1, -1} for none.
std::pair<int, int> InkColumns(const QImage &image, const QRect &box, int darkerThan = 160) {
    // Scans columns left to right and each column top to bottom; one dark pixel is enough to mark
    // a column, hence the break. `first` is set once and `last` moves with each inked column, so
    // ink in columns 10 and 40 gives {10, 40} whatever lies between. qGray is a weighted grey from
    // 0 to 255.
    int first = -1;
    int last = -1;
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < darkerThan) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// A QPalette built from a button colour and a window colour derives its other roles from those
// two. The text roles are then made near white and Base near black, so a widget that inherits this
// palette unchanged would draw light on dark and fail the white-and-black checks.
QPalette DarkPalette() {
    QPalette dark(QColor(49, 54, 59), QColor(35, 38, 41)); // button, window
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(239, 240, 241));
    dark.setColor(QPalette::Base, QColor(27, 30, 32));
    return dark;
}

// Whether the widget, drawn, shows `ink` on `background`: its pixel at
// `backgroundAt` is the background, and its darkest pixel inside `box` is
// close to the ink colour.
void CheckDrawnColours(QWidget *widget, QPoint backgroundAt, QRect box, QColor background, QColor ink) {
    // grab() renders the widget as it is drawn, so the colours checked are the painted ones, not
    // the palette's.
    const QImage image = widget->grab().toImage();
    const QByteArray name = widget->objectName().toLatin1();
    // The background pixel must match exactly; only the ink gets a tolerance.
    QVERIFY2(image.pixelColor(backgroundAt) == background, name.constData());
    // Starting at white means a box with no darker pixel leaves `darkest` white, which then fails
    // against dark ink. Darkness is compared by grey level with a strict less-than, so the first
    // of several equally dark pixels is kept.
    QColor darkest = Qt::white;
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < qGray(darkest.rgb())) darkest = image.pixelColor(x, y);
    // Sum of the channel differences, which must stay below 90. Worked example: a drawn (140, 10,
    // 5) against the labels' (128, 0, 0) gives 12 + 10 + 5 = 27 and passes, while pure black
    // against that red gives 128 and fails, so red labels and black text cannot pass for each
    // other.
    const int distance = std::abs(darkest.red() - ink.red()) + std::abs(darkest.green() - ink.green()) +
                         std::abs(darkest.blue() - ink.blue());
    QVERIFY2(distance < 90,
             qPrintable(
                 QStringLiteral("%1: darkest %2, ink %3").arg(QString::fromLatin1(name), darkest.name(), ink.name())));
}

} // namespace

// Each private slot is a test function, run in declaration order. A slot with the _data suffix
// supplies rows to the slot of the same name, and init runs before every test function.
class ControlWndTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        talvern::testing::FailOnUnexpectedWarnings();
        // Clear runs before the recorder is reset, so whatever Clear itself may record does not
        // count toward the test that follows.
        Window()->ClearBtn_Action();
        Recorded().Reset();
        Window()->activateWindow();
        // Key clicks and focus checks need the window active; the wait fails the test if
        // activation does not arrive in time.
        QVERIFY(QTest::qWaitForWindowActive(Window()));
    }

    void controlsMatchTheLayout_data();
    void controlsMatchTheLayout();
    void rowLabelsShareOneSizePerBlock();
    void creationOrderIsStackingOrder();
    void windowIsFixedAndSingle();
    void tabCyclesThroughTheEntries();

    void keyFilter_data();
    void keyFilter();
    void shortcutsWithAltStillWork();
    void returnPressesCalculate();
    void editsWithoutKeysEmptyTheResults();

    void calculate_data();
    void calculate();
    void resultsShowWholeAndCentred_data();
    void resultsShowWholeAndCentred();
    void blackOnWhiteUnderADarkTheme();
    void refusalChangesNothing();
    void sizeIsTruncated();
    void clearEmptiesEverything();
    void accessibleNamesAreTheLabels();
    void screenReadersReadResultsAndPressTheHelpSymbol();
};

// ---------------------------------------------------------------------------
// Layout

void ControlWndTests::controlsMatchTheLayout_data() {
    // Each column is one expected property. The row's tag is the control's object name, so no name
    // column is needed.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    // Cleared first so the list holds a single pass of rows, even if the data function runs again.
    CreationOrder().clear();
    // Records the name in creation order and adds the row. text defaults to empty and enabled to
    // true, so an entry field needs only a name, a kind and a box.
    const auto row = [](const char *name, const char *kind, QRect box, const char *text = "", bool enabled = true) {
        CreationOrder() << QString::fromLatin1(name);
        QTest::newRow(name) << QString::fromLatin1(kind) << box << QString::fromUtf8(text) << enabled;
    };
    // In order of creation.
    row("M1Fld", "QLineEdit", {397, 87, 60, 20});
    row("SD1Fld", "QLineEdit", {397, 113, 60, 20});
    row("N1Fld", "QLineEdit", {397, 139, 60, 20});
    row("M2Fld", "QLineEdit", {397, 173, 60, 20});
    row("SD2Fld", "QLineEdit", {397, 199, 60, 20});
    row("N2Fld", "QLineEdit", {397, 225, 60, 20});
    // The result fields are created disabled, unlike the six entries above.
    row("PooledSDFld", "QLineEdit", {397, 268, 60, 20}, "", false);
    row("MeanDiffFld", "QLineEdit", {397, 291, 60, 20}, "", false);
    row("dFld", "QLineEdit", {397, 314, 60, 20}, "", false);
    // Its box starts 8 pixels above the content area; blackOnWhiteUnderADarkTheme clips this
    // geometry to the content rectangle for that reason.
    row("StaticText4", "QLabel", {60, -8, 400, 40}, "Talvern");
    row("CalcBtn", "QPushButton", {21, 452, 80, 32}, "Calculate");
    row("ClearBtn", "QPushButton", {401, 452, 80, 32}, "Clear");
    row("StaticText1", "QLabel", {38, 87, 230, 20}, "Mean of Control Group");
    row("StaticText2", "QLabel", {38, 173, 334, 20}, "Mean of Experimental Group");
    row("StaticText3", "QLabel", {38, 199, 314, 20}, "Standard Deviation of Experimental Group");
    row("copyright", "QLabel", {113, 33, 295, 15}, "Copyright \u00a9 2026 the Talvern authors");
    row("StaticText6", "QLabel", {38, 115, 270, 18}, "Standard Deviation of Control Group");
    row("StaticText7", "QLabel", {38, 139, 285, 20}, "Number of Subjects in Control Group");
    row("StaticText8", "QLabel", {38, 225, 328, 20}, "Number of Subjects in Experimental Group");
    row("StaticText9", "QLabel", {38, 268, 227, 20}, "Pooled Standard Deviation");
    row("StaticText10", "QLabel", {38, 291, 193, 20}, "Mean Difference");
    row("EffectSizeText", "QLabel", {311, 314, 80, 20}, "Cohen's d");
    row("StaticText11", "QLabel", {38, 337, 113, 20}, "r (BESD)");
    row("dCorrectFld", "QLineEdit", {125, 337, 60, 20}, "", false);
    row("StaticText12", "QLabel", {38, 383, 238, 20}, "Common Language Effect Size");
    row("CLEFFld", "QLineEdit", {397, 383, 60, 20}, "", false);
    row("StaticText13", "QLabel", {235, 337, 160, 20}, "Hedges's Unbiased d");
    row("HedgesFld", "QLineEdit", {397, 337, 60, 20}, "", false);
    row("StaticText14", "QLabel", {38, 360, 270, 20}, "Standard Deviation of Unbiased d");
    row("sdFld", "QLineEdit", {397, 360, 60, 20}, "", false);
    row("Rectangle1", "talvern::platform::Rectangle", {38, 256, 420, 2});
    row("StaticText15", "QLabel", {38, 314, 80, 20}, "Glass's \u2206");
    row("gFld", "QLineEdit", {125, 314, 60, 20}, "", false);
    // The 34th row; creationOrderIsStackingOrder expects exactly this many widget children.
    row("Canvas1", "talvern::platform::Canvas", {232, 449, 38, 38});
}

void ControlWndTests::controlsMatchTheLayout() {
    QFETCH(QString, kind);
    QFETCH(QRect, box);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    // The data tag is the name passed to newRow, which is also the control's object name.
    const QByteArray name = QTest::currentDataTag();

    QWidget *control = Window()->Control<QWidget>(name.constData());
    QVERIFY2(control, name.constData());
    // className() is the most-derived class, so a subclass of the expected kind fails here.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->geometry(), box);
    QCOMPARE(control->isEnabled(), enabled);

    if (auto *label = qobject_cast<QLabel *>(control)) {
        QCOMPARE(label->text(), text);
        // Each label's text colour must be (128, 0, 0), the same red the dark-theme check expects
        // to see drawn.
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 0, 0));
        QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        // Exactly these three labels carry a tooltip: any other label with one fails, and so does
        // any of these three without one.
        const bool hasTip = name == "EffectSizeText" || name == "StaticText15" || name == "StaticText12";
        QCOMPARE(!label->toolTip().isEmpty(), hasTip);
        // Nothing is cut off: the text fits its box on one line.
        if (!label->wordWrap()) QVERIFY(QFontMetrics(label->font()).horizontalAdvance(text) <= box.width());
    } else if (auto *field = qobject_cast<QLineEdit *>(control)) {
        // Fields start empty because init ran Clear. The length check below relies on 32767 being
        // QLineEdit's default limit, which the results keep while the entries are capped at six.
        QVERIFY(field->text().isEmpty());
        // Six characters can be typed; results the program writes are never cut.
        QCOMPARE(field->maxLength(), enabled ? 6 : 32767);
        QCOMPARE(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // Entries take focus by Tab and by click. Disabled results never take it, so
        // tabCyclesThroughTheEntries meets only the six entries.
        QCOMPARE(field->focusPolicy(), enabled ? Qt::StrongFocus : Qt::NoFocus);
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), text);
        // Both buttons are default buttons, and neither takes focus, so clicking one leaves focus
        // where the window places it.
        QVERIFY(button->isDefault());
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
}

void ControlWndTests::rowLabelsShareOneSizePerBlock() {
    // One size for the block: the largest, up to the 14 points of the design,
    // at which every label of the block fits its box.
    for (const auto &block :
         {std::span<const char *const>(kEntryLabels), std::span<const char *const>(kResultLabels)}) {
        // pixelSize() is -1 for a font sized in points, so the size > 0 check also requires the
        // block's fonts to be set in pixels. The first label's size stands for the block, and each
        // other label must match it.
        const int size = Window()->Control<QLabel>(block.front())->font().pixelSize();
        QVERIFY(size > 0 && size <= 14);
        bool oneTooWideAtLarger = false;
        for (const char *name : block) {
            const QLabel *label = Window()->Control<QLabel>(name);
            QCOMPARE(label->font().pixelSize(), size);
            // contentsRect() leaves out the label's margins, so this check is stricter than the
            // box check in controlsMatchTheLayout.
            QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     name);
            QFont larger = label->font();
            larger.setPixelSize(size + 1);
            // Tracks whether one pixel larger would overflow at least one label, which proves the
            // chosen size is the largest that fits.
            oneTooWideAtLarger |= QFontMetrics(larger).horizontalAdvance(label->text()) > label->contentsRect().width();
        }
        // Worked example: if the block uses 12, some label must overflow at 13. A block at 14
        // needs no such proof, since the design caps it there.
        QVERIFY(size == 14 || oneTooWideAtLarger);
    }
}

void ControlWndTests::creationOrderIsStackingOrder() {
    // 34 is the row count of controlsMatchTheLayout_data, which must already have run to fill the
    // list.
    QCOMPARE(CreationOrder().size(), 34);
    QStringList children;
    // QObject::children() keeps widgets in stacking order, which raise() and lower() change, so
    // matching the creation order shows that no control was moved up or down. Non-widget children
    // are skipped.
    for (const QObject *child : Window()->Content()->children())
        if (child->isWidgetType()) children << child->objectName();
    QCOMPARE(children, CreationOrder());
}

void ControlWndTests::windowIsFixedAndSingle() {
    auto *window = Window();
    // Equal minimum and maximum fix the content at 500 by 500. Without a maximize button, the
    // title bar offers no way to grow it.
    QCOMPARE(window->Content()->size(), QSize(500, 500));
    QCOMPARE(window->Content()->minimumSize(), QSize(500, 500));
    QCOMPARE(window->Content()->maximumSize(), QSize(500, 500));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(window->windowTitle().isEmpty());
    QCOMPARE(window->Content()->palette().color(QPalette::Window), QColor(Qt::white));
    // At least three menus; their titles are not checked here.
    QVERIFY(window->menuBar()->actions().size() >= 3);

    // The accessor hands back the same window, with no second set of controls.
    QCOMPARE(talvern::ControlWnd(), window);
    // Fourteen line edits in the whole window, the six entries and eight results, so the second
    // accessor call built no second set.
    QCOMPARE(window->findChildren<QLineEdit *>().size(), 14);
    QVERIFY(window->Canvas1()->Backdrop()); // the help symbol's picture
}

void ControlWndTests::tabCyclesThroughTheEntries() {
    Field("M1Fld")->setFocus();
    QStringList visited;
    // Seven steps: the six entries and the wrap back to the first. This proves the disabled
    // results and the no-focus buttons are skipped.
    for (int i = 0; i < 7; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, QStringList({"M1Fld", "SD1Fld", "N1Fld", "M2Fld", "SD2Fld", "N2Fld", "M1Fld"}));
    // Tab goes to focus handling, not the key filter, so nothing beeps.
    QCOMPARE(Recorded().Beeps, 0);
}

// ---------------------------------------------------------------------------
// The key filter

void ControlWndTests::keyFilter_data() {
    QTest::addColumn<int>("key");
    // The event's text is given apart from its key, so a row can fake what a keyboard layout would
    // type, such as the euro sign for AltGr+E.
    QTest::addColumn<QString>("typed");
    // Modifiers are stored as int so the column has one plain type; keyFilter turns them back into
    // Qt::KeyboardModifiers.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("fieldAfter"); // the field started as "12"
    QTest::addColumn<int>("beeps");
    QTest::addColumn<bool>("outputsEmptied");

    const int none = Qt::NoModifier;
    // Accepted keys change the text as if typed at the end of "12", raise no beep, and still empty
    // the results.
    QTest::newRow("digit") << int(Qt::Key_7) << "7" << none << "127" << 0 << true;
    QTest::newRow("minus") << int(Qt::Key_Minus) << "-" << none << "12-" << 0 << true;
    QTest::newRow("point") << int(Qt::Key_Period) << "." << none << "12." << 0 << true;
    // The slash passes the filter, yet the "fraction" row of calculate_data shows Calculate
    // refusing 1/2, so the filter alone does not decide what counts as a number.
    QTest::newRow("slash") << int(Qt::Key_Slash) << "/" << none << "12/" << 0 << true;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "" << none << "1" << 0 << true;
    QTest::newRow("keypad digit") << int(Qt::Key_3) << "3" << int(Qt::KeypadModifier) << "123" << 0 << true;
    // Refused keys beep once and leave the text alone, but the results are emptied all the same:
    // any key the filter receives clears them.
    QTest::newRow("letter") << int(Qt::Key_A) << "a" << none << "12" << 1 << true;
    // "e" is refused when typed, yet the "pasted exponent" row shows Calculate reading 1e3 when it
    // reaches the field another way.
    QTest::newRow("exponent e") << int(Qt::Key_E) << "e" << none << "12" << 1 << true;
    QTest::newRow("space") << int(Qt::Key_Space) << " " << none << "12" << 1 << true;
    QTest::newRow("plus") << int(Qt::Key_Plus) << "+" << none << "12" << 1 << true;
    QTest::newRow("comma") << int(Qt::Key_Comma) << "," << none << "12" << 1 << true;
    QTest::newRow("escape") << int(Qt::Key_Escape) << "" << none << "12" << 1 << true;
    QTest::newRow("function key") << int(Qt::Key_F2) << "" << none << "12" << 1 << true;
    // Editing keys and shortcuts are not handed to the filter at all.
    QTest::newRow("left") << int(Qt::Key_Left) << "" << none << "12" << 0 << false;
    QTest::newRow("home") << int(Qt::Key_Home) << "" << none << "12" << 0 << false;
    QTest::newRow("delete") << int(Qt::Key_Delete) << "" << none << "12" << 0 << false;
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << "" << none << "12" << 0 << false;
    QTest::newRow("ctrl+a") << int(Qt::Key_A) << "" << int(Qt::ControlModifier) << "12" << 0 << false;
    QTest::newRow("ctrl+shift+a") << int(Qt::Key_A) << "A" << int(Qt::ControlModifier | Qt::ShiftModifier) << "12" << 0
                                  << false;
    QTest::newRow("alt alone") << int(Qt::Key_Alt) << "" << int(Qt::AltModifier) << "12" << 0 << false;
    QTest::newRow("alt+f, a menu key") << int(Qt::Key_F) << "" << int(Qt::AltModifier) << "12" << 0 << false;
    // Combinations that would insert their text are keys like any other.
    QTest::newRow("alt+f typing f") << int(Qt::Key_F) << "f" << int(Qt::AltModifier) << "12" << 1 << true;
    QTest::newRow("meta+f typing f") << int(Qt::Key_F) << "f" << int(Qt::MetaModifier) << "12" << 1 << true;
    QTest::newRow("altgr+e typing euro") << int(Qt::Key_E) << "\u20ac" << int(Qt::ControlModifier | Qt::AltModifier)
                                         << "12" << 1 << true;
    QTest::newRow("alt+shift+plus") << int(Qt::Key_Plus) << "+" << int(Qt::AltModifier | Qt::ShiftModifier) << "12" << 1
                                    << true;
    // Alt with a digit that types the digit is accepted, just like a bare digit.
    QTest::newRow("alt+5 typing 5") << int(Qt::Key_5) << "5" << int(Qt::AltModifier) << "125" << 0 << true;
}

void ControlWndTests::shortcutsWithAltStillWork() {
    // A shortcut takes its key before the field sees it: nothing is typed or
    // refused, and the results stay.
    QAction action(QStringLiteral("Shortcut"));
    action.setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    Window()->addAction(&action);
    int fired = 0;
    connect(&action, &QAction::triggered, this, [&fired] { ++fired; });
    QLineEdit *field = Field("M1Fld");
    field->setText(QStringLiteral("12"));
    field->setFocus();
    // Results are filled after the text is set, so any emptying seen later can come only from the
    // key press.
    FillOutputs();
    // keyClick sends both a press and a release; the shortcut takes the press, as the single
    // firing checked below shows.
    QTest::keyClick(field, Qt::Key_X, Qt::AltModifier);
    // Removed before the checks, so an early return from a failed comparison cannot leave the
    // shortcut on the window for later tests.
    Window()->removeAction(&action);
    QCOMPARE(fired, 1);
    QCOMPARE(field->text(), QStringLiteral("12"));
    QCOMPARE(Recorded().Beeps, 0);
    QVERIFY(!OutputsEmpty());
}

void ControlWndTests::keyFilter() {
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(int, modifiers);
    QFETCH(QString, fieldAfter);
    QFETCH(int, beeps);
    QFETCH(bool, outputsEmptied);

    // Every row is tried on each of the six entries, so the filter must behave alike on all of
    // them.
    for (const char *name : kInputs) {
        QLineEdit *field = Field(name);
        field->setText(QStringLiteral("12"));
        field->setFocus();
        // end(false) moves the cursor after "12" without selecting, so a typed 7 gives "127" and
        // Backspace removes the 2 to give "1". With a selection, the typed key would replace it
        // instead.
        field->end(false);
        // Results are refilled and the recorder reset for each field, so each field's beeps and
        // emptying are judged on their own.
        FillOutputs();
        Recorded().Reset();
        // A hand-built event, because QTest::keyClick would derive the text from the key.
        // sendEvent delivers it synchronously, so the checks below see its whole effect.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), typed);
        QApplication::sendEvent(field, &press);
        QCOMPARE(field->text(), fieldAfter);
        QCOMPARE(Recorded().Beeps, beeps);
        QCOMPARE(OutputsEmpty(), outputsEmptied);
    }
}

void ControlWndTests::returnPressesCalculate() {
    // Both the main Return key and the keypad Enter key are tried.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        Type({"100", "15", "20", "110", "15", "20"});
        QTest::keyClick(Field("N2Fld"), Qt::Key(key));
        // +0.667 is d for these entries: (110 - 100) / 15.
        QCOMPARE(Field("dFld")->text(), QStringLiteral("+0.667"));
        QCOMPARE(Field("N2Fld")->text(), QStringLiteral("20")); // Clear was not pressed
        QCOMPARE(Recorded().Beeps, 0);
        // Cleared between keys so the second key starts from empty results and has to compute them
        // itself.
        Window()->ClearBtn_Action();
    }
}

void ControlWndTests::editsWithoutKeysEmptyTheResults() {
    Type({"100", "15", "20", "110", "15", "20"});
    Window()->CalcBtn_Action();
    QVERIFY(!OutputsEmpty());

    QLineEdit *field = Field("M2Fld");
    // The clipboard's "9" is pasted at the cursor. No key event reaches the filter, yet the
    // results must still empty.
    QGuiApplication::clipboard()->setText(QStringLiteral("9"));
    field->setFocus();
    field->paste();
    QVERIFY(OutputsEmpty());

    Window()->CalcBtn_Action();
    QVERIFY(!OutputsEmpty());
    // Undo reverses the paste after a fresh Calculate, and that change too must empty the results.
    field->undo();
    QVERIFY(OutputsEmpty());

    Window()->CalcBtn_Action();
    field->selectAll();
    // Cutting all the text empties the field, another change made without a key; none of the three
    // edits beeps.
    field->cut();
    QVERIFY(OutputsEmpty());
    QCOMPARE(Recorded().Beeps, 0);
}

// ---------------------------------------------------------------------------
// Calculate and Clear

void ControlWndTests::calculate_data() {
    QTest::addColumn<QStringList>("entries");
    // calculate reads all eight results of a success row, so each such row must list eight.
    QTest::addColumn<QStringList>("outputs"); // PooledSD, MeanDiff, Glass, d, r, du, sd(du), CLES
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // A null message and a null focus mean the row expects success.
    const QString none;
    // Worked example: the mean difference is 110 - 100 = +10. With both SDs at 15 the pooled SD is
    // 15, so d = 10 / 15 = +0.667; Glass's value, 10 over the control SD of 15, is the same.
    QTest::newRow("worked example") << QStringList{"100", "15", "20", "110", "15", "20"}
                                    << QStringList{"15.00",  "+10.00", "+0.667", "+0.667",
                                                   "+0.316", "+0.653", "+0.325", "0.681"}
                                    << none << none;
    // Swapping the means flips the sign of the mean difference, Glass, d and unbiased d, while r,
    // the SD of unbiased d, and CLES keep their values.
    QTest::newRow("means swapped") << QStringList{"110", "15", "20", "100", "15", "20"}
                                   << QStringList{"15.00",  "-10.00", "-0.667", "-0.667",
                                                  "+0.316", "-0.653", "+0.325", "0.681"}
                                   << none << none;
    // Zero results are shown without a sign, unlike the signed nonzero ones.
    QTest::newRow("equal means") << QStringList{"100", "15", "20", "100", "15", "20"}
                                 << QStringList{"15.00", "0.00", "0.000", "0.000", "0.000", "0.000", "+0.316", "0.500"}
                                 << none << none;
    // Both means are empty, so only the pooled SD is written and the other results keep their
    // markers. Worked: sqrt((19 × 10² + 24 × 12²) / 43) = sqrt(5356 / 43) ≈ 11.16.
    QTest::newRow("pooled sd only") << QStringList{"", "10", "20", "", "12", "25"}
                                    << QStringList{"11.16", "", "", "", "", "", "", ""} << none << none;
    // No sizes and no experimental SD: the mean difference, +5, and Glass, 5 over the control SD
    // of 10, are written.
    QTest::newRow("mean difference only") << QStringList{"50", "10", "", "55", "", ""}
                                          << QStringList{"", "+5.00", "+0.500", "", "", "", "", ""} << none << none;
    // Worked: the pooled SD is sqrt((9 × 1 + 9 × 4) / 18) = sqrt(2.5) ≈ 1.58, so d = 1 / 1.58 ≈
    // +0.632, while Glass divides by the control SD of 1 to give +1.000.
    QTest::newRow("decimal entries") << QStringList{"5", "1", "10", "6", "2", "10"}
                                     << QStringList{"1.58",   "+1.00",  "+1.000", "+0.632",
                                                    "+0.302", "+0.606", "+0.457", "0.673"}
                                     << none << none;
    // With every field empty, the first check to fail is the control mean's, and focus goes there.
    QTest::newRow("everything empty") << QStringList{} << QStringList{} << "Mean of Control Group Must > 0."
                                      << "M1Fld";
    // 2.99 is truncated to 2, which fails the size check; sizeIsTruncated shows 3.7 treated as 3
    // in the same way.
    QTest::newRow("size truncated below 3") << QStringList{"50", "10", "2.99", "", "", ""} << QStringList{}
                                            << "Number of Subjects in Control Group Must > 2."
                                            << "N1Fld";
    QTest::newRow("negative mean") << QStringList{"-5", "15", "20", "110", "15", "20"} << QStringList{}
                                   << "Mean of Control Group Must > 0."
                                   << "M1Fld";
    QTest::newRow("experimental mean missing")
        << QStringList{"50", "10", "20", "", "10", "20"} << QStringList{} << "Mean of Experimental Group Must > 0."
        << "M2Fld";
    // 1e30 cannot fit a 64-bit integer, and it is refused with the same message as a size that is
    // too small.
    QTest::newRow("size beyond 64 bits") << QStringList{"100", "15", "1e30", "110", "15", "20"} << QStringList{}
                                         << "Number of Subjects in Control Group Must > 2."
                                         << "N1Fld";
    // Each size fits 64 bits on its own, but 4e9 × 3e9 = 1.2e19 is above the largest signed 64-bit
    // value, about 9.22e18. The pair is refused under the control group's size.
    QTest::newRow("sizes whose product overflows") << QStringList{"100", "15", "4e9", "110", "15", "3e9"}
                                                   << QStringList{} << "Number of Subjects in Control Group Must > 2."
                                                   << "N1Fld";
    // Text the conversion cannot read is refused by name.
    QTest::newRow("fraction") << QStringList{"1/2", "15", "20", "110", "15", "20"} << QStringList{}
                              << "Mean of Control Group Must Be a Number."
                              << "M1Fld";
    QTest::newRow("two points") << QStringList{"100", "1.2.3", "20", "110", "15", "20"} << QStringList{}
                                << "Standard Deviation of Control Group Must Be a Number."
                                << "SD1Fld";
    QTest::newRow("double minus") << QStringList{"100", "15", "20", "--5", "15", "20"} << QStringList{}
                                  << "Mean of Experimental Group Must Be a Number."
                                  << "M2Fld";
    QTest::newRow("trailing minus") << QStringList{"100", "15", "20", "110", "5-", "20"} << QStringList{}
                                    << "Standard Deviation of Experimental Group Must Be a Number."
                                    << "SD2Fld";
    QTest::newRow("letters in a size") << QStringList{"100", "15", "20", "110", "15", "abc"} << QStringList{}
                                       << "Number of Subjects in Experimental Group Must Be a Number."
                                       << "N2Fld";
    // The SD "x" at position 1 is met before the "y" at position 3, so only the first bad entry is
    // named and focused.
    QTest::newRow("first bad entry wins") << QStringList{"100", "x", "20", "y", "15", "20"} << QStringList{}
                                          << "Standard Deviation of Control Group Must Be a Number."
                                          << "SD1Fld";
    // Exponent text put in by setText is read as a number: 1000 and 1100 give a difference of
    // +100, and 100 / 15 gives +6.667.
    QTest::newRow("pasted exponent") << QStringList{"1e3", "15", "20", "1.1e3", "15", "20"}
                                     << QStringList{"15.00",  "+100.00", "+6.667", "+6.667",
                                                    "+0.958", "+6.534",  "+0.796", "1.000"}
                                     << none << none;
    // Bounds that keep every result short and finite.
    QTest::newRow("mean too large") << QStringList{"1e7", "15", "20", "110", "15", "20"} << QStringList{}
                                    << "Mean of Control Group Must Be 0 or Between 0.00001 and 999999 in Size."
                                    << "M1Fld";
    // 1e-9 is nonzero and below 0.00001, so the "0 or" allowance does not apply.
    QTest::newRow("sd too small") << QStringList{"100", "1e-9", "20", "110", "15", "20"} << QStringList{}
                                  << "Standard Deviation of Control Group Must Be 0 or Between 0.00001 and 999999 "
                                     "in Size."
                                  << "SD1Fld";
    // 1e999 is past the largest double, and it is refused as out of range, not as unreadable.
    QTest::newRow("beyond a double") << QStringList{"100", "15", "20", "1e999", "15", "20"} << QStringList{}
                                     << "Mean of Experimental Group Must Be 0 or Between 0.00001 and 999999 in "
                                        "Size."
                                     << "M2Fld";
    // Worked: the difference is 1 - 999999 = -999998. With both SDs at 0.00001 the pooled SD is
    // 0.00001, shown as 0.00 at two places, and d = -999998 / 0.00001 = -99999800000.
    QTest::newRow("largest entries")
        << QStringList{"999999", ".00001", "999999", "1", ".00001", "3"}
        << QStringList{"0.00",   "-999998.00",       "-99999800000.000", "-99999800000.000",
                       "+1.000", "-99999725000.131", "+70710412.954",    "1.000"}
        << none << none;
}

void ControlWndTests::calculate() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, outputs);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    // FillOutputs must follow Type, so the markers are what Calculate finds in the result fields.
    Type(entries);
    FillOutputs();
    // The snapshot is taken just before Calculate, with the markers included.
    const QStringList before = AllTexts();
    Window()->CalcBtn_Action();

    if (!message.isEmpty()) {
        // Exactly one message, and it must match the expected text.
        QCOMPARE(Recorded().Messages, QStringList{message});
        QCOMPARE(QApplication::focusWidget(), Field(focus.toLatin1().constData()));
        QCOMPARE(AllTexts(), before); // a refusal changes no field
        return;
    }
    QVERIFY(Recorded().Messages.isEmpty());
    // Fields the outcome does not write keep their text.
    for (int i = 0; i < 8; ++i)
        if (outputs[i].isEmpty()) outputs[i] = QStringLiteral("9.99");
    QCOMPARE(Texts(kOutputs), outputs);
}

void ControlWndTests::resultsShowWholeAndCentred_data() {
    QTest::addColumn<QStringList>("entries");
    // Each row yields at least one long result.
    QTest::newRow("large means") << QStringList{"48000", "12000", "50", "52000", "12500", "50"};
    QTest::newRow("mean of 123456") << QStringList{"100", "15", "20", "123456", "15", "20"};
    // Both means are empty, so only the pooled SD of the large SDs is written.
    QTest::newRow("pooled sd of 10000s") << QStringList{"", "999999", "3", "", "999999", "999999"};
    // The entries' bounds, for the longest results they allow.
    QTest::newRow("largest negative") << QStringList{"999999", ".00001", "999999", "1", ".00001", "3"};
    QTest::newRow("largest positive") << QStringList{".00001", ".00001", "3", "999999", ".00001", "3"};
    QTest::newRow("largest sd of d") << QStringList{".00001", ".00001", "3", "999999", "999999", "999999"};
    QTest::newRow("mean difference only") << QStringList{".00001", ".00001", "", "999999", "", ""};
}

void ControlWndTests::resultsShowWholeAndCentred() {
    QFETCH(QStringList, entries);
    Type(entries);
    Window()->CalcBtn_Action();
    QVERIFY(Recorded().Messages.isEmpty());
    int longest = 0;
    for (const char *name : kOutputs) {
        QLineEdit *field = Field(name);
        const QString text = field->text();
        if (text.isEmpty()) continue;
        // Length in characters of the longest result shown, checked once the loop ends.
        longest = std::max(longest, int(text.size()));
        // The text's advance, with the line edit's two-pixel margins and its
        // cursor's width, fits inside the frame: the field need not scroll.
        const QRect inside = InsideFrame(*field);
        // Worked: an inside width of 56 leaves 56 - 4 - 2 = 50 pixels for the text.
        const int room = inside.width() - 2 * 2 - 2;
        // The fractional advance is rounded up before the comparison, so a text 50.2 pixels wide
        // fails in 50 pixels.
        const double advance = QFontMetricsF(field->font()).horizontalAdvance(text);
        QVERIFY2(std::ceil(advance) <= room, qPrintable(QStringLiteral("%1 \"%2\": %3 in %4 pixels at size %5")
                                                            .arg(QString::fromLatin1(name), text)
                                                            .arg(advance)
                                                            .arg(room)
                                                            .arg(field->font().pixelSize())));
        // As drawn: no ink at the inside edges, where a scrolled text is cut,
        // and as much room left of the ink as right of it.
        const QImage image = field->grab().toImage();
        // Both values are -1 when no ink is found, which fails the next check, since -1 lies left
        // of any inside edge.
        const auto [first, last] = InkColumns(image, inside);
        QVERIFY2(first > inside.left() && last < inside.right(), name);
        // Centred to within 3 pixels. With the inside from 2 to 57 and ink from 10 to 47, the
        // margins are 8 and 10, a difference of 2, which passes.
        QVERIFY2(std::abs((first - inside.left()) - (inside.right() - last)) <= 3,
                 qPrintable(QStringLiteral("%1: ink from %2 to %3 in %4..%5")
                                .arg(QString::fromLatin1(name))
                                .arg(first)
                                .arg(last)
                                .arg(inside.left())
                                .arg(inside.right())));
    }
    // At least one result of eight or more characters, so each row really tests a long result
    // instead of passing on short ones.
    QVERIFY(longest >= 8);
    // Short results take the design's size again.
    Type({"100", "15", "20", "110", "15", "20"});
    Window()->CalcBtn_Action();
    // 12 pixels is the design's size for the results.
    for (const char *name : kOutputs)
        QCOMPARE(Field(name)->font().pixelSize(), 12);
}

void ControlWndTests::blackOnWhiteUnderADarkTheme() {
    // A dark desktop theme, as the platform theme hands it to the application.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    // The guard restores the saved palette however the test ends, including an early return from a
    // failed check. The processEvents call below delivers the palette change to the widgets before
    // anything is drawn.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    QCoreApplication::processEvents();

    Type({"100", "15", "20", "110", "15", "20"});
    Window()->CalcBtn_Action();
    const QColor labelRed(128, 0, 0);
    // Entries first, then results; {kOutputs} builds the second span from the array by braces.
    for (const std::span<const char *const> names : {std::span<const char *const>(kInputs), {kOutputs}}) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Only the first entry gets focus, so one field is drawn focused and the rest
            // unfocused.
            QLineEdit *field = Field(names[i]);
            // Every state: enabled entries, disabled results, focused or not.
            if (names.data() == kInputs.data() && i == 0) field->setFocus();
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                // Every colour group is checked, because enabled entries draw from Active or
                // Inactive and the disabled results draw from Disabled.
                QCOMPARE(field->palette().color(group, QPalette::Base), QColor(Qt::white));
                QCOMPARE(field->palette().color(group, QPalette::Text), QColor(Qt::black));
            }
            const QRect inside = InsideFrame(*field);
            // The background is sampled 4 pixels inside the left edge at mid height, left of the
            // centred text.
            CheckDrawnColours(field, QPoint(inside.left() + 4, inside.center().y()), inside, Qt::white, Qt::black);
        }
    }
    for (const auto &block : {std::span<const char *const>(kEntryLabels), std::span<const char *const>(kResultLabels)})
        for (const char *name : block) {
            QLabel *label = Window()->Control<QLabel>(name);
            // The label's top-right pixel stands for its background.
            CheckDrawnColours(label, QPoint(label->width() - 1, 0), label->rect(), Qt::white, labelRed);
        }
    for (QPushButton *button : {Window()->CalcBtn(), Window()->ClearBtn()}) {
        const QRect box = button->rect();
        // The button's own face colour, read at the same point, serves as its background, so the
        // check there is only that its ink is black.
        CheckDrawnColours(button, QPoint(box.width() / 2, 4), box.adjusted(4, 4, -4, -4),
                          button->grab().toImage().pixelColor(box.width() / 2, 4), Qt::black);
        // The face must be light, a grey above 200, and not the dark theme's button colour.
        QVERIFY(qGray(button->grab().toImage().pixel(box.width() / 2, 4)) > 200); // a light face
    }
    // The bottom-left corner of the 500 by 500 content stands for the background. The title
    // label's box is clipped to the content because its top lies above it.
    CheckDrawnColours(Window()->Content(), QPoint(5, 495),
                      Window()->StaticText4()->geometry() & Window()->Content()->rect(), Qt::white, labelRed);

    // The About window, and the equations window made afresh under the dark theme.
    QLabel *credit = talvern::AboutWnd()->StaticText5();
    // Its line of text, below the picture it holds.
    CheckDrawnColours(credit, QPoint(2, 2), QRect(0, credit->contentsRect().top(), credit->width(), 20), Qt::white,
                      labelRed);

    // Closing and then flushing deferred deletions destroys the window if closing scheduled its
    // deletion, so the next accessor call can build one that starts under the dark palette.
    talvern::Qwindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    class talvern::Qwindow *equations = talvern::Qwindow();
    // Each label's box is checked on the equations content, where the point (590, 5) stands for
    // the background.
    for (QLabel *label :
         {equations->StaticText1(), equations->StaticText2(), equations->StaticText4(), equations->StaticText5()})
        CheckDrawnColours(equations->Content(), QPoint(590, 5), label->geometry(), Qt::white, Qt::black);
    // Its background below the last line: its first line may reach the top
    // row, by the font at hand.
    QLabel *notice = equations->StaticText3();
    CheckDrawnColours(notice, QPoint(notice->width() - 1, notice->height() - 1), notice->rect(), Qt::white, labelRed);
    // Hidden so later tests start without it on screen.
    equations->hide();

    // The message box, the real one for once.
    const auto hooks = talvern::platform::SetFeedbackHooks({});
    // The empty hooks set just above let the real message box show; this guard puts the previous
    // hooks back however the test ends.
    const auto restoreHooks = qScopeGuard([&hooks] { talvern::platform::SetFeedbackHooks(hooks); });
    bool checked = false;
    // A zero-delay timer runs from the next event loop, which is the message box's own loop while
    // Calculate waits on it. If no message box is modal it does nothing, and `checked` stays
    // false.
    QTimer::singleShot(0, this, [&checked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        // The guard rejects the box even when a check inside returns early, so Calculate can
        // finish.
        const auto reject = qScopeGuard([box] { box->reject(); });
        QLabel *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(text);
        CheckDrawnColours(box, QPoint(2, 2), text->geometry(), Qt::white, Qt::black);
        checked = true;
    });
    // A fallback: three seconds later it closes any modal window that is still up.
    QTimer::singleShot(3000, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) modal->close(); // never hang
    });
    // -1 is refused, which raises the box.
    Field("M1Fld")->setText(QStringLiteral("-1"));
    Window()->CalcBtn_Action();
    // Proves that the timer found the box and checked it.
    QVERIFY(checked);
}

void ControlWndTests::refusalChangesNothing() {
    // Results on show stay beside the entries they came from when a later
    // Calculate is refused without the entries changing.
    Type({"100", "15", "20", "110", "15", "20"});
    Window()->CalcBtn_Action();
    // Results of a valid Calculate.
    const QStringList shown = AllTexts();
    Field("M1Fld")->setText(QStringLiteral("-1"));
    // The snapshot is taken after the edit, so the comparison covers only what the refused
    // Calculate does.
    const QStringList before = AllTexts();
    Window()->CalcBtn_Action();
    QCOMPARE(AllTexts(), before);
    QCOMPARE(Recorded().Messages.size(), 1);
    // Confirms that the edit took effect, so the snapshot differs from the results shown before
    // it.
    QVERIFY(shown != before);
}

void ControlWndTests::sizeIsTruncated() {
    // 3.7 gives the same results as 3 and 4 gives different ones, so the fraction is dropped, not
    // rounded; rounding would have made 3.7 match 4.
    Type({"100", "15", "3.7", "110", "15", "20"});
    Window()->CalcBtn_Action();
    const QStringList truncated = Texts(kOutputs);
    Type({"100", "15", "3", "110", "15", "20"});
    Window()->CalcBtn_Action();
    QCOMPARE(Texts(kOutputs), truncated);
    Type({"100", "15", "4", "110", "15", "20"});
    Window()->CalcBtn_Action();
    QVERIFY(Texts(kOutputs) != truncated);
}

void ControlWndTests::clearEmptiesEverything() {
    Type({"100", "15", "20", "110", "15", "20"});
    Window()->CalcBtn_Action();
    // Focus is put on another entry first, so focus landing on M1Fld is Clear's doing.
    Field("SD2Fld")->setFocus();
    // A real mouse click on the button, not a direct call of ClearBtn_Action.
    QTest::mouseClick(Window()->ClearBtn(), Qt::LeftButton);
    for (const QString &text : AllTexts())
        QVERIFY(text.isEmpty());
    QCOMPARE(QApplication::focusWidget(), Field("M1Fld"));

    QTest::mouseClick(Window()->ClearBtn(), Qt::LeftButton); // on an empty window too
    for (const QString &text : AllTexts())
        QVERIFY(text.isEmpty());
    QCOMPARE(QApplication::focusWidget(), Field("M1Fld"));
}

void ControlWndTests::accessibleNamesAreTheLabels() {
    // Each row of the field table pairs a field's object name with its label's object name.
    for (const CalculatorField &row : talvern::kCalculatorFields) {
        const char *field = row.Name;
        const char *label = row.Label;
        QCOMPARE(Field(field)->accessibleName(), Window()->Control<QLabel>(label)->text());
        // LabelText(row) must give the same name as a std::string, so the table and the drawn
        // label agree.
        QCOMPARE(Field(field)->accessibleName().toStdString(), talvern::LabelText(row));
        // The label is known as the field's label, not only by its text.
        const auto labels = QAccessible::queryAccessibleInterface(Field(field))->relations(QAccessible::Label);
        // The field's Label relation must hold exactly one object, and that object must be the
        // label widget itself.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.front().first->object(), Window()->Control<QLabel>(label));
    }
    // Each needs a nonempty accessible name; the wording is not fixed here.
    for (const char *name : {"CalcBtn", "ClearBtn", "Canvas1"})
        QVERIFY(!Window()->Control<QWidget>(name)->accessibleName().isEmpty());
}

void ControlWndTests::screenReadersReadResultsAndPressTheHelpSymbol() {
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(Window());
    QVERIFY(window);
    // The window is read as "Talvern" even though windowIsFixedAndSingle finds its title empty.
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Talvern"));

    // The results, disabled, are still read with their labels and values.
    Type({"100", "15", "20", "110", "15", "20"});
    Window()->CalcBtn_Action();
    for (const char *name : kOutputs) {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(Field(name));
        QVERIFY(field);
        QCOMPARE(field->role(), QAccessible::EditableText);
        // Disabled, yet its role is still editable text and its value can still be read.
        QVERIFY(field->state().disabled);
        QVERIFY(!field->text(QAccessible::Name).isEmpty());
        QCOMPARE(field->text(QAccessible::Value), Field(name)->text());
        QVERIFY(field->textInterface());
        // The text interface returns the whole text, from 0 to its character count, matching the
        // field.
        QCOMPARE(field->textInterface()->text(0, field->textInterface()->characterCount()), Field(name)->text());
    }

    // The help symbol is a button whose press opens the equations window.
    QAccessibleInterface *help = QAccessible::queryAccessibleInterface(Window()->Canvas1());
    QVERIFY(help);
    QCOMPARE(help->role(), QAccessible::Button);
    QCOMPARE(help->text(QAccessible::Name), QStringLiteral("Equations and references"));
    QVERIFY(help->actionInterface());
    QVERIFY(help->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Hidden first, so its being visible afterwards proves that the press opened it.
    talvern::Qwindow()->hide();
    help->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(talvern::Qwindow()->isVisible());

    // Its pictures are graphics, named, with the formula in words.
    for (auto *canvas : {talvern::Qwindow()->Canvas1(), talvern::Qwindow()->Canvas2(), talvern::Qwindow()->Canvas3(),
                         talvern::Qwindow()->Canvas4(), talvern::Qwindow()->Canvas5()}) {
        QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(canvas);
        QCOMPARE(picture->role(), QAccessible::Graphic);
        QVERIFY(picture->text(QAccessible::Name).endsWith(QStringLiteral(" equation")));
        QVERIFY(picture->text(QAccessible::Description).contains(QStringLiteral(" equals ")));
        // A picture offers no action: it has either no action interface or one with no actions.
        QVERIFY(picture->actionInterface() == nullptr || picture->actionInterface()->actionNames().isEmpty());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(talvern::Qwindow())->text(QAccessible::Name),
             QStringLiteral("Information"));
    // Hidden so later tests start with it closed.
    talvern::Qwindow()->hide();
}

int main(int argc, char **argv) {
    // RunWindowTests runs this test class, and its result is the program's exit code.
    return talvern::testing::RunWindowTests<ControlWndTests>(argc, argv);
}

#include "control_wnd_tests.moc"
