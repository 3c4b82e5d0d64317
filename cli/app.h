#pragma once

// talvern-cli as a function of its arguments and streams, so that tests can
// run it whole without a process.

#include "cli/options.h"
#include "number_text/entries.h"
#include "stats/meta_analysis.h"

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

// The single comparison as the window shows it: one labelled line per
// statistic the outcome fills, in the window's display forms; with
// `extras`, the extras after them. Returns false for a refusal (whose
// message is then the text).
[[nodiscard]] bool SingleComparisonText(const number_text::EntryTexts &texts, Rules rules,
                                        const stats::ExtrasOptions *extras, std::string &text);

// Runs the program. `stdinIsTerminal` keeps a bare call from waiting on a
// keyboard for a table.
[[nodiscard]] int Run(std::span<const std::string_view> args, std::FILE *in, std::FILE *out, std::FILE *err,
                      bool stdinIsTerminal = false);

} // namespace talvern::cli
