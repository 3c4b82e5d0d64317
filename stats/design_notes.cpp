/*
 * Maps each DesignNote to the fixed sentence a row's message shows; the views point at string
 * literals, so they stay valid for the whole run of the program.
 */
#include "stats/design_notes.h"

namespace talvern::stats {

std::string_view DesignNoteText(DesignNote note) noexcept {
    switch (note) {
    case DesignNote::NoCorrelationSummaries:
        return "No r: d_z, d_rm, SMCC and SMCR left out, and d_av has no interval.";
    case DesignNote::NoCorrelationDifferences: return "No r: d_rm left out.";
    case DesignNote::NoSeparateSDs: return "No SDs of the two measurements: d_av and SMCR left out.";
    case DesignNote::OnePairDf: return "2 pairs (1 df): no bias-corrected forms, no SMCC or SMCR, no intervals.";
    case DesignNote::OneControlDf: return "A control group of 2 (1 df): no bias-corrected Glass's delta (SMD1).";
    case DesignNote::HalfAddedToCells: return "A cell is 0: 0.5 added to every cell.";
    case DesignNote::EqualGroupsAssumed: return "Only a total n: equal groups assumed.";
    case DesignNote::ReportedOddsRatioOnly: return "A reported odds ratio without its table: RR and RD left out.";
    }
    // Reached only for a value outside the enum's named ones, such as one cast from a stray
    // integer; the caller then gets an empty view.
    return {};
}

} // namespace talvern::stats
