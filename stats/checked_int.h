#pragma once

// Overflow-checked 64-bit arithmetic, portable to compilers without
// __builtin_*_overflow. Each returns false, leaving `out` untouched, when
// the exact result does not fit.

#include <cstdint>
#include <limits>

namespace talvern::stats::detail {

inline constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

//   CheckedAdd(kMax, 1, out) == false, out untouched
[[nodiscard]] constexpr bool CheckedAdd(std::int64_t a, std::int64_t b, std::int64_t &out) noexcept {
    if ((b > 0 && a > kMax - b) || (b < 0 && a < kMin - b)) return false;
    out = a + b;
    return true;
}

//   CheckedSub(kMin, 1, out) == false; CheckedSub(kMin, -1, out) gives kMin + 1
[[nodiscard]] constexpr bool CheckedSub(std::int64_t a, std::int64_t b, std::int64_t &out) noexcept {
    if ((b < 0 && a > kMax + b) || (b > 0 && a < kMin + b)) return false;
    out = a - b;
    return true;
}

//   CheckedMul(kMin, -1, out) == false; CheckedMul(-3, 4, out) gives -12
[[nodiscard]] constexpr bool CheckedMul(std::int64_t a, std::int64_t b, std::int64_t &out) noexcept {
    if (a == 0 || b == 0) {
        out = 0;
        return true;
    }
    if (a > 0) {
        if (b > 0 ? a > kMax / b : b < kMin / a) return false;
    } else {
        if (b > 0 ? a < kMin / b : (a == kMin || b == kMin || -a > kMax / -b)) return false;
    }
    out = a * b;
    return true;
}

} // namespace talvern::stats::detail
