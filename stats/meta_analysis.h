#pragma once

// Statistics beyond the window's eight, for meta-analysis: the variance and
// standard error of the unbiased d, confidence intervals for Cohen's d and the
// unbiased d, the exact bias-correction factor beside the table's, Cohen's U3
// and the overlap.

#include "stats/effect_sizes.h"
#include "stats/noncentral_t.h"
#include "stats/number_needed_to_treat.h"

#include <cstdint>
#include <optional>

namespace talvern::stats {

enum class CiMethod {
    NoncentralT, // invert the noncentral t distribution of d * sqrt(n1 n2 / (n1 + n2))
    Normal,      // estimate plus or minus z times its large-sample standard error
    None,        // no intervals
};

// Which factor turns Cohen's d into the unbiased d of the extras, yi and vi
// (the eight statistics always use the table, as the window does).
enum class Correction {
    Table, // the library's: published four-decimal factors for df <= 50
    Exact, // ExactBiasCorrection, as meta-analysis packages use
};

struct ExtrasOptions {
    CiMethod Method = CiMethod::NoncentralT;
    double Level = 0.95; // strictly between 0 and 1
    // Meta-analysis packages' by default; talvern-cli's --window-rules takes
    // the table unless --correction says otherwise.
    Correction Factor = Correction::Exact;
    // The numbers needed to treat of Cohen's d and its interval
    // (stats/number_needed_to_treat.h): Kraemer & Kupfer's when asked for,
    // Furukawa's too when a control event rate (0 < Cer < 1) is given.
    bool Nnt = false;
    std::optional<double> Cer;
};

struct Extras {
    double BiasCorrectionTable = 0.0;
    double BiasCorrectionExact = 0.0;
    double UnbiasedD = 0.0;    // Cohen's d times the chosen factor
    double UnbiasedDVar = 0.0; // VarianceOfUnbiasedD
    double UnbiasedDSE = 0.0;
    Interval CohenDCI;
    Interval UnbiasedDCI;
    // The method the intervals came from: the noncentral t falls back to the
    // normal approximation only where NoncentralityInterval gives none (|t|
    // beyond 1e300, or a level so close to 1 that alpha / 2 < 1e-15).
    CiMethod MethodUsed = CiMethod::None;
    double CohenU3 = 0.0; // Phi(d): share of the experimental group above the control mean
    double Overlap = 0.0; // 2 Phi(-|d| / 2): overlapping share of the two normal curves
    // When the options ask for them (NaN otherwise).
    double NntKk = 0.0;
    NntInterval NntKkCI;
    double NntFurukawa = 0.0;
    NntInterval NntFurukawaCI;
};

// The extras of Complete outcomes under one set of options (the normal
// quantile of the level is computed once).
class ExtrasCalculator {
public:
    explicit ExtrasCalculator(ExtrasOptions options) noexcept;

    [[nodiscard]] const ExtrasOptions &Options() const noexcept { return options_; }

    // For a Complete outcome of groups of n1 and n2 subjects.
    //
    //   ExtrasCalculator({}).Compute(CalculateEffectSizes({100, 15, 20}, {85, 15, 20}).Sizes, 20, 20).CohenU3
    //       ~= 0.158655
    [[nodiscard]] Extras Compute(const EffectSizes &sizes, std::int64_t n1, std::int64_t n2) const noexcept;

private:
    void AddNnt(Extras &x, double d) const noexcept;

    ExtrasOptions options_;
    double z_ = 0.0; // the normal quantile for the level
};

} // namespace talvern::stats
