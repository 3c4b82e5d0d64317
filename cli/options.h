#pragma once

// talvern-cli's command line: what the arguments ask for, and the one table
// of options that parsing, its messages and --help read.

#include "number_text/entries.h"
#include "stats/group_summary.h"
#include "table_text/pooled_table.h"
#include "table_text/table.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::cli {

enum class Format { Default, Text, Csv, JsonLines };

// A planning question (--plan): what is asked for and what is given. The
// sizes come from the entries --n1 and --n2.
enum class PlanQuestion { Sizes, Power, D };
struct PlanOptions {
    std::optional<PlanQuestion> Question;
    std::optional<double> D;
    std::optional<double> Power;
    double Ratio = 1.0;
    double Alpha = 0.05;
    int Sides = 2;
    bool Paired = false;
    bool OtherGiven = false; // a planning option besides --plan
};

struct Options {
    bool Help = false;
    bool Version = false;
    // A single comparison, in the library's check order.
    std::array<std::optional<std::string>, number_text::kEntryCount> Entries;
    std::optional<std::string> InputPath; // a table; "-" is standard input
    std::optional<std::string> OutputPath;
    Format OutputForm = Format::Default;
    bool TableOnlyOptionGiven = false; // an option of kOptions marked TableOnly
    bool Strict = false;               // partial outcomes count as refused
    bool Quiet = false;                // no progress line
    bool ByteOrderMark = false;        // the output starts with UTF-8's byte-order mark
    table_text::TableOptions Table;
    PlanOptions Plan;
    std::vector<stats::GroupSummary> Arms; // --arm, to be combined into one group
    // --pool: the table's studies pooled instead of its rows written.
    bool PoolGiven = false;
    bool PoolingOptionGiven = false; // an option of the Pooling section besides --pool
    table_text::PoolTableOptions Pool;
};

// Where --help lists an option.
enum class HelpSection { Rules, Table, Output, Extras, Pooling, Plan, Arms, Summary, Program };

// The options but the entries of one comparison (--m1 ... --n2, the keys of
// table_text's kInputColumns that fill an entry).
struct ParseState;
struct OptionSpec {
    std::string_view Long;      // "--format"
    std::string_view Short;     // "-f", or empty
    std::string_view ValueName; // how --help shows the value ("csv|jsonl|text"); empty: the option takes none
    bool TableOnly;             // refused beside one comparison
    HelpSection Section;
    std::string_view Help; // --help's lines, unindented
    // Applies the option, given its name as typed and its value (empty for
    // one that takes none); returns why the value cannot be used, or empty.
    std::string (*Apply)(std::string_view name, std::string_view value, ParseState &state);
};
[[nodiscard]] std::span<const OptionSpec> OptionTable() noexcept;

// The options of a section as --help shows them: the names and value, then
// the help lines indented beside or below them.
[[nodiscard]] std::string OptionHelp(HelpSection section);

struct ParsedOptions {
    Options Value;
    std::string Error; // empty when the arguments are usable
};

// `args` without the program name.
[[nodiscard]] ParsedOptions ParseOptions(std::span<const std::string_view> args);

} // namespace talvern::cli
