// talvern-cli: effect sizes of two-group comparisons from the command line.
#include "cli/command.h"
#include "cli/terminal.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// Tables pass through files and pipes byte for byte on every system. Windows'
// C library would otherwise write "\r\n" for "\n", and on input turn "\r\n"
// into "\n" and end at a Ctrl+Z byte. A console keeps its usual text mode.
void ReadAndWriteBytesAsTheyAre(std::FILE *stream) {
#ifdef _WIN32
    if (!talvern::cli::IsTerminal(stream)) {
        _setmode(_fileno(stream), _O_BINARY);
    }
#else
    static_cast<void>(stream);
#endif
}

// The arguments without the program's name, UTF-8 on every system.
int RunWith(const std::vector<std::string> &utf8Args) {
    ReadAndWriteBytesAsTheyAre(stdin);
    ReadAndWriteBytesAsTheyAre(stdout);
    const talvern::cli::ConsoleText console;
    const std::vector<std::string_view> args(utf8Args.begin(), utf8Args.end());
    return talvern::cli::Run(args, stdin, stdout, stderr, talvern::cli::IsTerminal(stdin));
}

} // namespace

#ifdef _WIN32
namespace {

std::string Utf8FromWide(const wchar_t *wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back(); // the terminating zero
    return utf8;
}

} // namespace

// Windows passes the command line as UTF-16: any name, in any script, arrives
// whole, whatever the system's code page.
int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(Utf8FromWide(argv[i]));
    return RunWith(args);
}
#else
int main(int argc, char **argv) {
    return RunWith(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
