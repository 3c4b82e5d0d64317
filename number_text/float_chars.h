#pragma once

// Doubles to and from characters as std::to_chars and std::from_chars give
// them. Where the standard library lacks their floating-point forms (the
// libc++ of emscripten builds before LLVM 14), the C library's correctly
// rounded snprintf and strtod stand in, with the same results; the stand-ins
// are compiled everywhere so that tests hold them to the standard forms.

#include <charconv>
#include <cstddef>

namespace talvern::number_text {

namespace fallback {
// std::from_chars(first, last, value) for a double: the whole general
// syntax; result_out_of_range where the text's magnitude rounds to infinity
// or, from non-zero digits, to zero.
std::from_chars_result DoubleFromChars(const char *first, const char *last, double &value) noexcept;

// std::to_chars(first, last, value, std::chars_format::fixed, precision).
std::to_chars_result DoubleToCharsFixed(char *first, char *last, double value, int precision) noexcept;

// std::to_chars(first, last, value): the shortest text that reads back as
// `value`, fixed or scientific, whichever is shorter (fixed on a tie).
std::to_chars_result DoubleToCharsShortest(char *first, char *last, double value) noexcept;
} // namespace fallback

#if defined(__SIZEOF_INT128__)
// std::to_chars(first, last, value) for a finite double, the same text by
// Jeon's Dragonbox algorithm (for most doubles one 128-bit product with a
// table of powers of ten), several times faster than the standard library's;
// integers from 2^53 on, whose fixed form needs their exact digits, are left
// to std::to_chars where it exists, and to the stand-in otherwise.
std::to_chars_result ShortestToChars(char *first, char *last, double value) noexcept;
#endif

// The room WriteShortest needs: it may write whole words past the text's end.
inline constexpr std::size_t kShortestRoom = 48;
// DoubleToCharsShortest at `out`, which has kShortestRoom bytes of room, for
// a finite value; returns the text's end. The bytes after it, within the
// room, are left undefined.
#if defined(__SIZEOF_INT128__)
char *WriteShortest(char *out, double value) noexcept;
#endif

#if defined(__cpp_lib_to_chars)
inline std::from_chars_result DoubleFromChars(const char *first, const char *last, double &value) noexcept {
    return std::from_chars(first, last, value);
}
inline std::to_chars_result DoubleToCharsFixed(char *first, char *last, double value, int precision) noexcept {
    return std::to_chars(first, last, value, std::chars_format::fixed, precision);
}
#else
using fallback::DoubleFromChars;
using fallback::DoubleToCharsFixed;
#endif

inline std::to_chars_result DoubleToCharsShortest(char *first, char *last, double value) noexcept {
#if defined(__SIZEOF_INT128__)
    return ShortestToChars(first, last, value);
#elif defined(__cpp_lib_to_chars)
    return std::to_chars(first, last, value);
#else
    return fallback::DoubleToCharsShortest(first, last, value);
#endif
}

#if !defined(__SIZEOF_INT128__)
inline char *WriteShortest(char *out, double value) noexcept {
    return DoubleToCharsShortest(out, out + kShortestRoom, value).ptr;
}
#endif

} // namespace talvern::number_text
