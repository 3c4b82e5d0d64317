#include "stats/normal_overlap.h"

#include "stats/normal_probability.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace talvern::stats {
namespace {

// The probability a curve gives to [low, high].
double Mass(NormalCurve curve, double low, double high) noexcept {
    return NormalCdf((high - curve.Mean) / curve.SD) - NormalCdf((low - curve.Mean) / curve.SD);
}

// The integral of the smaller density. The densities cross where their
// logs are equal: a x^2 + b x + c = 0. The narrower curve lies below the
// wider one outside the crossings and above it between them, so the smaller
// density is the narrower curve's outside and the wider curve's inside.
double SharedArea(NormalCurve narrow, NormalCurve wide) noexcept {
    if (narrow.SD > wide.SD) std::swap(narrow, wide);
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (narrow.SD == wide.SD) {
        // One crossing, halfway between the means (none when they are equal).
        if (narrow.Mean == wide.Mean) return 1.0;
        const double middle = 0.5 * (narrow.Mean + wide.Mean);
        const NormalCurve &left = narrow.Mean < wide.Mean ? narrow : wide;
        const NormalCurve &right = narrow.Mean < wide.Mean ? wide : narrow;
        return Mass(right, -kInfinity, middle) + Mass(left, middle, kInfinity);
    }
    const double vn = narrow.SD * narrow.SD;
    const double vw = wide.SD * wide.SD;
    const double a = 1.0 / vw - 1.0 / vn;
    const double b = 2.0 * (narrow.Mean / vn - wide.Mean / vw);
    const double c =
        wide.Mean * wide.Mean / vw - narrow.Mean * narrow.Mean / vn + 2.0 * portable::Log(wide.SD / narrow.SD);
    // a < 0, and the narrower density is above the wider one at its own mean:
    // two crossings, found by the stable pair of a quadratic's roots.
    const double q = -0.5 * (b + std::copysign(std::sqrt(b * b - 4.0 * a * c), b));
    double low = q / a;
    double high = c / q;
    if (low > high) std::swap(low, high);
    const double shared = Mass(narrow, -kInfinity, low) + Mass(wide, low, high) + Mass(narrow, high, kInfinity);
    return std::clamp(shared, 0.0, 1.0);
}

} // namespace

CurvesOverlap DrawnCurvesOverlap(NormalCurve control, NormalCurve experimental) noexcept {
    const auto usable = [](NormalCurve c) { return std::isfinite(c.Mean) && std::isfinite(c.SD) && c.SD > 0.0; };
    if (!usable(control) || !usable(experimental)) {
        constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
        return {kNaN, kNaN, kNaN};
    }
    CurvesOverlap out;
    out.U3 = NormalCdf((experimental.Mean - control.Mean) / experimental.SD);
    out.Cles = NormalCdf(std::fabs(experimental.Mean - control.Mean) /
                         std::sqrt(control.SD * control.SD + experimental.SD * experimental.SD));
    out.Overlap = SharedArea(control, experimental);
    return out;
}

} // namespace talvern::stats
