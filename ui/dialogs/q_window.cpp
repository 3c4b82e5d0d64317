#include "ui/dialogs/q_window.h"

#include "talvern_version.h"

#include <QLabel>

#include <array>

namespace talvern {

const char *const kReferencesText =
    "Cooke, D., Craven, A. H., & Clarke, G. M. (1990). Basic statistical computing (2nd ed.).\r\n"
    "     London: Edward Arnold. [Algorithm 8.4, a normal probability calculation, is used here.]\r\n"
    "Funder, D. C., & Ozer, D. J. (2019). Evaluating effect size in psychological research: Sense and\r\n"
    "     nonsense. Advances in Methods and Practices in Psychological Science, 2(2), 156-168.\r\n"
    "Grissom, R. J. (1994). Probability of the superior outcome of one treatment over another.\r\n"
    "     Journal of Applied Psychology, 79(2), 314-316.\r\n"
    "Kraemer, H. C., & Kupfer, D. J. (2006). Size of treatment effects and their importance to clinical\r\n"
    "     research and practice. Biological Psychiatry, 59(11), 990-996.\r\n"
    "McGraw, K. O., & Wong, S. P. (1992). A common language effect size statistic.\r\n"
    "     Psychological Bulletin, 111(2), 361-365.\r\n"
    "Normand, S.-L. T. (1999). Meta-analysis: Formulating, evaluating, combining, and reporting.\r\n"
    "     Statistics in Medicine, 18(3), 321-359.\r\n"
    "Thompson, B. (2002). \"Statistical,\" \"practical,\" and \"clinical\": How many kinds of significance\r\n"
    "     do counselors need to consider? Journal of Counseling & Development, 80(1), 64-71.\r\n";

namespace {

using platform::ControlKind;
using platform::ControlSpec;

const char *const kNoticeText = TALVERN_PRODUCT_NAME
    " " TALVERN_LONG_VERSION ". " TALVERN_COPYRIGHT_LINE
    ". Free software under the MIT License: it may be used, copied, changed and passed on, with this notice.\r\n\r\n"
    "To cite: " TALVERN_COMPANY_NAME " (" TALVERN_COPYRIGHT_YEAR "). " TALVERN_PRODUCT_NAME
    " (Version " TALVERN_LONG_VERSION ") [Computer software].\r\n\r\n" TALVERN_PRODUCT_NAME
    " is provided as is, without warranty of any kind, express or implied. The authors accept no "
    "liability for any decision made on the basis of its results; check results that matter independently.";

ControlSpec Picture(const char *name, QRect box, const char *picture) {
    return {.Name = name, .Kind = ControlKind::Canvas, .Geometry = box, .Enabled = false, .Picture = picture};
}

ControlSpec Note(const char *name, QRect box, const char *text, int size, Qt::Alignment alignment) {
    return {.Name = name,
            .Kind = ControlKind::Label,
            .Geometry = box,
            .Text = text,
            .FontSize = size,
            .Alignment = alignment | Qt::AlignTop,
            .MultiLine = true};
}

const std::array kControls = {
    Picture("Canvas1", {219, 72, 192, 92}, "SpEqt"),
    Picture("Canvas2", {34, 72, 131, 92}, "dEqt"),
    ControlSpec{.Name = "StaticText2",
                .Kind = ControlKind::Label,
                .Geometry = {20, 278, 562, 206},
                .Text = kReferencesText,
                .FontSize = 11,
                .Alignment = Qt::AlignLeft | Qt::AlignTop,
                .Selectable = true,
                .Opaque = false},
    ControlSpec{.Name = "StaticText3",
                .Kind = ControlKind::Label,
                .Geometry = {22, 475, 560, 127},
                .Text = kNoticeText,
                .FontSize = 9,
                .Alignment = Qt::AlignLeft | Qt::AlignTop,
                .TextColour = QColor(128, 0, 0),
                .MultiLine = true},
    Note("StaticText1", {34, 2, 534, 116},
         "The standardized effect size (d) between Experimental and Control groups using the pooled standard "
         "deviation.",
         18, Qt::AlignHCenter),
    Picture("Canvas3", {34, 142, 234, 89}, "duEqt"),
    Note("StaticText4", {423, 72, 145, 137},
         "To calculate pooled standard deviation only, enter sample standard deviations and sizes.", 12, Qt::AlignLeft),
    Picture("Canvas4", {418, 205, 133, 86}, "CLEqt"),
    Picture("Canvas5", {34, 212, 263, 61}, "SdEqt"),
    Note("StaticText5", {294, 154, 249, 119},
         "With exact values of the bias correction factor used for df = 2 through 50, as per Hedges and Olkin "
         "(1985, p. 80).",
         12, Qt::AlignLeft),
};

// What each picture shows, for screen readers: a name, and the formula in
// words as its description.
struct PictureName {
    const char *Canvas;
    const char *Label;
    const char *Description;
};
constexpr std::array<PictureName, 5> kPictureNames = {{
    {"Canvas1", "Pooled standard deviation equation",
     "s p equals the square root of: open bracket, n C minus 1, times s C squared, plus, n E minus 1, times s E "
     "squared, close bracket, divided by n C plus n E minus 2. s C and s E are the standard deviations and n C "
     "and n E the sizes of the control and experimental groups."},
    {"Canvas2", "Cohen's d equation",
     "d equals the mean of the experimental group, X bar E, minus the mean of the control group, X bar C, divided "
     "by the pooled standard deviation, s p."},
    {"Canvas3", "Unbiased d equation",
     "d u equals c of df times d, where df equals n C plus n E minus 2, and c of df is approximately 1 minus 3 "
     "divided by 4 df minus 1."},
    {"Canvas4", "Common-language effect size equation",
     "CL equals Phi, the standard normal distribution function, of: the absolute value of X bar E minus X bar C, "
     "divided by the square root of s C squared plus s E squared."},
    {"Canvas5", "Standard deviation of unbiased d equation",
     "s of d u equals the square root of: n C plus n E, divided by n C times n E, plus d u squared divided by "
     "2 times the sum of n C and n E."},
}};

} // namespace

Qwindow::Qwindow() {
    Layout();
    CreateControls();
}

void Qwindow::Layout() {
    ApplyWindowSettings({.ContentSize = {602, 600},
                         .Title = QStringLiteral("Information"),
                         .MinimizeBox = false,
                         .KeepOnScreen = true});
}

void Qwindow::CreateControls() {
    _CreateControls0();
}

void Qwindow::_CreateControls0() {
    for (const ControlSpec &row : kControls)
        AddControl(row);
    for (const auto &[name, label, description] : kPictureNames) {
        auto *canvas = Control<platform::Canvas>(name);
        canvas->setAccessibleName(QString::fromLatin1(label));
        canvas->setAccessibleDescription(QString::fromLatin1(description));
        // The pictures lie over the notes' boxes; drawn last, they blend in
        // without hiding any text.
        canvas->raise();
    }
}

// clang-format off
platform::Canvas *Qwindow::Canvas1() const { return Control<platform::Canvas>("Canvas1"); }
platform::Canvas *Qwindow::Canvas2() const { return Control<platform::Canvas>("Canvas2"); }
QLabel *Qwindow::StaticText2() const { return Control<QLabel>("StaticText2"); }
QLabel *Qwindow::StaticText3() const { return Control<QLabel>("StaticText3"); }
QLabel *Qwindow::StaticText1() const { return Control<QLabel>("StaticText1"); }
platform::Canvas *Qwindow::Canvas3() const { return Control<platform::Canvas>("Canvas3"); }
QLabel *Qwindow::StaticText4() const { return Control<QLabel>("StaticText4"); }
platform::Canvas *Qwindow::Canvas4() const { return Control<platform::Canvas>("Canvas4"); }
platform::Canvas *Qwindow::Canvas5() const { return Control<platform::Canvas>("Canvas5"); }
QLabel *Qwindow::StaticText5() const { return Control<QLabel>("StaticText5"); }
// clang-format on

void Qwindow::Event_Close() {
    // The closing window is still the open one here; hiding it changes
    // nothing visible and the close goes on.
    talvern::Qwindow()->hide();
}

bool Qwindow::Event_MouseDown(int, int) {
    talvern::Qwindow()->hide();
    return false;
}

bool Qwindow::Event_KeyDown(const QString &) {
    talvern::Qwindow()->hide();
    return false;
}

bool Qwindow::IsEventImplemented(std::string_view eventName) const {
    static constexpr std::string_view kEvents[] = {"Close", "MouseDown", "KeyDown"};
    return platform::EventTable{"Qwindow.Qwindow", kEvents}.Has(eventName);
}

class Qwindow *Qwindow() {
    static QPointer<class Qwindow> instance;
    return platform::OpenInstance(instance);
}

} // namespace talvern
