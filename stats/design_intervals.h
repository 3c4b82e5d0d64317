#pragma once

// Confidence intervals for the statistics of every design, at a level given
// as a fraction strictly between 0 and 1. Each function names its method; a
// level outside (0, 1), a variance that is not finite and >= 0, or df <= 0
// gives NaN bounds.

#include "stats/group_summary.h"
#include "stats/noncentral_t.h"

#include <cstdint>

namespace talvern::stats {

// How a standardized difference's interval follows from the noncentral t
// distribution: it is Factor times the interval of the noncentrality of the
// observed T on Df degrees of freedom (Steiger & Fouladi 1997; Cumming &
// Finch 2001). A bias-corrected form's interval is its factor times that.
//
//   paired d_z from t = 3 on 9 pairs: {3, 8, 1 / 3}
struct NoncentralTPivot {
    double T = 0.0;
    double Df = 0.0;
    double Factor = 0.0;
};

// The two-sided normal critical value: Phi^-1(1 - (1 - level) / 2).
//
//   NormalCriticalValue(0.95) ~= 1.959964
[[nodiscard]] double NormalCriticalValue(double level) noexcept;

// estimate -+ z sqrt(variance): the Wald interval that metafor's summary of
// an escalc outcome gives, used for yi of SMDH, SMD1, SMCC, SMCR, the log
// odds ratio (Woolf 1955), the log risk ratio (Katz et al. 1978), the risk
// difference and the d from an odds ratio.
//
//   WaldInterval(0.5, 0.04, 0.95) ~= {0.108007, 0.891993}
[[nodiscard]] Interval WaldInterval(double estimate, double variance, double level) noexcept;

// estimate -+ t(df) se, the quantile of Student's t with df degrees of
// freedom (df need not be whole).
//
//   StudentInterval(2, 1, 9, 0.95) ~= {-0.262157, 4.262157}
[[nodiscard]] Interval StudentInterval(double estimate, double se, double df, double level) noexcept;

// The mean difference of two independent groups (experimental minus
// control) with its two classical intervals:
//   Student: pooled SD, df = n1 + n2 - 2;
//   Welch (1947): se = sqrt(sd1^2/n1 + sd2^2/n2) and the Welch-Satterthwaite
//   df = se^4 / ((sd1^2/n1)^2/(n1 - 1) + (sd2^2/n2)^2/(n2 - 1)).
// Sizes at least 2 and SDs > 0; otherwise NaN bounds.
struct MeanDifferenceIntervals {
    Interval Student;
    Interval Welch;
    double WelchDf = 0.0;
};
//   MeanDifferenceCIs({10, 2, 20}, {12, 2, 20}, 0.95).Student ~= {0.720, 3.280}
[[nodiscard]] MeanDifferenceIntervals MeanDifferenceCIs(GroupSummary control, GroupSummary experimental,
                                                        double level) noexcept;

// The paired mean difference: meanDiff -+ t(n - 1) sdDiff / sqrt(n).
//
//   PairedMeanDifferenceCI(2, 3, 9, 0.95) ~= {-0.306, 4.306}
[[nodiscard]] Interval PairedMeanDifferenceCI(double meanDiff, double sdDiff, std::int64_t n, double level) noexcept;

// Glass's delta (the mean difference over the control SD), by the normal
// approximation with the large-sample variance
// 1/n_control + 1/n_experimental + delta^2 / (2 n_control) (Hedges 1981; the
// variance escalc gives for SMD1, here of the uncorrected delta).
//
//   GlassDeltaCI(0.5, 20, 20, 0.95) ~= {-0.139, 1.139}
[[nodiscard]] Interval GlassDeltaCI(double delta, std::int64_t nControl, std::int64_t nExperimental,
                                    double level) noexcept;

// r (BESD) = |d| / sqrt(d^2 + 4) at each bound of d's interval. r is never
// negative: where d's interval spans 0 the lower bound is 0 and the upper is
// the larger of the two bounds' r (Rosenthal & Rubin 1982 for the
// transformation; an interval carried through a monotone function).
//
//   RBesdCI({0.2, 1.0}) ~= {0.0995, 0.4472}     RBesdCI({-0.4, 1.0}).Lower == 0
[[nodiscard]] Interval RBesdCI(Interval d) noexcept;

// The common-language effect size Phi(|d| / sqrt(2)) at each bound of d's
// interval (McGraw & Wong 1992, for normal scores of equal variance), with
// the full-precision normal distribution. It is the probability that the
// group with the higher mean scores higher, never below 0.5: where d's
// interval spans 0 the lower bound is 0.5.
//
//   ClesCI({0.2, 1.0}) ~= {0.5562, 0.7602}     ClesCI({-0.4, 1.0}).Lower == 0.5
[[nodiscard]] Interval ClesCI(Interval d) noexcept;

// exp of both bounds: from a log odds ratio's or log risk ratio's interval
// to the ratio's.
//
//   ExpCI({0, std::log(2.0)}) == {1, 2}
[[nodiscard]] Interval ExpCI(Interval logInterval) noexcept;

// Both bounds times a factor that is > 0: an interval carried through
// d = factor * x, e.g. sqrt(3) / pi for the logit method's d from a log
// odds ratio, or the factor of a NoncentralTPivot.
//
//   ScaleCI({1, 2}, 0.5) == {0.5, 1}
[[nodiscard]] Interval ScaleCI(Interval interval, double factor) noexcept;

} // namespace talvern::stats
