#pragma once

#include "stats/group_summary.h"

namespace talvern::stats {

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
