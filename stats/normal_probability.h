#pragma once

#include "stats/group_summary.h"
#include "stats/portable_math/portable_math.h"

#include <cmath>

namespace talvern::stats {

// 1 / sqrt(2 pi), the standard normal density at 0.
inline constexpr double kInverseSqrtTwoPi = 0.39894228040143267794;

// P(Z <= x) for a standard normal Z to full double precision, through erfc
// (NormalProbability keeps the window's published approximation).
//
//   NormalCdf(-1.0) ~= 0.158655253931457
[[nodiscard]] inline double NormalCdf(double x) noexcept {
    return 0.5 * portable::Erfc(-x / std::sqrt(2.0));
}

// The standard normal density.
//
//   NormalDensity(0.0) == kInverseSqrtTwoPi
[[nodiscard]] inline double NormalDensity(double x) noexcept {
    return kInverseSqrtTwoPi * portable::Exp(-0.5 * x * x);
}

// The standard normal quantile: the x with NormalCdf(x) = p; NaN outside
// [0, 1], infinite at 0 and 1.
//
//   NormalQuantile(0.975) ~= 1.959963984540054
[[nodiscard]] double NormalQuantile(double p) noexcept;

// P(Z <= x) for a standard normal Z, by the five-coefficient polynomial
// approximation of the upper tail (Abramowitz and Stegun 26.2.17).
// Its error is below 7.5e-8; at 0 it gives 0.49999999897, not 0.5.
//
//   NormalProbability(1.0) ~= 0.8413447
[[nodiscard]] double NormalProbability(double x) noexcept;

// Probability that a score drawn from the group with the higher mean beats
// one drawn from the other group, for normal scores. Uses Mean and SD only;
// needs SD1^2 + SD2^2 > 0. The order of the two groups does not matter.
//
//   CommonLanguageEffectSize({100, 15, 20}, {110, 15, 20}) ~= 0.6813
[[nodiscard]] double CommonLanguageEffectSize(GroupSummary control, GroupSummary experimental) noexcept;

} // namespace talvern::stats
