#include "stats/standardizers.h"
#include "stats/bias_correction.h"

#include <cmath>

namespace talvern::stats {
namespace {

constexpr std::string_view kM1Message = "Mean of Control Group Must Be a Finite Number.";
constexpr std::string_view kSD1Message = "Standard Deviation of Control Group Must Be Finite and > 0.";
constexpr std::string_view kN1Message = "Number of Subjects in Control Group Must Be at Least 2.";
constexpr std::string_view kM2Message = "Mean of Experimental Group Must Be a Finite Number.";
constexpr std::string_view kSD2Message = "Standard Deviation of Experimental Group Must Be Finite and > 0.";
constexpr std::string_view kN2Message = "Number of Subjects in Experimental Group Must Be at Least 2.";
constexpr std::string_view kOutOfRangeMessage = "Entries Must Be Within a Double's Range After Conversion.";

StandardizersOutcome Refuse(DesignItem item, std::string_view message) noexcept {
    StandardizersOutcome refused;
    refused.Item = item;
    refused.Message = message;
    return refused;
}

bool IsSD(double sd) noexcept {
    return std::isfinite(sd) && sd > 0.0;
}

} // namespace

StandardizersOutcome StandardizersFromGroups(GroupSummary control, GroupSummary experimental) noexcept {
    const GroupSummary &c = control;
    const GroupSummary &e = experimental;
    if (!std::isfinite(c.Mean)) return Refuse(DesignItem::M1, kM1Message);
    if (!IsSD(c.SD)) return Refuse(DesignItem::SD1, kSD1Message);
    if (c.N < 2) return Refuse(DesignItem::N1, kN1Message);
    if (!std::isfinite(e.Mean)) return Refuse(DesignItem::M2, kM2Message);
    if (!IsSD(e.SD)) return Refuse(DesignItem::SD2, kSD2Message);
    if (e.N < 2) return Refuse(DesignItem::N2, kN2Message);

    StandardizersOutcome o;
    const double n1 = static_cast<double>(c.N);
    const double n2 = static_cast<double>(e.N);
    const double diff = e.Mean - c.Mean;
    const double v1 = c.SD * c.SD;
    const double v2 = e.SD * e.SD;
    const double average = (v1 + v2) / 2.0;

    const double df = n1 + n2 - 2.0;
    const double j = ExactBiasCorrection(df);
    o.CohenD = diff / std::sqrt(((n1 - 1.0) * v1 + (n2 - 1.0) * v2) / df);
    const double yiPooled = j * o.CohenD;
    o.Smd = {true, yiPooled, 1.0 / n1 + 1.0 / n2 + yiPooled * yiPooled / (2.0 * (n1 + n2))};

    o.BonettD = diff / std::sqrt(average);
    const double yi = j * o.BonettD;
    const double spread = yi * yi * (v1 * v1 / (n1 - 1.0) + v2 * v2 / (n2 - 1.0)) / (2.0 * (v1 + v2) * (v1 + v2)) +
                          (v1 / (n1 - 1.0) + v2 / (n2 - 1.0)) / average;
    o.Smdh = {true, yi, j * j * spread};

    o.GlassDelta = diff / c.SD;
    if (c.N > 2) {
        const double yiGlass = ExactBiasCorrection(n1 - 1.0) * o.GlassDelta;
        o.Smd1 = {true, yiGlass, 1.0 / n1 + 1.0 / n2 + yiGlass * yiGlass / (2.0 * n1)};
    } else {
        o.Notes.Add(DesignNote::OneControlDf);
    }

    for (const double value :
         {o.CohenD, o.Smd.Yi, o.Smd.Vi, o.BonettD, o.Smdh.Yi, o.Smdh.Vi, o.GlassDelta, o.Smd1.Yi, o.Smd1.Vi}) {
        if (!std::isfinite(value)) return Refuse(DesignItem::SD1, kOutOfRangeMessage);
    }
    o.Computed = true;
    return o;
}

} // namespace talvern::stats
