#pragma once

// The menu bar: File, Edit and Window between two untitled entries.

#include "platform/menus.h"

namespace talvern {

class Menu : public platform::MenuBar {
    Q_OBJECT
public:
    Menu() = default;

    // Builds the five top-level entries in order.
    void Constructor();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    void Untitled4();
};

// The single menu bar; the first call builds it.
// The accessor bears the class's name; the class stays reachable as
// "class Menu".
#if defined(__GNUC__) // gcc and clang: MSVC knows no such pragma
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#endif
class Menu *Menu();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Items the main window enables and disables, found by name in the
// application's menu bar.
[[nodiscard]] platform::MenuItem *AboutMenuItem();
[[nodiscard]] platform::MenuItem *ControlMenuItem();
[[nodiscard]] platform::MenuItem *AboutOmvar();

} // namespace talvern
