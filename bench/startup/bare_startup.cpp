// The least a Qt Widgets program does to put a window on the screen: an
// application object, one plain window the size of the About window's
// content area, the event loop. The probe ends it at the first paint.

#include "bench/startup/first_paint_probe.h"

#include <QApplication>
#include <QWidget>

namespace talvern::bench {

bool IsAwaitedWindow(const QWidget &window) {
    return window.isWindow();
}

bool ShowsItsContents(const QWidget &window) {
    return window.isVisible();
}

} // namespace talvern::bench

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(325, 200);
    window.show();
    return QApplication::exec();
}
