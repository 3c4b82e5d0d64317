#include "cli/extras.h"

#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace talvern::cli {
namespace {

namespace bmp = boost::math::policies;

// Errors come back as NaN or infinity instead of exceptions, so each row can
// fall back on its own; doubles stay doubles, which keeps the cost per row down.
using QuietPolicy = bmp::policy<bmp::domain_error<bmp::ignore_error>, bmp::pole_error<bmp::ignore_error>,
                                bmp::overflow_error<bmp::ignore_error>, bmp::underflow_error<bmp::ignore_error>,
                                bmp::evaluation_error<bmp::ignore_error>, bmp::rounding_error<bmp::ignore_error>,
                                bmp::indeterminate_result_error<bmp::ignore_error>, bmp::promote_double<false>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Beyond these the noncentral t series get slow (tens of microseconds per
// evaluation and more) while the normal approximation is already accurate to
// far more digits than any input carries.
constexpr double kMaxTForNoncentralT = 1000.0;
constexpr double kMaxDfForNoncentralT = 1e12;

double NoncentralTCdf(double t, double df, double ncp) noexcept {
    return boost::math::cdf(boost::math::non_central_t_distribution<double, QuietPolicy>(df, ncp), t);
}

double NormalQuantile(double p) noexcept {
    return boost::math::quantile(boost::math::normal_distribution<double, QuietPolicy>(), p);
}

// The noncentrality at which P(T <= t) = p. The cdf falls as the
// noncentrality grows; the search starts from the normal approximation of T.
double SolveNoncentrality(double t, double df, double p) noexcept {
    const auto excess = [&](double ncp) { return NoncentralTCdf(t, df, ncp) - p; };
    const double spread = std::sqrt(1.0 + t * t / (2.0 * df));
    const double guess = t + NormalQuantile(1.0 - p) * spread;

    double step = 0.25 * spread;
    double lo = guess - step;
    double hi = guess + step;
    double fLo = excess(lo);
    double fHi = excess(hi);
    for (int i = 0; i < 60 && !(fLo >= 0.0 && fHi <= 0.0); ++i) {
        if (!std::isfinite(fLo) || !std::isfinite(fHi)) return kNaN;
        step *= 2.0;
        if (fLo < 0.0) {
            lo -= step;
            fLo = excess(lo);
        }
        if (fHi > 0.0) {
            hi += step;
            fHi = excess(hi);
        }
    }
    if (!(fLo >= 0.0 && fHi <= 0.0)) return kNaN;
    if (fLo == 0.0) return lo;
    if (fHi == 0.0) return hi;

    // Absolute precision near zero, relative above one: far below the 1e-6
    // that agreement with other implementations is held to.
    const auto closeEnough = [](double a, double b) {
        return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::min(std::fabs(a), std::fabs(b)));
    };
    std::uintmax_t iterations = 100;
    const std::pair<double, double> root =
        boost::math::tools::toms748_solve(excess, lo, hi, fLo, fHi, closeEnough, iterations, QuietPolicy());
    if (iterations >= 100) return kNaN;
    return 0.5 * (root.first + root.second);
}

} // namespace

std::string_view CorrectionName(Correction correction) noexcept {
    return correction == Correction::Table ? "table" : "exact";
}

std::string_view MethodName(CiMethod method) noexcept {
    switch (method) {
    case CiMethod::NoncentralT: return "noncentral-t";
    case CiMethod::Normal: return "normal";
    case CiMethod::None: return "none";
    }
    return {};
}

double ExactBiasCorrection(double df) noexcept {
    if (!(df > 1.0)) return kNaN;
    // The ratio of gammas directly: through lgamma the difference of two
    // large logarithms would lose digits as df grows.
    const double ratio = boost::math::tgamma_delta_ratio((df - 1.0) / 2.0, 0.5, QuietPolicy());
    return 1.0 / (std::sqrt(df / 2.0) * ratio);
}

Interval NoncentralityInterval(double t, double df, double level) noexcept {
    if (!(std::fabs(t) <= kMaxTForNoncentralT) || !(df >= 1.0 && df <= kMaxDfForNoncentralT)) return {kNaN, kNaN};
    const double alpha = 1.0 - level;
    const Interval interval{SolveNoncentrality(t, df, 1.0 - alpha / 2.0), SolveNoncentrality(t, df, alpha / 2.0)};
    if (!std::isfinite(interval.Lower) || !std::isfinite(interval.Upper) || interval.Lower > interval.Upper) {
        return {kNaN, kNaN};
    }
    return interval;
}

double NormalCdf(double x) noexcept {
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

ExtrasCalculator::ExtrasCalculator(ExtrasOptions options) noexcept
    : options_(options), z_(NormalQuantile(1.0 - (1.0 - options.Level) / 2.0)) {}

Extras ExtrasCalculator::Compute(const stats::EffectSizes &sizes, std::int64_t n1, std::int64_t n2) const noexcept {
    // A Complete outcome guarantees that n1 + n2, 2 (n1 + n2) and n1 n2 fit.
    const double sum = static_cast<double>(n1 + n2);
    const double product = static_cast<double>(n1 * n2);
    const double twiceSum = static_cast<double>(2 * (n1 + n2));
    const double df = static_cast<double>(n1 + n2 - 2);
    const double d = sizes.CohenD;

    Extras x;
    x.BiasCorrectionTable = stats::BiasCorrectionFactor(n1 + n2 - 2);
    x.BiasCorrectionExact = ExactBiasCorrection(df);
    const double factor = options_.Factor == Correction::Table ? x.BiasCorrectionTable : x.BiasCorrectionExact;
    // With the table factor this is the library's unbiased d, bit for bit.
    x.UnbiasedD = options_.Factor == Correction::Table ? sizes.UnbiasedD : d * factor;
    // The same expression as the library's SD of the unbiased d, unsquared.
    x.UnbiasedDVar = sum / product + x.UnbiasedD * x.UnbiasedD / twiceSum;
    x.UnbiasedDSE = std::sqrt(x.UnbiasedDVar);
    x.CohenU3 = NormalCdf(d);
    x.Overlap = 2.0 * NormalCdf(-std::fabs(d) / 2.0);

    x.MethodUsed = options_.Method;
    if (options_.Method == CiMethod::NoncentralT) {
        const double scale = std::sqrt(product / sum); // t = d * scale
        const Interval ncp = NoncentralityInterval(d * scale, df, options_.Level);
        if (std::isfinite(ncp.Lower)) {
            x.CohenDCI = {ncp.Lower / scale, ncp.Upper / scale};
            x.UnbiasedDCI = {x.CohenDCI.Lower * factor, x.CohenDCI.Upper * factor};
        } else {
            x.MethodUsed = CiMethod::Normal;
        }
    }
    if (x.MethodUsed == CiMethod::Normal) {
        const double seD = std::sqrt(sum / product + d * d / twiceSum);
        x.CohenDCI = {d - z_ * seD, d + z_ * seD};
        x.UnbiasedDCI = {x.UnbiasedD - z_ * x.UnbiasedDSE, x.UnbiasedD + z_ * x.UnbiasedDSE};
    }
    return x;
}

} // namespace talvern::cli
