#pragma once

// Whether a stream is a terminal, and text on a Windows console, on every
// system the program builds for.

#include <cstdio>

namespace talvern::cli {

[[nodiscard]] bool IsTerminal(std::FILE *stream) noexcept;

// While one lives, a Windows console shows the program's UTF-8 text as
// UTF-8: the console's output code page is set to it and put back at the
// end (on Ctrl+C too), so the console is left as it was found; standard
// output and error, where they are the console, pass their bytes on
// untranslated, a whole buffer at a time, so that no character reaches the
// console cut in two. Files and pipes are not touched, and get the same
// bytes as on any system. Elsewhere it does nothing: terminals take UTF-8 as
// it is.
class ConsoleText {
public:
    ConsoleText() noexcept;
    ~ConsoleText();
    ConsoleText(const ConsoleText &) = delete;
    ConsoleText &operator=(const ConsoleText &) = delete;

private:
    [[maybe_unused]] unsigned saved_ = 0; // the code page to put back (Windows only); 0: none was changed
};

} // namespace talvern::cli
