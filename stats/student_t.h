#pragma once

// Student's t quantile with the same bits on every platform.

namespace talvern::stats {

// The t with upper-tail probability `tail` (0 < tail < 1/2) under df degrees
// of freedom: the double nearest the exact quantile for whole df up to
// kExactTQuantileMaxDf (the tail summed in double-double arithmetic from IEEE
// operations alone, so natively and in WebAssembly alike), and Boost.Math's
// quantile in long double beyond, or for a tail too near 1/2 for the sum.
// NaN outside the domain. The sum costs up to a few hundred microseconds at
// df = 200 (its length grows with df / t^2), where Boost.Math takes some.
//   StudentUpperQuantile(24.0, 0.025) == 2.063898561628026
[[nodiscard]] double StudentUpperQuantile(double df, double tail) noexcept;

inline constexpr double kExactTQuantileMaxDf = 200.0;

} // namespace talvern::stats
