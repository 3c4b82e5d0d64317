// talvern-cli: effect sizes of two-group comparisons from the command line.
#include "cli/command.h"
#include "cli/terminal.h"

#include <cstdio>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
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

} // namespace

int main(int argc, char **argv) {
    ReadAndWriteBytesAsTheyAre(stdin);
    ReadAndWriteBytesAsTheyAre(stdout);
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return talvern::cli::Run(args, stdin, stdout, stderr, talvern::cli::IsTerminal(stdin));
}
