#pragma once

#include <cstdint>

namespace talvern::stats {

// Hedges's small-sample bias-correction factor for df degrees of freedom:
// the exact tabled factor for df 2..50, 1 - 3 / (4 df - 1) above.
// Below 2 there is no factor and the result is NaN.
//
//   BiasCorrectionFactor(38) == 0.9801
[[nodiscard]] double BiasCorrectionFactor(std::int64_t df) noexcept;

// The exact small-sample factor the table rounds,
// J(df) = Gamma(df / 2) / (sqrt(df / 2) Gamma((df - 1) / 2)), for df > 1 (NaN
// otherwise), as meta-analysis packages use it.
//
//   ExactBiasCorrection(38) ~= 0.980110
[[nodiscard]] double ExactBiasCorrection(double df) noexcept;

// Large-sample variance of the unbiased d `du` for groups of n1 and n2
// subjects, (n1 + n2) / (n1 n2) + du^2 / (2 (n1 + n2)) (both at least 1;
// otherwise the result may be NaN).
//
//   VarianceOfUnbiasedD(0.0, 20, 20) == 40.0 / 400.0
[[nodiscard]] double VarianceOfUnbiasedD(double du, std::int64_t n1, std::int64_t n2) noexcept;

// Its square root, the standard deviation the window shows.
//
//   StdDevOfUnbiasedD(0.0, 20, 20) == std::sqrt(40.0 / 400.0)
[[nodiscard]] double StdDevOfUnbiasedD(double du, std::int64_t n1, std::int64_t n2) noexcept;

} // namespace talvern::stats
