#pragma once

// Two normal curves as they are drawn, each with its own mean and SD: the
// share of area they have in common, Cohen's U3 and the common-language
// effect size of those very curves. Where the SDs are equal these are the
// values that Cohen's d gives (the overlap 2 Phi(-|d|/2), U3 Phi(d), the CLES
// Phi(|d|/sqrt 2)); where they differ, d assumes a pooled SD that neither
// curve has, and these numbers describe the curves instead.
//
// Inman HF, Bradley EL (1989). The overlapping coefficient as a measure of
// agreement between probability distributions and point estimation of the
// overlap of two normal densities. Communications in Statistics - Theory and
// Methods 18(10):3851-3874.
// McGraw KO, Wong SP (1992). A common language effect size statistic.
// Psychological Bulletin 111(2):361-365.

namespace talvern::stats {

struct NormalCurve {
    double Mean = 0.0;
    double SD = 1.0; // > 0
};

struct CurvesOverlap {
    double Overlap = 0.0; // the integral of the smaller density, in [0, 1]
    double U3 = 0.0;      // the experimental curve's share above the control mean
    // The chance that a score from the curve with the higher mean beats one
    // from the other: Phi(|m2 - m1| / sqrt(sd1^2 + sd2^2)).
    double Cles = 0.0;
};

// NaN everywhere for an SD that is not positive and finite.
//
//   DrawnCurvesOverlap({100, 5}, {100, 30}).Overlap ~= 0.3055
[[nodiscard]] CurvesOverlap DrawnCurvesOverlap(NormalCurve control, NormalCurve experimental) noexcept;

} // namespace talvern::stats
