// talvern-cli: effect sizes of two-group comparisons from the command line.
#include "cli/app.h"

#include <cstdio>
#include <string_view>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return talvern::cli::Run(args, stdin, stdout, stderr, isatty(fileno(stdin)) != 0);
}
