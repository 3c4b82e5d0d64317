#pragma once

// talvern-cli's command: its arguments and streams to an exit status, as a
// function, so that tests can run it whole without a process.

#include "cli/options.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace talvern::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;      // no comparison refused (partial outcomes allowed)
inline constexpr int kExitRefused = 1; // a comparison refused (or, with --strict, partial)
inline constexpr int kExitUsage = 2;   // bad options, or input or output that cannot be used

[[nodiscard]] std::string HelpText();

// Runs the program. `stdinIsTerminal` keeps a bare call from waiting on a
// keyboard for a table.
[[nodiscard]] int Run(std::span<const std::string_view> args, std::FILE *in, std::FILE *out, std::FILE *err,
                      bool stdinIsTerminal = false);

} // namespace talvern::cli
