/*
 * Converts a point-biserial r, with both group sizes or with only the total, into Cohen's d
 * through the t that r implies. It also gives escalc-style yi and vi and the pivot for d's
 * interval. Both public functions check r and the sizes, then share Convert. When a value leaves a
 * double's range, the refusal blames the larger group, or the total.
 */
#include "stats/point_biserial.h"
#include "stats/bias_correction.h"

#include <cmath>

namespace talvern::stats {
namespace {

constexpr std::string_view kRMessage = "Point-Biserial r Must Be Above -1 and Below 1.";
constexpr std::string_view kN1Message = "Number of Subjects in Control Group Must Be at Least 2.";
constexpr std::string_view kN2Message = "Number of Subjects in Experimental Group Must Be at Least 2.";
constexpr std::string_view kNMessage = "Total Number of Subjects Must Be at Least 4.";
constexpr std::string_view kOutOfRangeMessage = "Entries Must Be Within a Double's Range After Conversion.";

PointBiserialOutcome Refuse(DesignItem item, std::string_view message) noexcept {
    PointBiserialOutcome refused;
    refused.Item = item;
    refused.Message = message;
    return refused;
}

PointBiserialOutcome Convert(double r, double n1, double n2, DesignItem blame) noexcept {
    PointBiserialOutcome o;
    o.N1 = n1;
    o.N2 = n2;
    const double total = n1 + n2;
    o.Df = total - 2.0;
    // (1 - r)(1 + r) is used in place of 1 - r^2 to keep digits near ±1; e.g. r = 0.6, N = 20: t =
    // 0.6 sqrt(18) / 0.8 ≈ 3.182, d = 3.182 sqrt(0.2) ≈ 1.423.
    o.T = r * std::sqrt(o.Df) / std::sqrt((1.0 - r) * (1.0 + r));
    const double factor = std::sqrt(1.0 / n1 + 1.0 / n2);
    o.D = o.T * factor;
    const double yi = ExactBiasCorrection(o.Df) * o.D;
    o.Smd = {true, yi, 1.0 / n1 + 1.0 / n2 + yi * yi / (2.0 * total)};
    o.Pivot = {o.T, o.Df, factor};
    // Every derived value is checked, so an extreme r or size becomes a refusal, not an infinite
    // result.
    for (const double value : {o.T, o.D, yi, o.Smd.Vi}) {
        if (!std::isfinite(value)) return Refuse(blame, kOutOfRangeMessage);
    }
    o.Computed = true;
    return o;
}

bool IsOpenCorrelation(double r) noexcept {
    return r > -1.0 && r < 1.0;
}

} // namespace

PointBiserialOutcome DFromPointBiserial(double r, std::int64_t n1, std::int64_t n2) noexcept {
    if (!IsOpenCorrelation(r)) return Refuse(DesignItem::RPb, kRMessage);
    if (n1 < 2) return Refuse(DesignItem::N1, kN1Message);
    if (n2 < 2) return Refuse(DesignItem::N2, kN2Message);
    return Convert(r, static_cast<double>(n1), static_cast<double>(n2), n1 > n2 ? DesignItem::N1 : DesignItem::N2);
}

PointBiserialOutcome DFromPointBiserialTotal(double r, std::int64_t n) noexcept {
    if (!IsOpenCorrelation(r)) return Refuse(DesignItem::RPb, kRMessage);
    if (n < 4) return Refuse(DesignItem::N, kNMessage);
    // An odd total gives fractional halves, e.g. N = 21 uses 10.5 for each group.
    const double half = static_cast<double>(n) / 2.0;
    PointBiserialOutcome o = Convert(r, half, half, DesignItem::N);
    if (o.Computed) o.Notes.Add(DesignNote::EqualGroupsAssumed);
    return o;
}

} // namespace talvern::stats
