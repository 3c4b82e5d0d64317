#pragma once

#include <cstdint>

namespace talvern::stats {

// Hedges's small-sample bias-correction factor for df degrees of freedom:
// the exact tabled factor for df 2..50, 1 - 3 / (4 df - 1) above.
// Below 2 there is no factor and the result is NaN.
//
//   BiasCorrectionFactor(38) == 0.9801
[[nodiscard]] double BiasCorrectionFactor(std::int64_t df) noexcept;

// Large-sample standard deviation of the unbiased d `du` for groups of
// n1 and n2 subjects (both at least 1; otherwise the result may be NaN).
//
//   StdDevOfUnbiasedD(0.0, 20, 20) == std::sqrt(40.0 / 400.0)
[[nodiscard]] double StdDevOfUnbiasedD(double du, std::int64_t n1, std::int64_t n2) noexcept;

} // namespace talvern::stats
