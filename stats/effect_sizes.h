#pragma once

// The eight statistics of a two-group comparison from each group's mean, SD
// and size, and the rules that decide which of them an entry allows. The
// conversions, the extras, the other designs and the intervals have headers of
// their own beside this one (docs/architecture.md lists them).

#include "stats/bias_correction.h"
#include "stats/group_summary.h"
#include "stats/normal_probability.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace talvern::stats {

// The six entries, in the order they are checked.
enum class InputItem { M1, SD1, N1, M2, SD2, N2 };

struct EffectSizes {
    double PooledSD = 0.0;
    double MeanDiff = 0.0;   // experimental minus control
    double GlassDelta = 0.0; // MeanDiff / SD1
    double CohenD = 0.0;     // MeanDiff / PooledSD
    double RBESD = 0.0;      // sqrt(d^2 / (d^2 + 4)), never negative
    double UnbiasedD = 0.0;  // Hedges's d: CohenD * BiasCorrectionFactor(df)
    double UnbiasedDSD = 0.0;
    double CLES = 0.0;
};

// Sets Cohen's d and what follows from it and the sizes alone: r (BESD), the
// unbiased d (df = n1 + n2 - 2) and its SD; the rest of `sizes` is unchanged.
// The sizes must be at least 2 with n1 + n2 within the 64-bit range; the
// statistics may come out infinite for a d near the largest double.
//
//   SetDFamily(sizes, 0.5, 20, 20) leaves sizes.RBESD ~= 0.242536 (sqrt(0.25 / 4.25))
void SetDFamily(EffectSizes &sizes, double d, std::int64_t n1, std::int64_t n2) noexcept;

// Which statistics an outcome fills:
//   PooledSDOnly  PooledSD
//   MeanDiffOnly  MeanDiff, GlassDelta
//   Rejected      none; Item and Message say why
//   Complete      all eight
enum class CalcKind { PooledSDOnly, MeanDiffOnly, Rejected, Complete };

struct CalcOutcome {
    CalcKind Kind = CalcKind::Rejected;
    EffectSizes Sizes;
    InputItem Item = InputItem::M1; // meaningful for Rejected only
    std::string_view Message;       // meaningful for Rejected only
};

// What an entry is called in messages and by screen readers:
// "Mean of Control Group", "Number of Subjects in Experimental Group", ...
//
//   EntryLabel(InputItem::SD1) == "Standard Deviation of Control Group"
[[nodiscard]] std::string_view EntryLabel(InputItem item) noexcept;

// The fixed message shown when `item` is the entry at fault: its label and
// "Must > 0." (a mean or SD) or "Must > 2." (a size).
//
//   RejectionMessage(InputItem::N2) == "Number of Subjects in Experimental Group Must > 2."
[[nodiscard]] std::string_view RejectionMessage(InputItem item) noexcept;

// Chooses the outcome for a control and an experimental group and computes
// its statistics. Total: any pair of inputs gives one of the four kinds.
//
// Beyond the ordinary checks (means and SDs must be > 0, sizes > 2), an entry
// is refused, with its own message, where the arithmetic could not give a
// finite answer:
//   - a NaN or infinite entry, the first one in check order;
//   - group sizes whose sums or products leave the 64-bit range: the larger
//     size (the experimental one on a tie);
//   - a statistic that comes out infinite or NaN: the standard deviation in
//     its denominator; for the pooled SD the one with the larger weighted
//     square, for Glass's delta the control SD, for Cohen's d and what is
//     derived from it the smaller SD (the control SD on a tie).
//
//   CalculateEffectSizes({100, 15, 20}, {110, 15, 20}).Sizes.CohenD ~= 0.6667
[[nodiscard]] CalcOutcome CalculateEffectSizes(GroupSummary control, GroupSummary experimental) noexcept;

// talvern-cli's rules for research data, beside the window's: an entry may
// be missing (an empty cell, or R's NA), means may have any sign.
//   - every entry given must hold: SDs finite and > 0, sizes at least 2
//     (whole numbers: the reader of the text sees to that);
//   - all six given: Complete;
//   - both means missing, both SDs and sizes given: PooledSDOnly;
//   - both means and SD1 given, SD2 or a size missing: MeanDiffOnly;
//   - anything else: Rejected, at the first missing entry in check order.
// Sizes whose sums or products leave the 64-bit range are refused at the
// larger size with a message of their own; a statistic that leaves the range
// of a double at the entry that took it there: the mean of larger size when
// the means' difference overflows; the larger SD when the pooled SD does; for
// a ratio of the difference to an SD, whichever of the larger mean and the
// SD is the farther from 1 (Too Large, Too Small).
struct ResearchEntries {
    GroupSummary Control;
    GroupSummary Experimental;
    std::array<bool, 6> Present{}; // in check order: M1, SD1, N1, M2, SD2, N2
};

// Why an entry of research data is refused.
enum class EntryRule { Missing, NotPositive, NotWhole, BelowTwo, TooLarge, ResultsTooLarge, ResultsTooSmall };

// "Mean of Control Group Is Missing.", "Number of Subjects in Control Group
// Must Be at Least 2.", ...
//
//   RuleMessage(InputItem::M1, EntryRule::Missing) == "Mean of Control Group Is Missing."
[[nodiscard]] std::string_view RuleMessage(InputItem item, EntryRule rule) noexcept;

//   CalculateResearchEffectSizes({{-5, 2, 10}, {-3, 2, 10}, {true, true, true, true, true, true}})
//       .Sizes.CohenD == 1
[[nodiscard]] CalcOutcome CalculateResearchEffectSizes(const ResearchEntries &entries) noexcept;

} // namespace talvern::stats
