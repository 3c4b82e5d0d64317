#include "ui/dialogs/about_wnd.h"

#include "talvern_version.h"

#include <QLabel>
#include <QTimer>

#include <array>

namespace talvern {
namespace {

using platform::ControlKind;
using platform::ControlSpec;

const std::array kControls = {
    // One line, low in its tall box so that the picture above never hides it.
    ControlSpec{.Name = "StaticText5",
                .Kind = ControlKind::Label,
                .Geometry = {3, 2, 319, 366},
                .Text = TALVERN_COPYRIGHT_LINE,
                .FontSize = 10,
                .Alignment = Qt::AlignHCenter | Qt::AlignTop,
                .TextColour = QColor(128, 0, 0),
                .Stretch = true,
                .FontFamily = "Times",
                .TextMargins = {0, 162, 0, 0}},
    ControlSpec{.Name = "Canvas1",
                .Kind = ControlKind::Canvas,
                .Geometry = {99, 22, 126, 128},
                .Parent = "StaticText5",
                .Picture = "d"},
};

} // namespace

AboutWnd::AboutWnd() {
    Layout();
    CreateControls();
    AddMenuHandlers();
}

void AboutWnd::Layout() {
    ApplyWindowSettings({.ContentSize = {325, 200}, .Resizable = true, .MaximizeBox = true});
    // A dialog frame, brought up with the ordinary show: it never blocks.
    setWindowFlag(Qt::Dialog);
}

void AboutWnd::CreateControls() {
    _CreateControls0();
}

void AboutWnd::_CreateControls0() {
    for (const ControlSpec &row : kControls)
        AddControl(row);
    // Its title bar shows the application's name like the calculator's;
    // screen readers tell the two apart by what the window is.
    const QString name = QStringLiteral("About Talvern");
    setAccessibleName(name);
    StaticText5()->setAccessibleName(name);

    // A child of the window: it dies with it and never keeps it alive.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("Timer1"));
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kSplashMilliseconds);
    connect(timer, &QTimer::timeout, this, [this] { Timer1_Action(); });
    timer->start();
}

QLabel *AboutWnd::StaticText5() const {
    return Control<QLabel>("StaticText5");
}
platform::Canvas *AboutWnd::Canvas1() const {
    return Control<platform::Canvas>("Canvas1");
}
QTimer *AboutWnd::Timer1() const {
    return findChild<QTimer *>(QStringLiteral("Timer1"));
}

void AboutWnd::Dismiss() {
    talvern::AboutWnd()->hide();
    // The calculator, which the application names as its main window.
    if (platform::Window *main = platform::MainWindow()) main->Show();
}

void AboutWnd::Timer1_Action() {
    Dismiss();
}

bool AboutWnd::Event_KeyDown(const QString &) {
    Dismiss();
    return false;
}

bool AboutWnd::Event_MouseDown(int, int) {
    Dismiss();
    return false;
}

void AboutWnd::AddMenuHandlers() {
    AddMenuHandler(QStringLiteral("AboutMenuItem"), [this] { return _AboutMenuItem_Action(); });
}

bool AboutWnd::_AboutMenuItem_Action() {
    talvern::AboutWnd()->Show();
    return false;
}

bool AboutWnd::IsEventImplemented(std::string_view eventName) const {
    static constexpr std::string_view kEvents[] = {"KeyDown", "MouseDown"};
    return platform::EventTable{"AboutWnd.AboutWnd", kEvents}.Has(eventName);
}

class AboutWnd *AboutWnd() {
    static QPointer<class AboutWnd> instance;
    return platform::OpenInstance(instance);
}

} // namespace talvern
