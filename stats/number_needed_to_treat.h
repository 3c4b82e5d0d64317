#pragma once

// The number needed to treat of a standardized mean difference d, signed:
// positive when d favours the experimental group (the number needed to
// treat for one more to benefit, NNTB), negative when it favours the control
// group (minus the number needed to treat for one more to be harmed, NNTH),
// infinite at d = 0. "Benefit" reads the outcome as desirable: a higher
// score, or, for Furukawa's form, the event counted (a response) as the
// wanted one.
//   Kraemer & Kupfer: NNT = 1 / (2 Phi(d / sqrt 2) - 1), from the probability
//     that a treated subject does better than a control one;
//   Furukawa: NNT = 1 / (Phi(d + Phi^-1(CER)) - CER), for a control event
//     rate CER, the events those below a threshold of the normal scores.
// The interval of either is the NNT of d's two limits; where d's interval
// spans 0 it goes through infinity (Altman 1998): from NNTB at d's upper
// limit, through infinity, to NNTH at its lower limit.
//
// Kraemer HC, Kupfer DJ (2006). Size of treatment effects and their
// importance to clinical research and practice. Biological Psychiatry
// 59(11):990-996.
// Furukawa TA (1999). From effect size into number needed to treat. The
// Lancet 353(9165):1680.
// Altman DG (1998). Confidence intervals for the number needed to treat.
// BMJ 317(7168):1309-1312.

#include <string>

namespace talvern::stats {

// NaN for a d that is not finite.
//
//   NntKraemerKupfer(0.5) ~= 3.6189
[[nodiscard]] double NntKraemerKupfer(double d) noexcept;

// NaN for a d that is not finite or a CER outside (0, 1).
//
//   NntFurukawa(0.5, 0.2) ~= 6.0126
[[nodiscard]] double NntFurukawa(double d, double cer) noexcept;

// The interval of an NNT from d's limits, in the sign convention above:
// AtUpper is the NNT of d's upper limit, AtLower of its lower; the interval
// runs from AtUpper to AtLower, and through infinity when their signs differ.
struct NntInterval {
    double AtUpper = 0.0;
    double AtLower = 0.0;
    [[nodiscard]] bool ThroughInfinity() const noexcept { return (AtUpper > 0.0) != (AtLower > 0.0); }
};

//   NntKraemerKupferInterval(-0.2, 0.8) ~= {2.33, -8.89}: NNTB 2.33 to infinity to NNTH 8.89
[[nodiscard]] NntInterval NntKraemerKupferInterval(double lower, double upper) noexcept;
[[nodiscard]] NntInterval NntFurukawaInterval(double lower, double upper, double cer) noexcept;

// An interval said as Altman says it, with each number by `number`, the
// nearer limit first on one side of 0: "NNTB 2.3 to NNTB 8.1",
// "NNTH 4 to NNTH 12", "NNTB 2.3 to ∞ to NNTH 9.4"; empty for a NaN limit.
[[nodiscard]] std::string NntIntervalText(NntInterval interval, std::string (*number)(double));

} // namespace talvern::stats
