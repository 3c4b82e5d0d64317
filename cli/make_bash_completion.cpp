// Writes talvern-cli's bash completion to standard output (run at build time).
#include "cli/completion.h"

#include <cstdio>

int main() {
    const std::string script = talvern::cli::BashCompletion();
    return std::fputs(script.c_str(), stdout) < 0 ? 1 : 0;
}
