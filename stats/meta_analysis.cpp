/*
 * Computes the extras for a Complete outcome: both bias correction factors, the unbiased d with
 * its variance and SE, U3, the overlap, an interval for d, and optional NNT figures. The
 * constructor fixes the normal quantile z_ once from the confidence level, and Compute reuses it
 * for each row. Compute tries the noncentral t interval when asked and falls back to the normal
 * interval when that gives no finite lower bound. AddNnt runs last because it reads CohenDCI and
 * MethodUsed.
 */
#include "stats/meta_analysis.h"

#include "stats/bias_correction.h"
#include "stats/normal_probability.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace talvern::stats {

ExtrasCalculator::ExtrasCalculator(ExtrasOptions options) noexcept
    : options_(options), z_(NormalQuantile(1.0 - (1.0 - options.Level) / 2.0)) {}

void ExtrasCalculator::AddNnt(Extras &x, double d) const noexcept {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Without an interval method, the NNT bounds are NaN rather than read from CohenDCI, which no
    // interval branch filled.
    const bool interval = x.MethodUsed != CiMethod::None;
    x.NntKk = NntKraemerKupfer(d);
    x.NntKkCI = interval ? NntKraemerKupferInterval(x.CohenDCI.Lower, x.CohenDCI.Upper) : NntInterval{kNaN, kNaN};
    const double cer = options_.Cer.value_or(kNaN);
    x.NntFurukawa = NntFurukawa(d, cer);
    x.NntFurukawaCI = interval ? NntFurukawaInterval(x.CohenDCI.Lower, x.CohenDCI.Upper, cer) : NntInterval{kNaN, kNaN};
}

Extras ExtrasCalculator::Compute(const EffectSizes &sizes, std::int64_t n1, std::int64_t n2) const noexcept {
    // A Complete outcome guarantees that n1 + n2 and n1 n2 fit.
    const double sum = static_cast<double>(n1 + n2);
    const double product = static_cast<double>(n1 * n2);
    const double df = static_cast<double>(n1 + n2 - 2);
    const double d = sizes.CohenD;

    Extras x;
    x.BiasCorrectionTable = BiasCorrectionFactor(n1 + n2 - 2);
    x.BiasCorrectionExact = ExactBiasCorrection(df);
    const double factor = options_.Factor == Correction::Table ? x.BiasCorrectionTable : x.BiasCorrectionExact;
    // With the table factor this is the library's unbiased d, bit for bit.
    x.UnbiasedD = options_.Factor == Correction::Table ? sizes.UnbiasedD : d * factor;
    x.UnbiasedDVar = VarianceOfUnbiasedD(x.UnbiasedD, n1, n2);
    x.UnbiasedDSE = std::sqrt(x.UnbiasedDVar);
    x.CohenU3 = NormalCdf(d);
    x.Overlap = 2.0 * NormalCdf(-std::fabs(d) / 2.0);

    x.MethodUsed = options_.Method;
    if (options_.Method == CiMethod::NoncentralT) {
        const double scale = std::sqrt(product / sum); // t = d * scale
        const Interval ncp = NoncentralityInterval(d * scale, df, options_.Level);
        // A non-finite lower bound switches MethodUsed to Normal, so the block below fills both
        // intervals instead.
        if (std::isfinite(ncp.Lower)) {
            x.CohenDCI = {ncp.Lower / scale, ncp.Upper / scale};
            x.UnbiasedDCI = {x.CohenDCI.Lower * factor, x.CohenDCI.Upper * factor};
        } else {
            x.MethodUsed = CiMethod::Normal;
        }
    }
    if (x.MethodUsed == CiMethod::Normal) {
        const double seD = std::sqrt(VarianceOfUnbiasedD(d, n1, n2));
        x.CohenDCI = {d - z_ * seD, d + z_ * seD};
        x.UnbiasedDCI = {x.UnbiasedD - z_ * x.UnbiasedDSE, x.UnbiasedD + z_ * x.UnbiasedDSE};
    }
    // NNT figures are computed only when asked for or when a control event rate is given.
    if (options_.Nnt || options_.Cer) AddNnt(x, d);
    return x;
}

} // namespace talvern::stats
