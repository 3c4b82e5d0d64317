#pragma once

// Student's t quantile with the same bits on every platform.

namespace talvern::stats {

// The t with upper-tail probability `tail` (0 < tail < 1/2) under df degrees
// of freedom: the double nearest the exact quantile for whole df up to
// kExactTQuantileMaxDf (the tail summed in double-double arithmetic from IEEE
// operations alone, so natively, on Windows and in WebAssembly alike), and
// Boost.Math's quantile in long double beyond. NaN outside the domain. The
// sum has df / 2 terms: a few microseconds up to df 100, 50 at df 1,000 and
// 450 at df 10,000, against Boost.Math's few.
//   StudentUpperQuantile(24.0, 0.025) == 2.063898561628026
[[nodiscard]] double StudentUpperQuantile(double df, double tail) noexcept;

inline constexpr double kExactTQuantileMaxDf = 10000.0;

// Whether StudentUpperQuantile gives the nearest double for these degrees of
// freedom: whole and from 1 to kExactTQuantileMaxDf.
//   HasExactTQuantile(24.0) == true; HasExactTQuantile(24.5) == false
[[nodiscard]] constexpr bool HasExactTQuantile(double df) noexcept {
    return df >= 1.0 && df <= kExactTQuantileMaxDf && df == static_cast<double>(static_cast<long>(df));
}

} // namespace talvern::stats
