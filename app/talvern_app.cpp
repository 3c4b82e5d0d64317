#include "app/talvern_app.h"

#include "app/menu.h"
#include "app/named_pictures.h"
#include "platform/application.h"
#include "platform/pictures.h"
#include "platform/window.h"
#include "talvern_version.h"
#include "ui/dialogs/about_wnd.h"
#include "ui/main/control_wnd.h"

#include <QDir>
#include <QIcon>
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
    app->SetVersion({TALVERN_VERSION_MAJOR, TALVERN_VERSION_MINOR, TALVERN_VERSION_PATCH, TALVERN_VERSION_NON_RELEASE,
                     TALVERN_RELEASE_STAGE, QStringLiteral(TALVERN_LONG_VERSION), QStringLiteral(TALVERN_PRODUCT_NAME),
                     QString::fromUtf8(TALVERN_COPYRIGHT_LINE)});
    app->SetMenuBar(Menu());
    platform::SetApplicationMenuBar(app->MenuBar());
    // What the windows take from the shell without knowing it: the named
    // pictures, and the calculator as the window the About window gives
    // way to.
    platform::SetPictureProvider(PictureNamed);
    platform::SetMainWindowAccessor([]() -> platform::Window * { return ControlWnd(); });
    Registered() = app;
}

void _ApplicationAddMenuHandlers() {}

void _LateStartup() {
    _MakeDefaultView();
}

void _MakeDefaultView() {
    (void)AboutWnd();
}

QIcon ApplicationIcon() {
    QIcon icon;
    // Only the files' headers are read here; the images are decoded when a
    // window first shows the icon.
    const QDir folder(QStringLiteral(":/icons"));
    for (const QString &file : folder.entryList({QStringLiteral("talvern-*.png")}, QDir::Files))
        icon.addFile(folder.filePath(file));
    return icon;
}

void SetApplicationIdentity() {
    // The name is also the class of every window on X11, which the desktop
    // entry's StartupWMClass names; the desktop file name links the windows
    // to that entry on Wayland.
    QApplication::setApplicationName(QStringLiteral("talvern"));
    QApplication::setApplicationDisplayName(QStringLiteral(TALVERN_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(TALVERN_LONG_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(TALVERN_APP_ID));
    QApplication::setWindowIcon(ApplicationIcon());
}

int _Main(int argc, char **argv) {
    // The program reads no argument, Qt's own ones included: only the
    // program's name is handed on.
    int qtArgc = argc > 0 ? 1 : 0;
    char *qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    platform::Application application(qtArgc, qtArgv);
    SetApplicationIdentity();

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
