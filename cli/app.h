#pragma once

// talvern-cli as a function of its arguments and streams, so that tests can
// run it whole without a process.

#include "cli/table.h"

#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvern::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;      // every comparison computed
inline constexpr int kExitRefused = 1; // at least one comparison refused
inline constexpr int kExitUsage = 2;   // bad options, or input or output that cannot be used

enum class Format { Default, Text, Csv, JsonLines };

struct Options {
    bool Help = false;
    bool Version = false;
    std::array<std::optional<std::string>, kEntryCount> Entries; // a single comparison
    std::optional<std::string> InputPath;                        // a table; "-" is standard input
    std::optional<std::string> OutputPath;
    Format OutputForm = Format::Default;
    bool TableOnlyOptionGiven = false; // --map, --delimiter or --decimal-comma
    TableOptions Table;
};

struct ParsedOptions {
    Options Value;
    std::string Error; // empty when the arguments are usable
};

// `args` without the program name.
[[nodiscard]] ParsedOptions ParseOptions(std::span<const std::string_view> args);

[[nodiscard]] std::string HelpText();

// The single comparison as the window shows it: one labelled line per
// statistic the outcome fills, in the window's display forms; with
// `extras`, the extras after them. Returns false for a refusal (whose
// message is then the text).
[[nodiscard]] bool SingleComparisonText(const EntryTexts &texts, const ExtrasOptions *extras, std::string &text);

// Runs the program. `stdinIsTerminal` keeps a bare call from waiting on a
// keyboard for a table.
[[nodiscard]] int Run(std::span<const std::string_view> args, std::FILE *in, std::FILE *out, std::FILE *err,
                      bool stdinIsTerminal = false);

} // namespace talvern::cli
