#include "stats/bias_correction.h"

#include "stats/checked_int.h"
#include "stats/quiet_policy.h"

#include <boost/math/special_functions/gamma.hpp>

#include <array>
#include <cmath>
#include <limits>

namespace talvern::stats {
namespace {

// Exact factors for df = 2..50 (Hedges and Olkin, 1985, p. 80), as published
// to four decimals; they are deliberately not recomputed.
constexpr std::int64_t kFirstTabledDf = 2;
constexpr std::int64_t kLastTabledDf = 50;
constexpr std::array<double, kLastTabledDf - kFirstTabledDf + 1> kFactors = {
    0.5642, 0.7236, 0.7979, 0.8408, 0.8686, 0.8882, 0.9027, 0.9139, 0.9228, // df  2..10
    0.9300, 0.9359, 0.9410, 0.9453, 0.9490, 0.9523, 0.9551, 0.9577, 0.9599, // df 11..19
    0.9619, 0.9638, 0.9655, 0.9670, 0.9684, 0.9697, 0.9708, 0.9719, 0.9729, // df 20..28
    0.9739, 0.9748, 0.9756, 0.9764, 0.9771, 0.9778, 0.9784, 0.9790, 0.9796, // df 29..37
    0.9801, 0.9806, 0.9811, 0.9816, 0.9820, 0.9824, 0.9828, 0.9832, 0.9836, // df 38..46
    0.9839, 0.9843, 0.9846, 0.9849,                                         // df 47..50
};

// Converts an integer expression to double, falling back to floating-point
// arithmetic for the rare operands whose exact value leaves the 64-bit range.
double AsDouble(bool fits, std::int64_t exact, double approx) noexcept {
    return fits ? static_cast<double>(exact) : approx;
}

} // namespace

double BiasCorrectionFactor(std::int64_t df) noexcept {
    if (df > kLastTabledDf) {
        std::int64_t fourDf = 0;
        std::int64_t denominator = 0;
        const bool fits = detail::CheckedMul(4, df, fourDf) && detail::CheckedSub(fourDf, 1, denominator);
        const double divisor = AsDouble(fits, denominator, 4.0 * static_cast<double>(df) - 1.0);
        return 1.0 - 3.0 / divisor;
    }
    if (df < kFirstTabledDf) return std::numeric_limits<double>::quiet_NaN();
    return kFactors[static_cast<std::size_t>(df - kFirstTabledDf)];
}

double ExactBiasCorrection(double df) noexcept {
    if (!(df > 1.0)) return std::numeric_limits<double>::quiet_NaN();
    // The ratio of gammas directly: through lgamma the difference of two
    // large logarithms would lose digits as df grows.
    const double ratio = boost::math::tgamma_delta_ratio((df - 1.0) / 2.0, 0.5, QuietDoublePolicy());
    return 1.0 / (std::sqrt(df / 2.0) * ratio);
}

double VarianceOfUnbiasedD(double du, std::int64_t n1, std::int64_t n2) noexcept {
    const double d1 = static_cast<double>(n1);
    const double d2 = static_cast<double>(n2);

    // Each integer is formed exactly where it fits; the check must run before
    // its result is read, so the flags are taken first.
    std::int64_t sum = 0;
    std::int64_t product = 0;
    std::int64_t twiceSum = 0;
    const bool sumFits = detail::CheckedAdd(n1, n2, sum);
    const bool productFits = detail::CheckedMul(n1, n2, product);
    const bool twiceSumFits = sumFits && detail::CheckedMul(2, sum, twiceSum);
    const double nSum = AsDouble(sumFits, sum, d1 + d2);
    const double nProduct = AsDouble(productFits, product, d1 * d2);
    const double nTwiceSum = AsDouble(twiceSumFits, twiceSum, 2.0 * (d1 + d2));

    return nSum / nProduct + du * du / nTwiceSum;
}

double StdDevOfUnbiasedD(double du, std::int64_t n1, std::int64_t n2) noexcept {
    return std::sqrt(VarianceOfUnbiasedD(du, n1, n2));
}

} // namespace talvern::stats
