#pragma once

// The application object and the start-up steps that take the process from
// its entry point to the first window.

#include <QIcon>
#include <QObject>
#include <QString>

namespace talvern {

class Menu;

struct VersionRecord {
    int Major = 0;
    int Minor = 0;
    int Patch = 0;
    int NonRelease = 0;
    int Stage = 0; // 3: final
    QString LongVersion;
    QString ShortVersion;
    QString PackageInfo;
};

class Talvern : public QObject {
    Q_OBJECT
public:
    Talvern() = default;
    void Constructor() {}

    // The application object handles no application event itself.
    [[nodiscard]] bool IsEventImplemented(std::string_view eventName) const;

    [[nodiscard]] const VersionRecord &Version() const { return version_; }
    void SetVersion(VersionRecord version) { version_ = std::move(version); }
    [[nodiscard]] class Menu *MenuBar() const { return menuBar_; }
    void SetMenuBar(class Menu *bar) { menuBar_ = bar; }

private:
    VersionRecord version_;
    class Menu *menuBar_ = nullptr;
};

// The application object; null before start-up has created it.
[[nodiscard]] Talvern *App();

// The application's icon, at every size of resources/icons; the program
// carries it within itself.
[[nodiscard]] QIcon ApplicationIcon();

// Names the application to Qt and to the desktop (name, version, desktop
// entry, window icon); _Main does it first.
void SetApplicationIdentity();

// Start-up, in this order: _Main runs _EarlyStartup (which runs
// _NewAppInstance and _ApplicationAddMenuHandlers), then _LateStartup (which
// runs _MakeDefaultView), then the event loop. Returns the exit status.
int _Main(int argc, char **argv);
bool _EarlyStartup();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();
void _LateStartup();
void _MakeDefaultView();

} // namespace talvern
