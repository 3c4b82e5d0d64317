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

// J(df) for df = 2..23, correctly rounded (computed once in 60-digit
// arithmetic).
constexpr double kFirstSeriesDf = 24.0;
constexpr std::array<double, 22> kExactFactors = {
    0x1.20dd750429b6dp-1, 0x1.727bdd17583bbp-1, 0x1.9884533d43651p-1, 0x1.ae769c7ea38f8p-1, 0x1.bcbca3214d96cp-1,
    0x1.c6c2881155493p-1, 0x1.ce2f21a042be2p-1, 0x1.d3e768e9c4e3dp-1, 0x1.d8721cc23b35ap-1, 0x1.dc23b134e174bp-1,
    0x1.df33c440af11fp-1, 0x1.e1c87437cbc22p-1, 0x1.e3fcc0d55d9ecp-1, 0x1.e5e4528cde182p-1, 0x1.e78dd08bf357cp-1,
    0x1.e904601149739p-1, 0x1.ea50a1ea656ffp-1, 0x1.eb795ea9cd8fcp-1, 0x1.ec83fe71f7083p-1, 0x1.ed74de0c0d2ddp-1,
    0x1.ee4f8c7ad0981p-1, 0x1.ef16f848f6c73p-1,
};

// J(df) = 1 + sum c_k / df^k, the asymptotic series (its coefficients found
// once in 900-digit arithmetic; each a dyadic rational, so exact in a
// double). Fourteen terms leave a truncation error below 4e-18
// from df = 24 on; summed by Horner's rule in 1 / df, the result is within
// about 0.6 ulp. Additions, multiplications and one division alone: every
// platform gives the same bits.
double ExactBiasCorrectionSeries(double df) noexcept {
    constexpr std::array<double, 14> kCoefficients = {-3.0 / 4,
                                                      -7.0 / 32,
                                                      -9.0 / 128,
                                                      59.0 / 2048,
                                                      483.0 / 8192,
                                                      -2323.0 / 65536,
                                                      -42801.0 / 262144,
                                                      923923.0 / 8388608,
                                                      30055311.0 / 33554432,
                                                      -170042041.0 / 268435456,
                                                      -8639161167.0 / 1073741824,
                                                      99976667055.0 / 17179869184,
                                                      7336972779615.0 / 68719476736,
                                                      -42962450319915.0 / 549755813888};
    const double t = 1.0 / df;
    double sum = 0.0;
    for (auto c = kCoefficients.rbegin(); c != kCoefficients.rend(); ++c)
        sum = (sum + *c) * t;
    return 1.0 + sum;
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
    if (df >= kFirstSeriesDf) return ExactBiasCorrectionSeries(df);
    if (df >= 2.0 && df == std::floor(df)) return kExactFactors[static_cast<std::size_t>(df) - 2];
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
