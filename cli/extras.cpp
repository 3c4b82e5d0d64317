#include "cli/extras.h"

#include "stats/quiet_policy.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace talvern::cli {
namespace {

using QuietPolicy = stats::QuietDoublePolicy;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double NormalQuantile(double p) noexcept {
    return boost::math::quantile(boost::math::normal_distribution<double, QuietPolicy>(), p);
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
