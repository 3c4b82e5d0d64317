#include "number_text/number_text.h"

#include "number_text/float_chars.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

namespace talvern::number_text {
namespace {

constexpr bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}
// Whether `text` is -?digits[.digits][e[+-]digits] with a digit somewhere in
// the mantissa. from_chars alone would also take "inf", "nan" and hex.
bool IsNumberSyntax(std::string_view text) noexcept {
    std::size_t i = 0;
    const auto digitsFrom = [&](std::size_t from) {
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t mantissaDigits = digitsFrom(i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digitsFrom(i);
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digitsFrom(i) == 0) return false;
    }
    return i == text.size();
}

// For number text that from_chars found out of range: whether its magnitude
// is too large (rather than too small). The decimal exponent of the leading
// digit decides; the exponent text is read with saturation, as it may be huge.
bool Overflows(std::string_view text) noexcept {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::int64_t magnitude = 0;
    std::int64_t integerDigits = 0;
    bool leading = true;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (leading && text[i] == '0') continue;
        leading = false;
        ++integerDigits;
    }
    if (integerDigits > 0) {
        magnitude = integerDigits - 1;
    } else if (i < text.size() && text[i] == '.') {
        std::int64_t zeros = 0;
        for (++i; i < text.size() && text[i] == '0'; ++i)
            ++zeros;
        magnitude = -(zeros + 1);
    }
    while (i < text.size() && text[i] != 'e' && text[i] != 'E')
        ++i;
    std::int64_t exponent = 0;
    if (i < text.size()) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        constexpr std::int64_t kSaturation = 1'000'000'000;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            if (exponent < kSaturation) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// Reads the usual cell ("12.5", "-0.25", "3e2") in one pass, without the
// library: digits that make an integer of at most 2^53 times a power of ten
// within 10^-22 ... 10^22 are two exact doubles, and one multiplication or
// division of them rounds correctly, as from_chars does. None for any other
// text, which the general path reads (or refuses).
std::optional<double> ReadSimpleNumber(std::string_view text) noexcept {
    const char *const end = text.data() + text.size();
    // A long run of leading zeros counts too, and takes the general path.
    const DecimalDigits read = ReadDecimalDigits(text.data(), end);
    if (read.Count == 0 || read.Count > 19) return std::nullopt;
    const char *p = read.Rest;
    int exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p != end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
        const char *const first = p;
        for (; p != end && IsDigit(*p) && p - first < 4; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (p == first) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    if (p != end) return std::nullopt;
    const auto power = exponent - static_cast<int>(read.Decimals);
    if (read.Value > kLargestExactInteger || power < -22 || power > 22) return std::nullopt;
    double value = static_cast<double>(read.Value);
    if (power < 0) {
        value /= kExactPowersOfTen[static_cast<std::size_t>(-power)];
    } else {
        value *= kExactPowersOfTen[static_cast<std::size_t>(power)];
    }
    return read.Negative ? -value : value;
}

// 2^63 as a double, exactly: sizes must lie strictly between -(2^63 + 1) and
// 2^63 to cut into an int64.
constexpr double kTwoTo63 = 9223372036854775808.0;

} // namespace

std::string CellFault(std::string_view label, NumberError error) {
    std::string message(label);
    message += error == NumberError::NotANumber ? " Must Be a Number." : " Must Be Within the Range of a Double.";
    return message;
}

ParsedNumber ReadNumber(std::string_view text) noexcept {
    if (double plain = 0.0; ReadPlainDecimal(text, plain)) return {plain, std::nullopt};
    text = TrimBlanks(text);
    if (text.empty()) return {};
    if (const std::optional<double> simple = ReadSimpleNumber(text)) return {*simple, std::nullopt};
    if (!IsNumberSyntax(text)) return {0.0, NumberError::NotANumber};

    double value = 0.0;
    const auto [end, ec] = DoubleFromChars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        const double sign = text.front() == '-' ? -1.0 : 1.0;
        return {sign * (Overflows(text) ? HUGE_VAL : 0.0), NumberError::OutOfRange};
    }
    if (ec != std::errc{} || end != text.data() + text.size()) return {0.0, NumberError::NotANumber};
    return {value, std::nullopt};
}

double HalfUnit(std::string_view text) noexcept {
    // 10^k for the usual k: correctly rounded from 10^-22 to 10^22 (the exact
    // powers, and one division by them), whatever the C library's pow does
    // (Windows' is not correctly rounded there); std::pow beyond, filled at
    // run time (through a volatile base) so that no compile-time rounding can
    // differ from it.
    constexpr int kLeast = -400;
    constexpr int kMost = 400;
    static const std::array<double, kMost - kLeast + 1> kPowers = [] {
        volatile double ten = 10.0;
        std::array<double, kMost - kLeast + 1> powers{};
        constexpr int kExact = static_cast<int>(kExactPowersOfTen.size()) - 1;
        for (int k = kLeast; k <= kMost; ++k) {
            double &power = powers[static_cast<std::size_t>(k - kLeast)];
            if (k >= 0 && k <= kExact)
                power = kExactPowersOfTen[static_cast<std::size_t>(k)];
            else if (k < 0 && k >= -kExact)
                power = 1.0 / kExactPowersOfTen[static_cast<std::size_t>(-k)];
            else
                power = std::pow(ten, k);
        }
        return powers;
    }();
    text = TrimBlanks(text);
    // One pass to the exponent, if any, noting the first point.
    std::size_t e = 0;
    std::size_t point = std::string_view::npos;
    for (; e < text.size(); ++e) {
        const char c = text[e];
        if (c == 'e' || c == 'E') break;
        if (c == '.' && point == std::string_view::npos) point = e;
    }
    int exponent = 0;
    if (e < text.size()) {
        std::string_view digits = text.substr(e + 1);
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    }
    const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(e - point - 1);
    const int power = exponent - decimals;
    if (power >= kLeast && power <= kMost) return 0.5 * kPowers[static_cast<std::size_t>(power - kLeast)];
    return 0.5 * std::pow(10.0, power);
}

ParsedSize ReadSize(std::string_view text) noexcept {
    return SizeOf(ReadNumber(text));
}

ParsedSize SizeOf(const ParsedNumber &number) noexcept {
    if (number.Error == NumberError::NotANumber) return {0, NumberError::NotANumber};
    // Too small for a double is still a number, and cuts to 0.
    if (number.Error && !std::isinf(number.Value)) return {};
    const double cut = std::trunc(number.Value);
    if (!(cut >= -kTwoTo63 && cut < kTwoTo63)) return {0, NumberError::OutOfRange};
    return {static_cast<std::int64_t>(cut), std::nullopt};
}

void AppendByMask(std::string &out, double value, std::string_view mask) {
    if (!std::isfinite(value)) return;

    const bool forceSign = !mask.empty() && mask.front() == '+';
    const auto point = mask.find('.');
    const auto decimals = point == std::string_view::npos ? 0 : std::count(mask.begin() + point, mask.end(), '0');

    // A double's integer part has at most 309 digits. to_chars rounds the
    // exact binary value correctly, ties to even.
    std::array<char, 320 + 64> digits{};
    const auto [end, ec] = DoubleToCharsFixed(digits.data(), digits.data() + digits.size(), std::fabs(value),
                                              static_cast<int>(std::min<std::ptrdiff_t>(decimals, 60)));
    if (ec != std::errc{}) return;
    const std::string_view magnitude(digits.data(), static_cast<std::size_t>(end - digits.data()));

    const bool roundsToZero = magnitude.find_first_not_of("0.") == std::string_view::npos;
    if (!roundsToZero) {
        if (std::signbit(value)) {
            out += '-';
        } else if (forceSign) {
            out += '+';
        }
    }
    out += magnitude;
}

std::string FormatByMask(double value, std::string_view mask) {
    std::string out;
    AppendByMask(out, value, mask);
    return out;
}

void AppendShortest(std::string &out, double value) {
    assert(std::isfinite(value));
    // Written in place: the longest text is 24 characters ("-2.2250738585072014e-308").
    const std::size_t size = out.size();
    out.resize(size + kShortestRoom);
    char *const end = WriteShortest(out.data() + size, value);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string FormatShortest(double value) {
    std::string out;
    AppendShortest(out, value);
    return out;
}

std::string FormatSignificant(double value, int digits) {
    char text[64];
#if defined(__cpp_lib_to_chars)
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    return ec == std::errc() ? std::string(text, end) : std::string();
#else
    // The same text from the C library, where the standard library lacks the
    // floating-point to_chars (emscripten's): the page never sets a locale,
    // so the point stays a point.
    const int length = std::snprintf(text, sizeof text, "%.*g", digits, value);
    return length > 0 && static_cast<std::size_t>(length) < sizeof text
               ? std::string(text, static_cast<std::size_t>(length))
               : std::string();
#endif
}

} // namespace talvern::number_text
