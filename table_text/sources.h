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
#include <string>
#include <string_view>

namespace talvern::table_text {

// A row's texts by key (kInputColumns); a column the table lacks is empty.
using KeyTexts = std::array<std::string_view, kKeyCount>;

// A confidence level given as a fraction (0.95) or a percentage from 50 to
// 100 (95), as a fraction; none for anything else.
[[nodiscard]] std::optional<double> LevelFraction(double value) noexcept;

// Empty when a header with columns for the keys marked in `present` holds
// every column of at least one source (for both groups, or for the study);
// otherwise why not, naming the columns each source lacks by `names`.
[[nodiscard]] std::string HeaderSourceError(const std::array<bool, kKeyCount> &present, const ColumnNames &names);

struct SourceOptions {
    Rules EntryRules = Rules::Research;
    double MeanCiLevel = 0.95;          // for a row without ci_level
    const ColumnNames *Names = nullptr; // how messages name the columns; the keys when null
};

// Fills the row from its texts: its kind, source, statistics and, given a
// calculator and a Complete outcome, its extras (kept in `extras`, which must
// outlive the row). `message` receives the text of the row's message: a
// refusal (without its line) or a note on cells that disagree with the source
// used; the row's Message is left for the caller to set. Returns the key of
// the entry at fault for a Rejected row, or kKeyCount when there is none
// (or the fault is no one cell's).
//
// The window's rules read m1 ... n2 alone, as the window does.
[[nodiscard]] std::size_t ComputeSourcedRow(const KeyTexts &texts, const SourceOptions &options,
                                            const stats::ExtrasCalculator *calculator, stats::Extras &extras,
                                            std::string &message, RowResult &row);

} // namespace talvern::table_text
