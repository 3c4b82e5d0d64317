/*
 * Describes the ten meta-analytic measures and turns each design's outcome into a DesignEstimates
 * array indexed by Measure. MeasureTable is a static constexpr table in enum order, so a Measure
 * cast to size_t indexes both it and the estimates array; MeasureByName searches it by exact name.
 * Each EstimatesOf overload fills only the slots its design yields and leaves every slot not
 * Present when the outcome was not Computed. ChooseMeasure then picks which slot a row reports.
 */
#include "stats/measures.h"

namespace talvern::stats {
namespace {

// Copies the estimate into the slot at the measure's enum position; an estimate whose Present is
// false leaves that slot marked absent.
void Set(DesignEstimates &estimates, Measure m, const MetaEstimate &estimate) noexcept {
    estimates[static_cast<std::size_t>(m)] = estimate;
}

} // namespace

const std::array<MeasureInfo, kMeasureCount> &MeasureTable() noexcept {
    // Rows must stay in enum order, because ChooseMeasure reads OnDScale by indexing this table
    // with the requested Measure's value.
    static constexpr std::array<MeasureInfo, kMeasureCount> kTable = {{
        {Measure::SMD, "SMD", true, "Hedges's g: d with the pooled SD, bias-corrected", "Hedges (1981)"},
        {Measure::SMDH, "SMDH", true, "d with the average of the two variances, bias-corrected", "Bonett (2008)"},
        {Measure::SMD1, "SMD1", true, "Glass's delta: d with the control SD, bias-corrected",
         "Glass (1976); Hedges (1981)"},
        {Measure::SMCC, "SMCC", true, "paired d_z: d with the SD of the differences, bias-corrected",
         "Gibbons et al. (1993)"},
        {Measure::SMCR, "SMCR", true, "paired d with the first measurement's SD, bias-corrected", "Becker (1988)"},
        {Measure::OR, "OR", false, "log odds ratio", "Woolf (1955)"},
        {Measure::RR, "RR", false, "log risk ratio", "Katz et al. (1978)"},
        {Measure::RD, "RD", false, "risk difference", "Fleiss (1981)"},
        {Measure::OR2DL, "OR2DL", true, "d from the log odds ratio, logit method (sqrt(3) / pi)",
         "Hasselblad & Hedges (1995)"},
        {Measure::OR2DN, "OR2DN", true, "d from the log odds ratio, normal method (1 / 1.65)",
         "Cox (1970); Sanchez-Meca et al. (2003)"},
    }};
    return kTable;
}

std::optional<Measure> MeasureByName(std::string_view name) noexcept {
    for (const MeasureInfo &info : MeasureTable()) {
        if (info.Name == name) return info.Id;
    }
    return std::nullopt;
}

std::optional<Measure> ChooseMeasure(Measure requested, const DesignEstimates &available) noexcept {
    const auto has = [&](Measure m) { return available[static_cast<std::size_t>(m)].Present; };
    if (has(requested)) return requested;
    // A request for OR, RR or RD that the design lacks gets no substitute, since only d-scale
    // measures stand in for one another; RR asked of a paired row gives nullopt.
    if (!MeasureTable()[static_cast<std::size_t>(requested)].OnDScale) return std::nullopt;
    // SMCR comes before SMCC, so a paired row with both reports SMCR; the requested measure is
    // already known absent, so meeting it here again does no harm.
    for (const Measure m :
         {Measure::SMD, Measure::SMDH, Measure::SMD1, Measure::SMCR, Measure::SMCC, Measure::OR2DL, Measure::OR2DN}) {
        if (has(m)) return m;
    }
    return std::nullopt;
}

} // namespace talvern::stats

namespace talvern::stats {

DesignEstimates EstimatesOf(const PairedOutcome &outcome) noexcept {
    DesignEstimates e{};
    if (!outcome.Computed) return e;
    Set(e, Measure::SMCC, outcome.Smcc);
    Set(e, Measure::SMCR, outcome.Smcr);
    return e;
}

DesignEstimates EstimatesOf(const StandardizersOutcome &outcome) noexcept {
    DesignEstimates e{};
    if (!outcome.Computed) return e;
    Set(e, Measure::SMD, outcome.Smd);
    Set(e, Measure::SMDH, outcome.Smdh);
    Set(e, Measure::SMD1, outcome.Smd1);
    return e;
}

DesignEstimates EstimatesOf(const PointBiserialOutcome &outcome) noexcept {
    DesignEstimates e{};
    if (!outcome.Computed) return e;
    Set(e, Measure::SMD, outcome.Smd);
    return e;
}

DesignEstimates EstimatesOf(const TwoByTwoOutcome &outcome) noexcept {
    DesignEstimates e{};
    if (!outcome.Computed) return e;
    Set(e, Measure::OR, outcome.LogOddsRatio);
    Set(e, Measure::RR, outcome.LogRiskRatio);
    Set(e, Measure::RD, outcome.RiskDifference);
    Set(e, Measure::OR2DL, outcome.Or2dl);
    Set(e, Measure::OR2DN, outcome.Or2dn);
    return e;
}

} // namespace talvern::stats
