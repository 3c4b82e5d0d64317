/*
 * Builds confidence intervals from a point estimate and its spread, and returns kNoInterval, with
 * NaN bounds, for any input it cannot use. WaldInterval and StudentInterval are the two basic
 * forms: the mean-difference and paired functions derive a standard error and df for
 * StudentInterval, while GlassDeltaCI derives a variance for WaldInterval. RBesdCI and ClesCI
 * carry an interval of d through an increasing function of |d| via ThroughAbsolute, and ExpCI and
 * ScaleCI map both bounds directly.
 */
#include "stats/design_intervals.h"

#include "stats/normal_probability.h"
#include "stats/portable_math/portable_math.h"
#include "stats/quiet_policy.h"
#include "stats/student_t.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvern::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Interval kNoInterval{kNaN, kNaN};

bool IsLevel(double level) noexcept {
    return level > 0.0 && level < 1.0;
}

// An interval of a statistic that is never negative, from the interval of a
// d it is an even, increasing function of in |d|: the lower bound is f(0)
// where d's interval spans 0.
template <class F> Interval ThroughAbsolute(Interval d, F f) noexcept {
    const double atLower = f(std::fabs(d.Lower));
    const double atUpper = f(std::fabs(d.Upper));
    // For d in [-0.4, 1.0], r at the bounds is 0.196 and 0.447; the interval spans 0, so it
    // becomes [0, 0.447] rather than [0.196, 0.447].
    if (d.Lower <= 0.0 && d.Upper >= 0.0) return {f(0.0), std::max(atLower, atUpper)};
    // When d's interval lies wholly below 0, taking |d| reverses the order, so min and max restore
    // it, e.g. [-1.0, -0.2] gives r from 0.0995 to 0.447.
    return {std::min(atLower, atUpper), std::max(atLower, atUpper)};
}

} // namespace

double NormalCriticalValue(double level) noexcept {
    if (!IsLevel(level)) return kNaN;
    // Level 0.95 gives the lower-tail probability 0.025, whose quantile ≈ -1.96 is negated to
    // 1.96.
    return -NormalQuantile((1.0 - level) / 2.0);
}

Interval WaldInterval(double estimate, double variance, double level) noexcept {
    if (!std::isfinite(variance) || !(variance >= 0.0)) return kNoInterval;
    // An invalid level makes the critical value NaN and so both bounds NaN, so the level needs no
    // check of its own here; a variance of 0 gives a zero-width interval at the estimate.
    const double half = NormalCriticalValue(level) * std::sqrt(variance);
    return {estimate - half, estimate + half};
}

Interval StudentInterval(double estimate, double se, double df, double level) noexcept {
    if (!IsLevel(level) || !(df > 0.0) || !std::isfinite(se) || !(se >= 0.0)) return kNoInterval;
    const double tail = (1.0 - level) / 2.0;
    // Whole df (groups, pairs): the nearest double, the same everywhere;
    // Welch's df: Boost.Math's quantile in double.
    double quantile = 0.0;
    if (HasExactTQuantile(df)) {
        quantile = StudentUpperQuantile(df, tail);
    } else {
        const boost::math::students_t_distribution<double, QuietDoublePolicy> t(df);
        quantile = boost::math::quantile(boost::math::complement(t, tail));
    }
    const double half = quantile * se;
    return {estimate - half, estimate + half};
}

MeanDifferenceIntervals MeanDifferenceCIs(GroupSummary control, GroupSummary experimental, double level) noexcept {
    MeanDifferenceIntervals out{kNoInterval, kNoInterval, kNaN};
    if (control.N < 2 || experimental.N < 2 || !(control.SD > 0.0) || !(experimental.SD > 0.0)) return out;
    const double n1 = static_cast<double>(control.N);
    const double n2 = static_cast<double>(experimental.N);
    const double diff = experimental.Mean - control.Mean;
    const double df = n1 + n2 - 2.0;
    const double pooled =
        std::sqrt(((n1 - 1.0) * control.SD * control.SD + (n2 - 1.0) * experimental.SD * experimental.SD) / df);
    out.Student = StudentInterval(diff, pooled * std::sqrt(1.0 / n1 + 1.0 / n2), df, level);
    const double v1 = control.SD * control.SD / n1;
    const double v2 = experimental.SD * experimental.SD / n2;
    // Both SDs are > 0 and both sizes at least 2, so the denominator is positive. With equal SDs
    // and sizes, e.g. 2 and 20, v1 = v2 = 0.2 and the df is 0.16 / (0.08 / 19) = 38, the Student
    // df.
    out.WelchDf = (v1 + v2) * (v1 + v2) / (v1 * v1 / (n1 - 1.0) + v2 * v2 / (n2 - 1.0));
    out.Welch = StudentInterval(diff, std::sqrt(v1 + v2), out.WelchDf, level);
    return out;
}

Interval PairedMeanDifferenceCI(double meanDiff, double sdDiff, std::int64_t n, double level) noexcept {
    // n below 2 would leave df <= 0; a negative or NaN sdDiff is refused by StudentInterval's se
    // check.
    if (n < 2) return kNoInterval;
    const double pairs = static_cast<double>(n);
    return StudentInterval(meanDiff, sdDiff / std::sqrt(pairs), pairs - 1.0, level);
}

Interval GlassDeltaCI(double delta, std::int64_t nControl, std::int64_t nExperimental, double level) noexcept {
    if (nControl < 1 || nExperimental < 1) return kNoInterval;
    const double nc = static_cast<double>(nControl);
    const double ne = static_cast<double>(nExperimental);
    // For delta 0.5 with sizes 20 and 20, the variance is 0.05 + 0.05 + 0.25 / 40 = 0.10625.
    return WaldInterval(delta, 1.0 / nc + 1.0 / ne + delta * delta / (2.0 * nc), level);
}

Interval RBesdCI(Interval d) noexcept {
    return ThroughAbsolute(d, [](double x) { return x / std::sqrt(x * x + 4.0); });
}

Interval ClesCI(Interval d) noexcept {
    const boost::math::normal_distribution<double, QuietDoublePolicy> normal;
    // The normal is captured by reference and used only while ThroughAbsolute runs.
    return ThroughAbsolute(d, [&normal](double x) { return boost::math::cdf(normal, x / std::sqrt(2.0)); });
}

Interval ExpCI(Interval logInterval) noexcept {
    return {portable::Exp(logInterval.Lower), portable::Exp(logInterval.Upper)};
}

Interval ScaleCI(Interval interval, double factor) noexcept {
    return {interval.Lower * factor, interval.Upper * factor};
}

} // namespace talvern::stats
