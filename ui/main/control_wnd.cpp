#include "ui/main/control_wnd.h"

#include "ui/main/calculator_fields.h"

#include "number_text/entries.h"
#include "number_text/number_text.h"
#include "number_text/results.h"
#include "platform/application.h"
#include "platform/feedback.h"
#include "platform/menus.h"
#include "stats/effect_sizes.h"
#include "talvern_version.h"
#include "ui/dialogs/about_wnd.h"
#include "ui/dialogs/q_window.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <string>

namespace talvern {
namespace {

using platform::ControlKind;
using platform::ControlSpec;

const QColor kLabelColour(128, 0, 0);

// The settings each kind of control shares, so that a row names only what
// sets the control apart.
ControlSpec InputField(stats::InputItem entry, int top) {
    return {.Name = EntryField(entry).Name,
            .Kind = ControlKind::TextField,
            .Geometry = {397, top, 60, 20},
            .Alignment = Qt::AlignCenter,
            .TabStop = true,
            .MaxLength = 6};
}

// Results get no length limit: Qt's limit would cut "+100.00" to "+100.0".
// The longest results the entries allow (16 characters) are wider than the
// field at its font size: the font shrinks to show them whole.
ControlSpec OutputField(double stats::EffectSizes::*statistic, int left, int top) {
    return {.Name = ResultField(statistic).Name,
            .Kind = ControlKind::TextField,
            .Geometry = {left, top, 60, 20},
            .Alignment = Qt::AlignCenter,
            .Enabled = false,
            .FitText = true};
}

// The labels of one block share one font size, so that rows side by side
// never differ in size when a long label has to shrink to fit its box.
constexpr const char *kEntryLabels = "entry labels";
constexpr const char *kResultLabels = "result labels";

// A field's label (kCalculatorFields gives its name, text and tool tip).
ControlSpec RowLabel(const CalculatorField &field, QRect box) {
    return {.Name = field.Label,
            .Kind = ControlKind::Label,
            .Geometry = box,
            .Text = LabelText(field).data(), // string literals, as stats::EntryLabel's are
            .FontSize = 14,
            .Bold = true,
            .TextColour = kLabelColour,
            .ToolTip = field.ToolTip,
            .FontGroup = field.Entry ? kEntryLabels : kResultLabels};
}
ControlSpec RowLabel(stats::InputItem entry, QRect box) {
    return RowLabel(EntryField(entry), box);
}
ControlSpec RowLabel(double stats::EffectSizes::*statistic, QRect box) {
    return RowLabel(ResultField(statistic), box);
}

ControlSpec Button(const char *name, int left, const char *caption) {
    return {.Name = name,
            .Kind = ControlKind::PushButton,
            .Geometry = {left, 452, 80, 32},
            .Text = caption,
            .DefaultButton = true};
}

const char *const kTitleText = TALVERN_PRODUCT_NAME;
const char *const kCreditText = TALVERN_COPYRIGHT_LINE;

using stats::EffectSizes;
using stats::InputItem;

// The controls in order of creation, which is also the tab order.
const std::array kControls0 = {
    InputField(InputItem::M1, 87),
    InputField(InputItem::SD1, 113),
    InputField(InputItem::N1, 139),
    InputField(InputItem::M2, 173),
    InputField(InputItem::SD2, 199),
    InputField(InputItem::N2, 225),
    OutputField(&EffectSizes::PooledSD, 397, 268),
    OutputField(&EffectSizes::MeanDiff, 397, 291),
    OutputField(&EffectSizes::CohenD, 397, 314),
    ControlSpec{.Name = "StaticText4",
                .Kind = ControlKind::Label,
                .Geometry = {60, -8, 400, 40},
                .Text = kTitleText,
                .FontSize = 32,
                .Bold = true,
                .Alignment = Qt::AlignCenter,
                .TextColour = kLabelColour},
    Button("CalcBtn", 21, "Calculate"),
    Button("ClearBtn", 401, "Clear"),
    RowLabel(InputItem::M1, {38, 87, 230, 20}),
    RowLabel(InputItem::M2, {38, 173, 334, 20}),
    RowLabel(InputItem::SD2, {38, 199, 314, 20}),
    ControlSpec{.Name = "copyright",
                .Kind = ControlKind::Label,
                .Geometry = {113, 33, 295, 15},
                .Text = kCreditText,
                .FontSize = 9,
                .Alignment = Qt::AlignHCenter | Qt::AlignTop,
                .TextColour = kLabelColour,
                .MultiLine = true},
    RowLabel(InputItem::SD1, {38, 115, 270, 18}),
    RowLabel(InputItem::N1, {38, 139, 285, 20}),
    RowLabel(InputItem::N2, {38, 225, 328, 20}),
    RowLabel(&EffectSizes::PooledSD, {38, 268, 227, 20}),
    RowLabel(&EffectSizes::MeanDiff, {38, 291, 193, 20}),
    RowLabel(&EffectSizes::CohenD, {311, 314, 80, 20}),
    RowLabel(&EffectSizes::RBESD, {38, 337, 113, 20}),
    OutputField(&EffectSizes::RBESD, 125, 337),
    RowLabel(&EffectSizes::CLES, {38, 383, 238, 20}),
    OutputField(&EffectSizes::CLES, 397, 383),
    RowLabel(&EffectSizes::UnbiasedD, {235, 337, 160, 20}),
    OutputField(&EffectSizes::UnbiasedD, 397, 337),
};

const std::array kControls1 = {
    RowLabel(&EffectSizes::UnbiasedDSD, {38, 360, 270, 20}),
    OutputField(&EffectSizes::UnbiasedDSD, 397, 360),
    ControlSpec{.Name = "Rectangle1", .Kind = ControlKind::Rectangle, .Geometry = {38, 256, 420, 2}},
    RowLabel(&EffectSizes::GlassDelta, {38, 314, 80, 20}),
    OutputField(&EffectSizes::GlassDelta, 125, 314),
    ControlSpec{.Name = "Canvas1", .Kind = ControlKind::Canvas, .Geometry = {232, 449, 38, 38}, .Picture = "Question"},
};

// The accessible names of the controls without a label.
constexpr std::array<std::array<const char *, 2>, 3> kAccessibleNames = {{
    {"CalcBtn", "Calculate"},
    {"ClearBtn", "Clear"},
    {"Canvas1", "Equations and references"},
}};

} // namespace

ControlWnd::ControlWnd() {
    Layout();
    CreateControls();
    AddMenuHandlers();
}

void ControlWnd::Layout() {
    ApplyWindowSettings({.ContentSize = {500, 500}, .MaximumSize = {500, 500}, .Resizable = false});
}

void ControlWnd::CreateControls() {
    _CreateControls0();
    _CreateControls1();
    // Screen readers announce each field by its label's text and know the
    // label as the field's.
    for (const CalculatorField &field : kCalculatorFields) {
        Label(field.Label)->setBuddy(Field(field.Name));
        Field(field.Name)->setAccessibleName(Label(field.Label)->text());
    }
    for (const auto &[name, accessibleName] : kAccessibleNames)
        Control<QWidget>(name)->setAccessibleName(QString::fromUtf8(accessibleName));
}

void ControlWnd::_CreateControls0() {
    for (const ControlSpec &row : kControls0)
        AddControl(row);

    // Each entry's key handler, in stats::InputItem's order.
    using KeyDown = bool (ControlWnd::*)(QLineEdit *, const QString &);
    const std::array<KeyDown, 6> keyHandlers = {&ControlWnd::M1Fld_KeyDown,  &ControlWnd::SD1Fld_KeyDown,
                                                &ControlWnd::N1Fld_KeyDown,  &ControlWnd::M2Fld_KeyDown,
                                                &ControlWnd::SD2Fld_KeyDown, &ControlWnd::N2Fld_KeyDown};
    for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
        QLineEdit *const field = Field(kEntryFields[i].Name);
        const KeyDown handler = keyHandlers[i];
        BindKeyDown(field, [this, field, handler](const QString &key) { return (this->*handler)(field, key); });
        // Text that changes without a key press (paste, cut, undo, a drop)
        // must not leave results standing beside it either.
        connect(field, &QLineEdit::textEdited, this, [this] { ClearOutputs(); });
    }
    BindAction(CalcBtn(), [this] { CalcBtn_Action(); });
    BindAction(ClearBtn(), [this] { ClearBtn_Action(); });
}

void ControlWnd::_CreateControls1() {
    for (const ControlSpec &row : kControls1)
        AddControl(row);
    BindMouseDown(Canvas1(), [this](int x, int y) { return Canvas1_MouseDown(x, y); });
}

QLineEdit *ControlWnd::Field(const char *name) const {
    return Control<QLineEdit>(name);
}
QLabel *ControlWnd::Label(const char *name) const {
    return Control<QLabel>(name);
}

// clang-format off
QLineEdit *ControlWnd::M1Fld() const { return Field(EntryField(InputItem::M1).Name); }
QLineEdit *ControlWnd::SD1Fld() const { return Field(EntryField(InputItem::SD1).Name); }
QLineEdit *ControlWnd::N1Fld() const { return Field(EntryField(InputItem::N1).Name); }
QLineEdit *ControlWnd::M2Fld() const { return Field(EntryField(InputItem::M2).Name); }
QLineEdit *ControlWnd::SD2Fld() const { return Field(EntryField(InputItem::SD2).Name); }
QLineEdit *ControlWnd::N2Fld() const { return Field(EntryField(InputItem::N2).Name); }
QLineEdit *ControlWnd::PooledSDFld() const { return Field(ResultField(&EffectSizes::PooledSD).Name); }
QLineEdit *ControlWnd::MeanDiffFld() const { return Field(ResultField(&EffectSizes::MeanDiff).Name); }
QLineEdit *ControlWnd::dFld() const { return Field(ResultField(&EffectSizes::CohenD).Name); }
QLabel *ControlWnd::StaticText4() const { return Label("StaticText4"); }
QPushButton *ControlWnd::CalcBtn() const { return Control<QPushButton>("CalcBtn"); }
QPushButton *ControlWnd::ClearBtn() const { return Control<QPushButton>("ClearBtn"); }
QLabel *ControlWnd::StaticText1() const { return Label(EntryField(InputItem::M1).Label); }
QLabel *ControlWnd::StaticText2() const { return Label(EntryField(InputItem::M2).Label); }
QLabel *ControlWnd::StaticText3() const { return Label(EntryField(InputItem::SD2).Label); }
QLabel *ControlWnd::copyright() const { return Label("copyright"); }
QLabel *ControlWnd::StaticText6() const { return Label(EntryField(InputItem::SD1).Label); }
QLabel *ControlWnd::StaticText7() const { return Label(EntryField(InputItem::N1).Label); }
QLabel *ControlWnd::StaticText8() const { return Label(EntryField(InputItem::N2).Label); }
QLabel *ControlWnd::StaticText9() const { return Label(ResultField(&EffectSizes::PooledSD).Label); }
QLabel *ControlWnd::StaticText10() const { return Label(ResultField(&EffectSizes::MeanDiff).Label); }
QLabel *ControlWnd::EffectSizeText() const { return Label(ResultField(&EffectSizes::CohenD).Label); }
QLabel *ControlWnd::StaticText11() const { return Label(ResultField(&EffectSizes::RBESD).Label); }
QLineEdit *ControlWnd::dCorrectFld() const { return Field(ResultField(&EffectSizes::RBESD).Name); }
QLabel *ControlWnd::StaticText12() const { return Label(ResultField(&EffectSizes::CLES).Label); }
QLineEdit *ControlWnd::CLEFFld() const { return Field(ResultField(&EffectSizes::CLES).Name); }
QLabel *ControlWnd::StaticText13() const { return Label(ResultField(&EffectSizes::UnbiasedD).Label); }
QLineEdit *ControlWnd::HedgesFld() const { return Field(ResultField(&EffectSizes::UnbiasedD).Name); }
QLabel *ControlWnd::StaticText14() const { return Label(ResultField(&EffectSizes::UnbiasedDSD).Label); }
QLineEdit *ControlWnd::sdFld() const { return Field(ResultField(&EffectSizes::UnbiasedDSD).Name); }
platform::Rectangle *ControlWnd::Rectangle1() const { return Control<platform::Rectangle>("Rectangle1"); }
QLabel *ControlWnd::StaticText15() const { return Label(ResultField(&EffectSizes::GlassDelta).Label); }
QLineEdit *ControlWnd::gFld() const { return Field(ResultField(&EffectSizes::GlassDelta).Name); }
platform::Canvas *ControlWnd::Canvas1() const { return Control<platform::Canvas>("Canvas1"); }
// clang-format on

void ControlWnd::ClearOutputs() {
    for (const CalculatorField &field : kResultFields)
        Field(field.Name)->setText(QString());
}

bool ControlWnd::M1Fld_KeyDown(QLineEdit *, const QString &key) {
    // Every key empties the results, so they never stand beside changed entries.
    ClearOutputs();
    const char16_t code = key.isEmpty() ? u'\0' : key.front().unicode();
    if ((code >= 45 && code <= 57) || code == 8 || code == 9) return false;
    platform::Beep();
    return true;
}

void ControlWnd::CalcBtn_Action() {
    // Read the six entries in order; the first that is no usable number is
    // refused like the calculation's own checks.
    number_text::EntryTexts texts;
    std::array<std::string, number_text::kEntryCount> storage;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        storage[i] = Field(kEntryFields[i].Name)->text().toStdString();
        texts[i] = storage[i];
    }
    const number_text::EntriesOutcome read = number_text::ComputeOutcome(texts, number_text::Rules::Window);
    const stats::CalcOutcome &outcome = read.Outcome;
    if (outcome.Kind == stats::CalcKind::Rejected) {
        platform::MessageBox(this, read.Fault ? QString::fromStdString(read.Fault->Message)
                                              : QString::fromUtf8(outcome.Message));
        Field(EntryField(outcome.Item).Name)->setFocus();
        return;
    }
    for (const CalculatorField &field : kResultFields) {
        const number_text::Statistic &statistic = number_text::StatisticOf(field.Result);
        if (!number_text::Fills(outcome.Kind, statistic)) continue;
        Field(field.Name)
            ->setText(
                QString::fromStdString(number_text::FormatByMask(outcome.Sizes.*statistic.Value, statistic.Mask)));
    }
}

void ControlWnd::ClearBtn_Action() {
    for (const CalculatorField &field : kEntryFields)
        Field(field.Name)->setText(QString());
    ClearOutputs();
    M1Fld()->setFocus();
}

bool ControlWnd::Canvas1_MouseDown(int, int) {
    Qwindow()->Show();
    return false;
}

void ControlWnd::AddMenuHandlers() {
    AddMenuHandler(QStringLiteral("AboutMenuItem"), [this] { return _AboutMenuItem_Action(); });
    AddMenuHandler(QStringLiteral("AboutOmvar"), [this] { return _AboutOmvar_Action(); });
}

void ControlWnd::Event_Activate() {
    AboutWnd()->hide();
}

void ControlWnd::Event_Close() {
    platform::QuitApplication(0);
}

void ControlWnd::Event_EnableMenuItems() {
    platform::ApplicationMenuItem("ControlMenuItem")->setEnabled(false);
    platform::ApplicationMenuItem("AboutMenuItem")->setEnabled(true);
    platform::ApplicationMenuItem("AboutOmvar")->setEnabled(true);
}

bool ControlWnd::_AboutMenuItem_Action() {
    AboutWnd()->Show();
    return false;
}

bool ControlWnd::_AboutOmvar_Action() {
    return _AboutMenuItem_Action();
}

bool ControlWnd::IsEventImplemented(std::string_view eventName) const {
    static constexpr std::string_view kEvents[] = {"Activate", "Close", "EnableMenuItems"};
    return platform::EventTable{"ControlWnd.ControlWnd", kEvents}.Has(eventName);
}

class ControlWnd *ControlWnd() {
    static QPointer<class ControlWnd> instance;
    return platform::OpenInstance(instance);
}

} // namespace talvern
