#pragma once

// One comparison from its six entry texts to the outcome its output row
// shows, shared by the single comparison and the table.

#include "number_text/entries.h"
#include "stats/meta_analysis.h"
#include "table_text/row_writer.h"

#include <optional>

namespace talvern::table_text {

using Rules = number_text::Rules;

// The source of a row computed from its groups' means and SDs (see
// table_text/sources.h for the others).
inline constexpr std::string_view kMeanSDSource = "mean_sd";

// A cell as a message quotes it: "45%"; one longer than 40 bytes cut before
// the character that crosses them, with "..." after; control characters as
// "?", so that the message stays one line.
[[nodiscard]] std::string ShownCell(std::string_view cell);

// Reads the texts and fills the row: its kind, message and statistics, and,
// given a calculator and a Complete outcome, its extras (kept in `extras`,
// which must outlive the row). Text that cannot be read is returned as the
// fault, with the row left Rejected and its message for the caller to write.
[[nodiscard]] std::optional<number_text::EntryFault> ComputeRow(const number_text::EntryTexts &texts, Rules rules,
                                                                const stats::ExtrasCalculator *calculator,
                                                                stats::Extras &extras, RowResult &row);

} // namespace talvern::table_text
