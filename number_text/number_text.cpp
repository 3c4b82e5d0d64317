#include "number_text/number_text.h"

#include "number_text/float_chars.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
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

// 2^63 as a double, exactly: sizes must lie strictly between -(2^63 + 1) and
// 2^63 to cut into an int64.
constexpr double kTwoTo63 = 9223372036854775808.0;

} // namespace

std::string_view TrimBlanks(std::string_view text) noexcept {
    while (!text.empty() && IsBlankChar(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankChar(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsBlank(std::string_view text) noexcept {
    return TrimBlanks(text).empty();
}

ParsedNumber ReadNumber(std::string_view text) noexcept {
    text = TrimBlanks(text);
    if (text.empty()) return {};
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

ParsedSize ReadSize(std::string_view text) noexcept {
    const ParsedNumber number = ReadNumber(text);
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
    std::array<char, 32> buffer{};
    const auto [end, ec] = DoubleToCharsShortest(buffer.data(), buffer.data() + buffer.size(), value);
    assert(ec == std::errc{});
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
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
