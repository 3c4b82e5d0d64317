#include "ui/main/control_wnd.h"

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
ControlSpec InputField(const char *name, int top) {
    return {.Name = name,
            .Kind = ControlKind::TextField,
            .Geometry = {397, top, 60, 20},
            .Alignment = Qt::AlignCenter,
            .TabStop = true,
            .MaxLength = 6};
}

// Results get no length limit: Qt's limit would cut "+100.00" to "+100.0".
// The longest results the entries allow (16 characters) are wider than the
// field at its font size: the font shrinks to show them whole.
ControlSpec OutputField(const char *name, int left, int top) {
    return {.Name = name,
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

ControlSpec RowLabel(const char *name, QRect box, const char *text, const char *group, const char *toolTip = "") {
    return {.Name = name,
            .Kind = ControlKind::Label,
            .Geometry = box,
            .Text = text,
            .FontSize = 14,
            .Bold = true,
            .TextColour = kLabelColour,
            .ToolTip = toolTip,
            .FontGroup = group};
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
const char *const kCohenTip =
    "Uses pooled standard deviations. Assumes compared distributions are normal and have equal variances.";
const char *const kGlassTip = "Uses sd of control group, rather than pooled sd, as denominator.";
const char *const kCommonLanguageTip =
    "The common language effect size of McGraw and Wong (1992), which Grissom (1994) calls the probability of "
    "superiority: the probability of the superior outcome of one treatment over another. Equivalent to AUC of ROC.";

// The controls in order of creation, which is also the tab order.
const std::array kControls0 = {
    InputField("M1Fld", 87),
    InputField("SD1Fld", 113),
    InputField("N1Fld", 139),
    InputField("M2Fld", 173),
    InputField("SD2Fld", 199),
    InputField("N2Fld", 225),
    OutputField("PooledSDFld", 397, 268),
    OutputField("MeanDiffFld", 397, 291),
    OutputField("dFld", 397, 314),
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
    RowLabel("StaticText1", {38, 87, 230, 20}, "Mean of Control Group", kEntryLabels),
    RowLabel("StaticText2", {38, 173, 334, 20}, "Mean of Experimental Group", kEntryLabels),
    RowLabel("StaticText3", {38, 199, 314, 20}, "Standard Deviation of Experimental Group", kEntryLabels),
    ControlSpec{.Name = "copyright",
                .Kind = ControlKind::Label,
                .Geometry = {113, 33, 295, 15},
                .Text = kCreditText,
                .FontSize = 9,
                .Alignment = Qt::AlignHCenter | Qt::AlignTop,
                .TextColour = kLabelColour,
                .MultiLine = true},
    RowLabel("StaticText6", {38, 115, 270, 18}, "Standard Deviation of Control Group", kEntryLabels),
    RowLabel("StaticText7", {38, 139, 285, 20}, "Number of Subjects in Control Group", kEntryLabels),
    RowLabel("StaticText8", {38, 225, 328, 20}, "Number of Subjects in Experimental Group", kEntryLabels),
    RowLabel("StaticText9", {38, 268, 227, 20}, "Pooled Standard Deviation", kResultLabels),
    RowLabel("StaticText10", {38, 291, 193, 20}, "Mean Difference", kResultLabels),
    RowLabel("EffectSizeText", {311, 314, 80, 20}, "Cohen's d", kResultLabels, kCohenTip),
    RowLabel("StaticText11", {38, 337, 113, 20}, "r (BESD)", kResultLabels),
    OutputField("dCorrectFld", 125, 337),
    RowLabel("StaticText12", {38, 383, 238, 20}, "Common Language Effect Size", kResultLabels, kCommonLanguageTip),
    OutputField("CLEFFld", 397, 383),
    RowLabel("StaticText13", {235, 337, 160, 20}, "Hedges's Unbiased d", kResultLabels),
    OutputField("HedgesFld", 397, 337),
};

const std::array kControls1 = {
    RowLabel("StaticText14", {38, 360, 270, 20}, "Standard Deviation of Unbiased d", kResultLabels),
    OutputField("sdFld", 397, 360),
    ControlSpec{.Name = "Rectangle1", .Kind = ControlKind::Rectangle, .Geometry = {38, 256, 420, 2}},
    RowLabel("StaticText15", {38, 314, 80, 20}, "Glass's \u2206", kResultLabels, kGlassTip),
    OutputField("gFld", 125, 314),
    ControlSpec{.Name = "Canvas1", .Kind = ControlKind::Canvas, .Geometry = {232, 449, 38, 38}, .Picture = "Question"},
};

// The six entry fields, in the library's check order.
constexpr std::array<const char *, number_text::kEntryCount> kEntryFields = {"M1Fld", "SD1Fld", "N1Fld",
                                                                             "M2Fld", "SD2Fld", "N2Fld"};

// Which statistic each result field shows, in its display mask.
struct ResultField {
    const char *Field;
    double stats::EffectSizes::*Value;
};
constexpr std::array<ResultField, 8> kResultFields = {{
    {"MeanDiffFld", &stats::EffectSizes::MeanDiff},
    {"PooledSDFld", &stats::EffectSizes::PooledSD},
    {"gFld", &stats::EffectSizes::GlassDelta},
    {"dFld", &stats::EffectSizes::CohenD},
    {"dCorrectFld", &stats::EffectSizes::RBESD},
    {"HedgesFld", &stats::EffectSizes::UnbiasedD},
    {"sdFld", &stats::EffectSizes::UnbiasedDSD},
    {"CLEFFld", &stats::EffectSizes::CLES},
}};

// The output fields in the order the key filter empties them.
constexpr std::array kOutputs = {"PooledSDFld", "MeanDiffFld", "dFld", "dCorrectFld",
                                 "HedgesFld",   "CLEFFld",     "gFld", "sdFld"};

// Each field's label: screen readers announce the field by the label's text
// and know the label as the field's.
constexpr std::array<std::array<const char *, 2>, 14> kFieldLabels = {{
    {"M1Fld", "StaticText1"},
    {"SD1Fld", "StaticText6"},
    {"N1Fld", "StaticText7"},
    {"M2Fld", "StaticText2"},
    {"SD2Fld", "StaticText3"},
    {"N2Fld", "StaticText8"},
    {"PooledSDFld", "StaticText9"},
    {"MeanDiffFld", "StaticText10"},
    {"gFld", "StaticText15"},
    {"dFld", "EffectSizeText"},
    {"dCorrectFld", "StaticText11"},
    {"HedgesFld", "StaticText13"},
    {"sdFld", "StaticText14"},
    {"CLEFFld", "StaticText12"},
}};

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
    for (const auto &[field, label] : kFieldLabels) {
        Label(label)->setBuddy(Field(field));
        Field(field)->setAccessibleName(Label(label)->text());
    }
    for (const auto &[name, accessibleName] : kAccessibleNames)
        Control<QWidget>(name)->setAccessibleName(QString::fromUtf8(accessibleName));
}

void ControlWnd::_CreateControls0() {
    for (const ControlSpec &row : kControls0)
        AddControl(row);

    using KeyDown = bool (ControlWnd::*)(QLineEdit *, const QString &);
    const std::array<std::pair<QLineEdit *, KeyDown>, 6> keyHandlers = {{
        {M1Fld(), &ControlWnd::M1Fld_KeyDown},
        {SD1Fld(), &ControlWnd::SD1Fld_KeyDown},
        {N1Fld(), &ControlWnd::N1Fld_KeyDown},
        {M2Fld(), &ControlWnd::M2Fld_KeyDown},
        {SD2Fld(), &ControlWnd::SD2Fld_KeyDown},
        {N2Fld(), &ControlWnd::N2Fld_KeyDown},
    }};
    // Named copies rather than structured bindings: clang before 16 cannot
    // capture a binding in a lambda.
    for (const auto &binding : keyHandlers) {
        QLineEdit *const field = binding.first;
        const KeyDown handler = binding.second;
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
QLineEdit *ControlWnd::M1Fld() const { return Field("M1Fld"); }
QLineEdit *ControlWnd::SD1Fld() const { return Field("SD1Fld"); }
QLineEdit *ControlWnd::N1Fld() const { return Field("N1Fld"); }
QLineEdit *ControlWnd::M2Fld() const { return Field("M2Fld"); }
QLineEdit *ControlWnd::SD2Fld() const { return Field("SD2Fld"); }
QLineEdit *ControlWnd::N2Fld() const { return Field("N2Fld"); }
QLineEdit *ControlWnd::PooledSDFld() const { return Field("PooledSDFld"); }
QLineEdit *ControlWnd::MeanDiffFld() const { return Field("MeanDiffFld"); }
QLineEdit *ControlWnd::dFld() const { return Field("dFld"); }
QLabel *ControlWnd::StaticText4() const { return Label("StaticText4"); }
QPushButton *ControlWnd::CalcBtn() const { return Control<QPushButton>("CalcBtn"); }
QPushButton *ControlWnd::ClearBtn() const { return Control<QPushButton>("ClearBtn"); }
QLabel *ControlWnd::StaticText1() const { return Label("StaticText1"); }
QLabel *ControlWnd::StaticText2() const { return Label("StaticText2"); }
QLabel *ControlWnd::StaticText3() const { return Label("StaticText3"); }
QLabel *ControlWnd::copyright() const { return Label("copyright"); }
QLabel *ControlWnd::StaticText6() const { return Label("StaticText6"); }
QLabel *ControlWnd::StaticText7() const { return Label("StaticText7"); }
QLabel *ControlWnd::StaticText8() const { return Label("StaticText8"); }
QLabel *ControlWnd::StaticText9() const { return Label("StaticText9"); }
QLabel *ControlWnd::StaticText10() const { return Label("StaticText10"); }
QLabel *ControlWnd::EffectSizeText() const { return Label("EffectSizeText"); }
QLabel *ControlWnd::StaticText11() const { return Label("StaticText11"); }
QLineEdit *ControlWnd::dCorrectFld() const { return Field("dCorrectFld"); }
QLabel *ControlWnd::StaticText12() const { return Label("StaticText12"); }
QLineEdit *ControlWnd::CLEFFld() const { return Field("CLEFFld"); }
QLabel *ControlWnd::StaticText13() const { return Label("StaticText13"); }
QLineEdit *ControlWnd::HedgesFld() const { return Field("HedgesFld"); }
QLabel *ControlWnd::StaticText14() const { return Label("StaticText14"); }
QLineEdit *ControlWnd::sdFld() const { return Field("sdFld"); }
platform::Rectangle *ControlWnd::Rectangle1() const { return Control<platform::Rectangle>("Rectangle1"); }
QLabel *ControlWnd::StaticText15() const { return Label("StaticText15"); }
QLineEdit *ControlWnd::gFld() const { return Field("gFld"); }
platform::Canvas *ControlWnd::Canvas1() const { return Control<platform::Canvas>("Canvas1"); }
// clang-format on

void ControlWnd::ClearOutputs() {
    for (const char *name : kOutputs)
        Field(name)->setText(QString());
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
        storage[i] = Field(kEntryFields[i])->text().toStdString();
        texts[i] = storage[i];
    }
    const number_text::EntriesOutcome read = number_text::ComputeOutcome(texts, number_text::Rules::Window);
    const stats::CalcOutcome &outcome = read.Outcome;
    if (outcome.Kind == stats::CalcKind::Rejected) {
        platform::MessageBox(this, read.Fault ? QString::fromStdString(read.Fault->Message)
                                              : QString::fromUtf8(outcome.Message));
        Field(kEntryFields[static_cast<std::size_t>(outcome.Item)])->setFocus();
        return;
    }
    for (const auto &[name, value] : kResultFields) {
        const number_text::Statistic &statistic = number_text::StatisticOf(value);
        if (!number_text::Fills(outcome.Kind, statistic)) continue;
        Field(name)->setText(
            QString::fromStdString(number_text::FormatByMask(outcome.Sizes.*statistic.Value, statistic.Mask)));
    }
}

void ControlWnd::ClearBtn_Action() {
    for (const char *name : kEntryFields)
        Field(name)->setText(QString());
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
