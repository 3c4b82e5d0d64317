#include "bench/startup/first_paint_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace talvern::bench {
namespace {

class FirstPaintFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (seen_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        QWidget *window = static_cast<QWidget *>(watched)->window();
        if (!IsAwaitedWindow(*window)) return false;
        seen_ = true;
        // The paint pass under way paints every child, then flushes the
        // window's backing store to the screen; a queued call runs after both.
        QTimer::singleShot(0, this, [painted = QPointer<QWidget>(window)] {
            const bool complete = painted && ShowsItsContents(*painted);
            if (!complete) std::fputs("start-up benchmark: the window painted without its contents\n", stderr);
            std::fflush(nullptr);
            _exit(complete ? 0 : 2);
        });
        return false;
    }

private:
    bool seen_ = false;
};

// Run by Qt from the application object's constructor, before any window
// can exist.
void InstallFirstPaintProbe() {
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new FirstPaintFilter(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintProbe)

} // namespace talvern::bench
