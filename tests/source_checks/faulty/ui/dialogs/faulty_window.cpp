// A window that breaks every rule the source checks hold: the checks must
// find each fault below (tests/source_checks/CMakeLists.txt).
#include "app/menu.h"
#include "ui/main/control_wnd.h"

void Wire(QObject *sender, QObject *receiver, QTimer *timer) {
    QObject::connect(sender, SIGNAL(destroyed()), receiver, SLOT(deleteLater()));
    QObject::connect(timer, &QTimer::timeout, [receiver] { receiver->deleteLater(); });
    QTimer::singleShot(0, [] { Quit(); });
    // Not faults: typed, with a context; "SIGNAL(" in a string or a comment.
    QObject::connect(timer, &QTimer::timeout, receiver, [receiver, text = "connect(a, &b, c)"] { Show(text); });
    QTimer::singleShot(0, receiver, [] {});
}
