// The program's own start-up, entry point and all, ended by the probe at the
// About window's first paint.

#include "app/talvern_app.h"
#include "bench/startup/first_paint_probe.h"
#include "platform/controls.h"
#include "ui/dialogs/about_wnd.h"

#include <QMenuBar>

namespace talvern::bench {

bool IsAwaitedWindow(const QWidget &window) {
    return qobject_cast<const class AboutWnd *>(&window) != nullptr;
}

bool ShowsItsContents(const QWidget &window) {
    // The splash shows its picture: a run that painted without it would
    // measure less than the program does.
    const auto &about = static_cast<const class AboutWnd &>(window);
    const platform::Canvas *canvas = about.Canvas1();
    return canvas && canvas->isVisible() && canvas->Backdrop() && about.menuBar() &&
           !about.menuBar()->actions().isEmpty();
}

} // namespace talvern::bench

int main(int argc, char **argv) {
    return talvern::_Main(argc, argv);
}
