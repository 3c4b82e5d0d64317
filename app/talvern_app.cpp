#include "app/talvern_app.h"

#include "app/menu.h"
#include "platform/application.h"
#include "platform/window.h"
#include "ui/dialogs/about_wnd.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace talvern {
namespace {

Talvern *&Registered() {
    static Talvern *app = nullptr;
    return app;
}

} // namespace

bool Talvern::IsEventImplemented(std::string_view eventName) const {
    return platform::EventTable{"Talvern", {}}.Has(eventName);
}

Talvern *App() {
    return Registered();
}

bool _EarlyStartup() {
    // High-density screens are handled by Qt 6 itself; external classes and
    // plug-ins need no step of ours, and no file types are declared.
    return platform::RunGuarded([] {
        _NewAppInstance();
        _ApplicationAddMenuHandlers();
    });
}

void _NewAppInstance() {
    if (Registered()) return;
    auto *app = new Talvern;
    app->setParent(QCoreApplication::instance());
    app->Constructor();
    app->SetVersion(
        {2, 0, 0, 0, 3, QStringLiteral("2.0"), QStringLiteral("Talvern"), QString::fromUtf8(kCopyrightLine)});
    app->SetMenuBar(Menu());
    platform::SetApplicationMenuBar(app->MenuBar());
    Registered() = app;
}

void _ApplicationAddMenuHandlers() {}

void _LateStartup() {
    _MakeDefaultView();
}

void _MakeDefaultView() {
    (void)AboutWnd();
}

int _Main(int argc, char **argv) {
    // The program reads no argument, Qt's own ones included: only the
    // program's name is handed on.
    int qtArgc = argc > 0 ? 1 : 0;
    char *qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    platform::Application application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("talvern"));
    QApplication::setApplicationDisplayName(QStringLiteral("Talvern"));
    QApplication::setApplicationVersion(QStringLiteral("2.0"));

    if (!_EarlyStartup()) return 1;
    // The late start-up runs once the event loop is ready for windows.
    QTimer::singleShot(0, &application, [] { platform::RunGuarded(_LateStartup); });
    const int status = QApplication::exec();

    // Our windows are deleted while Qt can still tear them down. Deleting one
    // deletes what it owns too, so they are gathered first and held weakly.
    QList<QPointer<platform::Window>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<platform::Window *>(widget)) windows << window;
    for (const QPointer<platform::Window> &window : windows)
        delete window.data();
    return status;
}

} // namespace talvern
