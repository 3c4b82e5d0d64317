#include "cli/terminal.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#else
#include <unistd.h>
#endif

namespace talvern::cli {

bool IsTerminal(std::FILE *stream) noexcept {
    if (stream == nullptr) return false;
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

#ifdef _WIN32
namespace {

// The code page to put back when Ctrl+C or a closed window ends the process
// before ConsoleText's destructor runs.
std::atomic<unsigned> savedForBreak{0};

BOOL WINAPI PutBackOnBreak(DWORD) {
    if (const unsigned page = savedForBreak.exchange(0); page != 0) SetConsoleOutputCP(page);
    return FALSE; // and then the usual end
}

// A console, not a file, a pipe or the NUL device (which _isatty counts).
bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The C library's text mode may translate what it writes to a console from
// its own idea of the code page, and unbuffered it writes a character's
// bytes one by one, which the console cannot put together again. Binary and
// buffered, the bytes arrive as written; the console ends a line at "\n".
void WriteWholeBuffers(std::FILE *stream) {
    constexpr std::size_t kBufferBytes = std::size_t{1} << 16;
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
    std::setvbuf(stream, nullptr, _IOFBF, kBufferBytes);
}

} // namespace

ConsoleText::ConsoleText() noexcept {
    const bool outIsConsole = IsConsole(STD_OUTPUT_HANDLE);
    const bool errIsConsole = IsConsole(STD_ERROR_HANDLE);
    if (!outIsConsole && !errIsConsole) return;
    const UINT page = GetConsoleOutputCP();
    if (page == 0) return;
    if (page != CP_UTF8) {
        if (SetConsoleOutputCP(CP_UTF8) == 0) return;
        saved_ = page;
        savedForBreak = page;
        SetConsoleCtrlHandler(PutBackOnBreak, TRUE);
    }
    if (outIsConsole) WriteWholeBuffers(stdout);
    if (errIsConsole) WriteWholeBuffers(stderr);
}

ConsoleText::~ConsoleText() {
    // What is still buffered is written while the console reads UTF-8; the
    // output first, as it was written first.
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_ == 0) return;
    SetConsoleCtrlHandler(PutBackOnBreak, FALSE);
    savedForBreak = 0;
    SetConsoleOutputCP(saved_);
}
#else
ConsoleText::ConsoleText() noexcept = default;
ConsoleText::~ConsoleText() = default;
#endif

} // namespace talvern::cli
