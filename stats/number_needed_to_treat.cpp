/*
 * Turns a standardized mean difference d into a signed number needed to treat, by Kraemer and
 * Kupfer's form or by Furukawa's with a control event rate, and turns an interval of d into one of
 * NNTs and into text. The interval functions put the NNT of d's upper limit first, since a larger
 * d gives the smaller positive NNT. NntIntervalText labels each end NNTB or NNTH by its sign.
 */
#include "stats/number_needed_to_treat.h"

#include "stats/normal_probability.h"

#include <cmath>
#include <limits>

namespace talvern::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 1 / difference, infinite (with d's sign) where the difference is 0.
double Reciprocal(double difference, double d) noexcept {
    if (difference == 0.0) return std::copysign(kInf, d);
    return 1.0 / difference;
}

std::string Limit(double nnt, std::string (*number)(double)) {
    return std::string(nnt > 0.0 ? "NNTB " : "NNTH ") + number(std::fabs(nnt));
}

} // namespace

double NntKraemerKupfer(double d) noexcept {
    if (!std::isfinite(d)) return kNaN;
    // 2 Phi(x) - 1 = erf(x / sqrt 2) = 1 - erfc(x / sqrt 2), sign-symmetric.
    const double x = std::fabs(d) / 2.0;
    // The difference is built from |d|, so it is never negative; e.g. d = 0.5 gives erf(0.25) ≈
    // 0.2763 and NNT ≈ 3.619.
    const double difference = 1.0 - portable::Erfc(x);
    // copysign puts d's sign back, so d = -0.5 gives about -3.619, read as NNTH 3.62.
    return std::copysign(Reciprocal(difference, d), d);
}

double NntFurukawa(double d, double cer) noexcept {
    if (!std::isfinite(d) || !(cer > 0.0 && cer < 1.0)) return kNaN;
    // Phi(d + Phi^-1(CER)) is the experimental event rate; e.g. d = 0.5, CER = 0.2: Phi(0.5 -
    // 0.8416) ≈ 0.3663, minus 0.2 is 0.1663, NNT ≈ 6.013.
    return Reciprocal(NormalCdf(d + NormalQuantile(cer)) - cer, d);
}

NntInterval NntKraemerKupferInterval(double lower, double upper) noexcept {
    return {NntKraemerKupfer(upper), NntKraemerKupfer(lower)};
}

NntInterval NntFurukawaInterval(double lower, double upper, double cer) noexcept {
    return {NntFurukawa(upper, cer), NntFurukawa(lower, cer)};
}

std::string NntIntervalText(NntInterval interval, std::string (*number)(double)) {
    if (std::isnan(interval.AtUpper) || std::isnan(interval.AtLower)) return {};
    if (interval.ThroughInfinity())
        return Limit(interval.AtUpper, number) + " to \u221e to " + Limit(interval.AtLower, number);
    // On one side of 0 the nearer limit comes first.
    const bool upperFirst = std::fabs(interval.AtUpper) <= std::fabs(interval.AtLower);
    const double first = upperFirst ? interval.AtUpper : interval.AtLower;
    const double second = upperFirst ? interval.AtLower : interval.AtUpper;
    return Limit(first, number) + " to " + Limit(second, number);
}

} // namespace talvern::stats
