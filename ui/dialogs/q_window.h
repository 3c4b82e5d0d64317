#pragma once

// The equations and references window, opened from the calculator's help
// symbol and hidden again by any key or click.

#include "platform/window.h"

class QLabel;

namespace talvern {

class Qwindow : public platform::Window {
    Q_OBJECT
public:
    Qwindow();

    void Layout();
    void CreateControls();
    void _CreateControls0();

    [[nodiscard]] platform::Canvas *Canvas1() const;
    [[nodiscard]] platform::Canvas *Canvas2() const;
    [[nodiscard]] QLabel *StaticText2() const;
    [[nodiscard]] QLabel *StaticText3() const;
    [[nodiscard]] QLabel *StaticText1() const;
    [[nodiscard]] platform::Canvas *Canvas3() const;
    [[nodiscard]] QLabel *StaticText4() const;
    [[nodiscard]] platform::Canvas *Canvas4() const;
    [[nodiscard]] platform::Canvas *Canvas5() const;
    [[nodiscard]] QLabel *StaticText5() const;

    void Event_Close() override;
    bool Event_MouseDown(int x, int y) override;
    bool Event_KeyDown(const QString &key) override;
    [[nodiscard]] bool IsEventImplemented(std::string_view eventName) const override;
};

// The open equations window, or a new one, built and shown.
// The accessor bears the class's name; the class stays reachable as
// "class Qwindow".
#if defined(__GNUC__) // gcc and clang: MSVC knows no such pragma
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#endif
class Qwindow *Qwindow();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The literature behind the computations, two lines a reference.
extern const char *const kReferencesText;

} // namespace talvern
