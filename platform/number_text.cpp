#include "platform/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace talvern::platform {
namespace {

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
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

} // namespace

ParsedNumber TextToNumber(std::string_view text) noexcept {
    text = Trim(text);
    if (text.empty()) return {};
    if (!IsNumberSyntax(text)) return {0.0, NumberError::NotANumber};

    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) return {0.0, NumberError::OutOfRange};
    if (ec != std::errc{} || end != text.data() + text.size()) return {0.0, NumberError::NotANumber};
    return {value, std::nullopt};
}

std::string FormatByMask(double value, std::string_view mask) {
    if (!std::isfinite(value)) return {};

    const bool forceSign = !mask.empty() && mask.front() == '+';
    const auto point = mask.find('.');
    const int decimals =
        point == std::string_view::npos ? 0 : static_cast<int>(std::count(mask.begin() + point, mask.end(), '0'));

    // A double's integer part has at most 309 digits.
    std::array<char, 320 + 64> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(value),
                                         std::chars_format::fixed, std::min(decimals, 60));
    if (ec != std::errc{}) return {};
    std::string magnitude(digits.data(), end);

    const bool roundsToZero =
        std::all_of(magnitude.begin(), magnitude.end(), [](char c) { return c == '0' || c == '.'; });
    if (roundsToZero) return magnitude;
    if (std::signbit(value)) return '-' + magnitude;
    return forceSign ? '+' + magnitude : magnitude;
}

} // namespace talvern::platform
