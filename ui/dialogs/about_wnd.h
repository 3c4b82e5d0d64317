#pragma once

// The About window, which is also the start-up splash: four seconds after it
// is created, or at a key or a click in it, it gives way to the calculator.

#include "platform/window.h"

class QLabel;
class QTimer;

namespace talvern {

class AboutWnd : public platform::Window {
    Q_OBJECT
public:
    static constexpr int kSplashMilliseconds = 4000;

    AboutWnd();

    void Layout();
    void CreateControls();
    void _CreateControls0();

    [[nodiscard]] QLabel *StaticText5() const;
    [[nodiscard]] platform::Canvas *Canvas1() const;
    [[nodiscard]] QTimer *Timer1() const;

    void Timer1_Action();
    void AddMenuHandlers();
    bool Event_KeyDown(const QString &key) override;
    bool Event_MouseDown(int x, int y) override;
    bool _AboutMenuItem_Action();
    [[nodiscard]] bool IsEventImplemented(std::string_view eventName) const override;

private:
    void Dismiss();
};

// The open About window, or a new one, built and shown with its timer armed.
// The accessor bears the class's name; the class stays reachable as
// "class AboutWnd".
#if defined(__GNUC__) // gcc and clang: MSVC knows no such pragma
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#endif
class AboutWnd *AboutWnd();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace talvern
