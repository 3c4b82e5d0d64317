#pragma once

// Conversions from what studies report to what the effect sizes need: a
// group's mean and SD from its standard error, a confidence interval of its
// mean, or its median with quartiles and/or range; and the d-family of a study
// from an independent-samples t, an F(1, df), a two-sided p with a direction,
// or a reported Cohen's d.
//
// Every function is total: it returns either the converted values or the
// entry at fault with a fixed message, never throws and never gives a
// non-finite value. Entries are checked in the order of the parameters and
// the first at fault is named. A group conversion's message names the entry
// but not the group: the caller knows which group (or column) it passed.

#include "stats/effect_sizes.h"

#include <cstdint>
#include <string_view>

namespace talvern::stats {

// The entries a conversion reads.
enum class ConversionItem {
    N,       // the group's number of subjects
    Mean,    // a reported mean
    SE,      // standard error of the mean
    CiLower, // lower limit of a confidence interval of the mean
    CiUpper, // upper limit of that interval
    Level,   // its confidence level, a fraction (0.95)
    Min,     // smallest value
    Q1,      // first quartile
    Median,
    Q3,        // third quartile
    Max,       // largest value
    T,         // independent-samples t, sign = direction
    F,         // F(1, df) of a two-group one-way ANOVA
    P,         // two-sided p of an independent-samples t test
    D,         // a reported Cohen's d, sign = direction
    Direction, // 1: the experimental mean is the higher; -1: the lower
    N1,        // size of the control group
    N2,        // size of the experimental group
};

// A group's mean and SD estimated from what was reported.
struct GroupConversion {
    bool Converted = false;
    GroupSummary Group;                      // Mean, SD and N when Converted; all 0 otherwise
    ConversionItem Item = ConversionItem::N; // meaningful when refused
    std::string_view Message;                // meaningful when refused
};

// A study's d-family from a study-level statistic. Sizes holds Cohen's d,
// r (BESD), the unbiased d (the library's bias correction, as for group
// summaries) and its SD; the pooled SD, mean difference, Glass's delta and
// the common-language effect size need the groups' means and SDs and stay 0.
// The extras of a meta-analysis (variance, intervals, U3, overlap, yi, vi)
// follow from Cohen's d and the two sizes.
struct StudyConversion {
    bool Converted = false;
    double T = 0.0; // the t statistic used; for a reported d, the t it implies
    EffectSizes Sizes;
    ConversionItem Item = ConversionItem::N1; // meaningful when refused
    std::string_view Message;                 // meaningful when refused
};

// ---------------------------------------------------------------------------
// One group's mean and SD. Every size must be at least 2, every value finite.

// SD = SE * sqrt(n) (Cochrane Handbook for Systematic Reviews of
// Interventions, version 6.4, section 6.5.2.2). The mean passes through; SE
// must be > 0.
//
//   GroupFromMeanSE(10, 2, 25).Group.SD == 10
[[nodiscard]] GroupConversion GroupFromMeanSE(double mean, double se, std::int64_t n) noexcept;

// From a confidence interval of the mean at `level` (a fraction strictly
// between 0 and 1): the mean is the interval's midpoint and
// SD = sqrt(n) * (upper - lower) / (2 * t), t the 1 - (1 - level) / 2
// quantile of Student's t with n - 1 df (Cochrane Handbook, version 6.4,
// section 6.5.2.2; for large n it tends to the normal quantile, 1.96 at 95%).
// The upper limit must be above the lower one.
//
//   GroupFromMeanCI(8, 12, 0.95, 2).Group.SD == sqrt(2) * 4 / (2 * 12.706...)
[[nodiscard]] GroupConversion GroupFromMeanCI(double lower, double upper, double level, std::int64_t n) noexcept;

// From the median with the minimum and maximum (scenario S1): the mean by
// Luo et al. (2018), w (min + max) / 2 + (1 - w) median with
// w = 4 / (4 + n^0.75); the SD by Wan et al. (2014), (max - min) / xi(n) with
// xi(n) = 2 Phi^-1((n - 0.375) / (n + 0.25)). Both assume roughly normal
// data. Needs min <= median <= max and max > min.
//
// Luo D, Wan X, Liu J, Tong T (2018). Optimally estimating the sample mean from
// the sample size, median, mid-range, and/or mid-quartile range. Statistical
// Methods in Medical Research 27(6):1785-1805.
// Wan X, Wang W, Liu J, Tong T (2014). Estimating the sample mean and standard
// deviation from the sample size, median, range and/or interquartile range.
// BMC Medical Research Methodology 14:135.
//
//   GroupFromMedianRange(1, 3, 5, 2).Group.SD ~= 3.39296
[[nodiscard]] GroupConversion GroupFromMedianRange(double min, double median, double max, std::int64_t n) noexcept;

// From the median with the first and third quartiles (scenario S2): the mean
// by Luo et al. (2018), w (q1 + q3) / 2 + (1 - w) median with
// w = 0.7 + 0.39 / n; the SD by Wan et al. (2014), (q3 - q1) / eta(n) with
// eta(n) = 2 Phi^-1((0.75 n - 0.125) / (n + 0.25)). Needs q1 <= median <= q3
// and q3 > q1.
//
//   GroupFromMedianIQR(5, 7, 9, 18).Group.SD ~= 3.21783
[[nodiscard]] GroupConversion GroupFromMedianIQR(double q1, double median, double q3, std::int64_t n) noexcept;

// From all five (scenario S3): the mean by Luo et al. (2018),
// w1 (min + max) / 2 + w2 (q1 + q3) / 2 + (1 - w1 - w2) median with
// w1 = 2.2 / (2.2 + n^0.75), w2 = 0.7 - 0.72 / n^0.55. The SD by Shi et al.
// (2020) instead of Wan et al.'s equal-weight average of the two scenarios
// above: w (max - min) / xi(n) + (1 - w) (q3 - q1) / eta(n) with
// w = 1 / (1 + 0.07 n^0.6). Wan et al.'s fixed halves under-weight the range
// in small samples and over-weight it in large ones (where the range varies
// more from sample to sample); Shi et al. chose the weight that minimises the
// estimator's error for normal data and show it more accurate than Wan et
// al.'s for normal data and as good or better for skewed data.
// Needs min <= q1 <= median <= q3 <= max with q3 > q1 and max > min.
//
// Shi J, Luo D, Weng H, Zeng X-T, Lin L, Chu H, Tong T (2020). Optimally
// estimating the sample standard deviation from the five-number summary.
// Research Synthesis Methods 11(5):641-654.
//
//   GroupFromMedianIQRRange(30, 42, 50, 58, 75, 40).Group.Mean ~= 50.3038
[[nodiscard]] GroupConversion GroupFromMedianIQRRange(double min, double q1, double median, double q3, double max,
                                                      std::int64_t n) noexcept;

// ---------------------------------------------------------------------------
// A study's d-family from a statistic and the two sizes (each at least 2,
// their sum and product within the 64-bit range). A direction is 1 when the
// experimental mean is the higher and -1 when it is the lower; anything else
// (a missing cell read as NaN or 0 included) is refused, never guessed.

// The factor from an independent-samples t to Cohen's d, sqrt(1/n1 + 1/n2).
//
//   TToD(20, 20) == sqrt(0.1)
[[nodiscard]] double TToD(std::int64_t n1, std::int64_t n2) noexcept;

// Cohen's d from an independent-samples t: d = t * sqrt(1/n1 + 1/n2), the
// pooled-SD t statistic solved for the standardized difference (Borenstein M,
// Hedges LV, Higgins JPT, Rothstein HR (2009). Introduction to Meta-Analysis,
// chapter 4. Wiley).
//
//   StudyFromT(2, 20, 20).Sizes.CohenD == 2 * sqrt(0.1)
[[nodiscard]] StudyConversion StudyFromT(double t, std::int64_t n1, std::int64_t n2) noexcept;

// From F(1, df) of a two-group one-way ANOVA, which is t squared:
// t = direction * sqrt(F), then as StudyFromT. F must be >= 0.
//
//   StudyFromF(4, -1, 2, 2).Sizes.CohenD == -2
[[nodiscard]] StudyConversion StudyFromF(double f, double direction, std::int64_t n1, std::int64_t n2) noexcept;

// From the two-sided p of an independent-samples t test with
// df = n1 + n2 - 2: t = direction * (the 1 - p/2 quantile of Student's t),
// evaluated as the upper-tail p/2 quantile so that small p keep their digits;
// then as StudyFromT. p must be in (0, 1]. A p reported as "< 0.001" is an
// upper bound, not a p, and gives a d too small in size.
//
//   StudyFromP(0.05, 1, 20, 20).T ~= 2.024394
[[nodiscard]] StudyConversion StudyFromP(double p, double direction, std::int64_t n1, std::int64_t n2) noexcept;

// A reported Cohen's d as is; T is the t it implies, d / sqrt(1/n1 + 1/n2).
//
//   StudyFromD(0.5, 20, 20).T == 0.5 / sqrt(0.1)
[[nodiscard]] StudyConversion StudyFromD(double d, std::int64_t n1, std::int64_t n2) noexcept;

} // namespace talvern::stats
