#pragma once

// Where a table row's statistics come from. A row may report its groups'
// means and SDs, or what papers report instead: a mean with its standard
// error or confidence interval, a median with quartiles and/or range, or for
// the study as a whole a t, an F, a p or a Cohen's d. Each row uses one
// source, the most direct complete one it has, and says which; the
// conversions are the library's (stats/conversions.h).

#include "stats/meta_analysis.h"
#include "table_text/columns.h"
#include "table_text/outcome.h"
#include "table_text/row_writer.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::table_text {

// A row's texts by key (kInputColumns); a column the table lacks is empty.
using KeyTexts = std::array<std::string_view, kKeyCount>;

// A confidence level given as a fraction (0.95) or a percentage from 50 to
// 100 (95), as a fraction; none for anything else.
[[nodiscard]] std::optional<double> LevelFraction(double value) noexcept;

// Empty when a header with columns for the keys marked in `present` holds
// every column of at least one source (for both groups, or for the study);
// otherwise why not, naming the columns each source lacks by `names`, and
// saying how to name others by `nameColumns` (ControlWords::NameColumns).
[[nodiscard]] std::string HeaderSourceError(const std::array<bool, kKeyCount> &present, const ColumnNames &names,
                                            std::string_view nameColumns);

// The sources, in the order a row chooses them: a group's own (each group
// the first it has complete), then, when no group source is complete for both
// groups, the study's.
enum class SourceId { MeanSD, MeanSE, MeanCI, MedianIQRRange, MedianIQR, MedianRange, T, F, P, D };
inline constexpr std::size_t kSourceCount = 10;

// The name a row's source column gives: "mean_sd", "median_iqr", "t", ...
[[nodiscard]] std::string_view SourceName(SourceId source) noexcept;
[[nodiscard]] SourceLevel LevelOf(SourceId source) noexcept;
// The source named `name` ("mean_se", "F"), or none.
[[nodiscard]] std::optional<SourceId> SourceNamed(std::string_view name) noexcept;

// What a row's cells say beside the source it uses (the row keeps its
// source), or, for a row refused for want of a complete source, which
// sources it began and what they lack. Written as the row's message by
// SourceNotesText.
struct SourceNote {
    enum class Kind {
        Disagrees,   // another complete source gives another value, beyond the rounding of both
        Unusable,    // another complete source cannot be converted
        AgainstSign, // the direction disagrees with the sign of the t or d used
        Incomplete,  // a source begun on a row that has no complete one
    };
    enum class Quantity { Mean, SD, D };

    Kind What = Kind::Disagrees;
    SourceId Source = SourceId::MeanSD; // the other source; for AgainstSign the one used
    std::size_t Group = 0;              // the other source's group (0 or 1), for a group source
    // The cell the note is about: the other source's first cell that no
    // other source shares (se1, ci2_lower, t, ...), or direction; for
    // Incomplete the first cell it lacks.
    std::size_t Key = kKeyCount;
    Quantity Of = Quantity::D; // Disagrees: what differs
    double Theirs = 0.0;       // Disagrees: the other source's value; AgainstSign: the direction
    double Mine = 0.0;         // Disagrees: the value of the source used; AgainstSign: its t
    std::string_view Why;      // Unusable: why it cannot be converted
    // Incomplete: the cells it lacks, in the order it reads them.
    std::array<std::size_t, 6> Missing{};
    std::size_t MissingCount = 0;
};

// The notes in order: "Computed from mean_sd; t disagrees beyond rounding (d
// 0.8159 against 0.5)" after the source used (`used`, "mean_sd+mean_se"); or,
// Incomplete, "No Complete Source: F needs direction; p needs n2." naming the
// columns by `names` (the keys when null). Empty without notes.
[[nodiscard]] std::string SourceNotesText(std::string_view used, std::span<const SourceNote> notes,
                                          const ColumnNames *names = nullptr);

struct SourceOptions {
    Rules EntryRules = Rules::Research;
    double MeanCiLevel = 0.95;          // for a row without ci_level
    const ColumnNames *Names = nullptr; // how messages name the columns; the keys when null
    // The keys a table has columns for, in order, decided once from its
    // header: a row reads only these (the others' texts are empty, so that
    // their cells are missing). All when none.
    std::optional<std::vector<std::size_t>> Keys;
    // Of Keys, those past m1 ... n2, which a row reads one by one.
    std::vector<std::size_t> OtherKeys;
};

// Sets the keys a table has columns for (Keys and OtherKeys).
void SetTableKeys(SourceOptions &options, std::vector<std::size_t> keys);

// Fills the row from its texts: its kind, source and its level, statistics
// and, given a calculator and a Complete outcome, its extras (kept in
// `extras`, which must outlive the row). `notes` receives what the cells say
// beside the source used (SourcesDisagree is set when there are any) or the
// sources begun on a row refused for want of a complete one, and `message`
// the text of the row's message: a refusal (without its line) or the notes'
// text; the row's Message is left for the caller to set.
// Returns the key of the entry at fault for a Rejected row, or kKeyCount when
// there is none (or the fault is no one cell's).
//
// The window's rules read m1 ... n2 alone, as the window does.
[[nodiscard]] std::size_t ComputeSourcedRow(const KeyTexts &texts, const SourceOptions &options,
                                            const stats::ExtrasCalculator *calculator, stats::Extras &extras,
                                            std::vector<SourceNote> &notes, std::string &message, RowResult &row);
// The same without the notes apart from their text.
[[nodiscard]] std::size_t ComputeSourcedRow(const KeyTexts &texts, const SourceOptions &options,
                                            const stats::ExtrasCalculator *calculator, stats::Extras &extras,
                                            std::string &message, RowResult &row);

} // namespace talvern::table_text
