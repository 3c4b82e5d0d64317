#pragma once

// talvern-cli's command line: what the arguments ask for.

#include "number_text/entries.h"
#include "table_text/table.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvern::cli {

enum class Format { Default, Text, Csv, JsonLines };

struct Options {
    bool Help = false;
    bool Version = false;
    // A single comparison, in the library's check order.
    std::array<std::optional<std::string>, number_text::kEntryCount> Entries;
    std::optional<std::string> InputPath; // a table; "-" is standard input
    std::optional<std::string> OutputPath;
    Format OutputForm = Format::Default;
    bool TableOnlyOptionGiven = false; // --map, --delimiter, --decimal-comma or --mean-ci-level
    bool Strict = false;               // partial outcomes count as refused
    bool Quiet = false;                // no progress line
    table_text::TableOptions Table;
};

struct ParsedOptions {
    Options Value;
    std::string Error; // empty when the arguments are usable
};

// `args` without the program name.
[[nodiscard]] ParsedOptions ParseOptions(std::span<const std::string_view> args);

} // namespace talvern::cli
