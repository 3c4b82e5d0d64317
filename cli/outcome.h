#pragma once

// One comparison from its entries to the outcome its output row shows,
// shared by the single comparison and the table.

#include "cli/extras.h"
#include "cli/row_writer.h"
#include "number_text/entries.h"

namespace talvern::cli {

// Computes the row of two read groups: its kind, message and statistics,
// and, given a calculator and a Complete outcome, its extras (kept in
// `extras`, which must outlive the row).
void FillOutcome(const number_text::Comparison &groups, const ExtrasCalculator *calculator, Extras &extras,
                 RowResult &row);

} // namespace talvern::cli
