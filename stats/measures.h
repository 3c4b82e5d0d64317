#pragma once

// The meta-analytic measures a row's yi and vi can hold, by metafor's names so
// that an rma() call reads as it does in R, and the rule that picks one for a
// row of any design.

#include "stats/design_notes.h"
#include "stats/paired.h"
#include "stats/point_biserial.h"
#include "stats/standardizers.h"
#include "stats/two_by_two.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace talvern::stats {

enum class Measure { SMD, SMDH, SMD1, SMCC, SMCR, OR, RR, RD, OR2DL, OR2DN };

inline constexpr std::size_t kMeasureCount = 10;

struct MeasureInfo {
    Measure Id;
    std::string_view Name;      // metafor's: "SMD", "SMCC", ...
    bool OnDScale;              // yi is a standardized mean difference
    std::string_view Holds;     // what yi is, in a few words
    std::string_view Reference; // the method's source
};

// Every measure, in the order of the enum.
//
//   MeasureTable()[static_cast<std::size_t>(Measure::SMCR)].Name == "SMCR"
[[nodiscard]] const std::array<MeasureInfo, kMeasureCount> &MeasureTable() noexcept;

// The measure of a name, exactly as metafor spells it; nullopt otherwise.
//
//   MeasureByName("OR2DL") == Measure::OR2DL
[[nodiscard]] std::optional<Measure> MeasureByName(std::string_view name) noexcept;

// The estimates a row's design has, indexed by Measure; the others are not Present.
using DesignEstimates = std::array<MetaEstimate, kMeasureCount>;

// What each design's outcome has (nothing for one refused).
//
//   EstimatesOf(FromTwoByTwo(10, 20, 15, 20))[static_cast<std::size_t>(Measure::RR)].Present
[[nodiscard]] DesignEstimates EstimatesOf(const PairedOutcome &outcome) noexcept;
[[nodiscard]] DesignEstimates EstimatesOf(const StandardizersOutcome &outcome) noexcept;
[[nodiscard]] DesignEstimates EstimatesOf(const PointBiserialOutcome &outcome) noexcept;
[[nodiscard]] DesignEstimates EstimatesOf(const TwoByTwoOutcome &outcome) noexcept;

// The measure a row's yi and vi hold when `requested` is asked for: the
// requested one where the design has it; otherwise, for a measure on the d
// scale, the design's first d-scale estimate in the order SMD, SMDH, SMD1,
// SMCR, SMCC, OR2DL, OR2DN (so a mixed table stays on one scale: a paired
// row gives its raw-score SMCR where it has r, a table its logit d); a ratio
// or a difference of risks has no stand-in. nullopt when nothing fits.
//
//   ChooseMeasure(Measure::SMD, pairedWithR) == Measure::SMCR
[[nodiscard]] std::optional<Measure> ChooseMeasure(Measure requested, const DesignEstimates &available) noexcept;

} // namespace talvern::stats
