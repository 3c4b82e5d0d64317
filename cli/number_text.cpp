#include "cli/number_text.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace talvern::cli {
namespace {

constexpr bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// For text that from_chars found out of range: whether its magnitude is too
// large (rather than too small). The decimal exponent of the leading digit
// decides; the exponent text is read with saturation, as it may be huge.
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
// 2^63 to truncate into an int64.
constexpr double kTwoTo63 = 9223372036854775808.0;

} // namespace

std::string_view TrimBlanks(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

ParsedNumber ParseNumber(std::string_view text) noexcept {
    text = TrimBlanks(text);
    if (text.empty()) return {NumberStatus::Ok, 0.0};

    // from_chars alone would also take "inf", "nan" and "infinity".
    const std::size_t body = text.front() == '-' ? 1 : 0;
    if (body >= text.size() || !(IsDigit(text[body]) || text[body] == '.')) return {NumberStatus::NotANumber, 0.0};

    const char *const first = text.data();
    const char *const last = first + text.size();
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ptr != last) return {NumberStatus::NotANumber, 0.0};
    if (ec == std::errc::result_out_of_range) {
        const double sign = text.front() == '-' ? -1.0 : 1.0;
        return {NumberStatus::OutOfRange, Overflows(text) ? sign * std::numeric_limits<double>::infinity() : 0.0};
    }
    if (ec != std::errc{}) return {NumberStatus::NotANumber, 0.0};
    return {NumberStatus::Ok, value};
}

ParsedSize ParseSize(std::string_view text) noexcept {
    const ParsedNumber number = ParseNumber(text);
    if (number.Status == NumberStatus::NotANumber) return {NumberStatus::NotANumber, 0};
    // Too small for a double is still a number, and truncates to 0.
    if (number.Status == NumberStatus::OutOfRange && !std::isinf(number.Value)) return {NumberStatus::Ok, 0};
    const double truncated = std::trunc(number.Value);
    if (!(truncated >= -kTwoTo63 && truncated < kTwoTo63)) return {NumberStatus::OutOfRange, 0};
    return {NumberStatus::Ok, static_cast<std::int64_t>(truncated)};
}

void AppendDisplay(std::string &out, double value, DisplayForm form) {
    assert(std::isfinite(value));
    // The largest double has 309 integer digits.
    std::array<char, 400> buffer{};
    double magnitude = std::fabs(value);

    // to_chars rounds exact ties to even; the window rounds them away from
    // zero. A tie needs an exact decimal expansion that ends one digit past
    // the last shown, so magnitude * 2^(Decimals + 1) is then an integer; for
    // such values that expansion is printed whole and checked for a final 5.
    const double scaled = std::ldexp(magnitude, form.Decimals + 1);
    if (scaled == std::trunc(scaled)) {
        const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                             std::chars_format::fixed, form.Decimals + 1);
        if (ec == std::errc{} && end[-1] == '5') magnitude = std::nextafter(magnitude, HUGE_VAL);
    }

    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::fixed, form.Decimals);
    assert(ec == std::errc{});
    const std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const bool roundsToZero = digits.find_first_not_of("0.") == std::string_view::npos;
    if (!roundsToZero) {
        if (value < 0) {
            out += '-';
        } else if (form.Signed) {
            out += '+';
        }
    }
    out += digits;
}

std::string FormatDisplay(double value, DisplayForm form) {
    std::string out;
    AppendDisplay(out, value, form);
    return out;
}

void AppendShortest(std::string &out, double value) {
    assert(std::isfinite(value));
    std::array<char, 32> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    assert(ec == std::errc{});
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

std::string FormatShortest(double value) {
    std::string out;
    AppendShortest(out, value);
    return out;
}

} // namespace talvern::cli
