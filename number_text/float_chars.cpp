#include "number_text/float_chars.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace talvern::number_text {
namespace fallback {
namespace {

std::to_chars_result Copy(char *first, char *last, const char *text, std::size_t size) noexcept {
    if (static_cast<std::size_t>(last - first) < size) return {last, std::errc::value_too_large};
    std::memcpy(first, text, size);
    return {first + size, std::errc{}};
}

// Whether `text` holds a digit other than 0 before any exponent.
bool HasNonZeroDigit(const char *first, const char *last) noexcept {
    for (const char *p = first; p != last && *p != 'e' && *p != 'E'; ++p) {
        if (*p >= '1' && *p <= '9') return true;
    }
    return false;
}

} // namespace

std::from_chars_result DoubleFromChars(const char *first, const char *last, double &value) noexcept {
    // strtod needs a terminated string and takes what from_chars does not
    // (leading blanks, "+", hex): only the plain syntax is passed on.
    const char *end = first;
    const auto digits = [&end, last] {
        const char *start = end;
        while (end != last && *end >= '0' && *end <= '9')
            ++end;
        return end - start;
    };
    if (end != last && *end == '-') ++end;
    auto mantissa = digits();
    if (end != last && *end == '.') {
        ++end;
        mantissa += digits();
    }
    if (mantissa == 0) return {first, std::errc::invalid_argument};
    if (end != last && (*end == 'e' || *end == 'E')) {
        const char *mark = end++;
        if (end != last && (*end == '+' || *end == '-')) ++end;
        if (digits() == 0) end = mark;
    }
    const std::string text(first, end);
    const double parsed = std::strtod(text.c_str(), nullptr);
    if (std::isinf(parsed) || (parsed == 0.0 && HasNonZeroDigit(first, end)))
        return {end, std::errc::result_out_of_range};
    value = parsed;
    return {end, std::errc{}};
}

std::to_chars_result DoubleToCharsFixed(char *first, char *last, double value, int precision) noexcept {
    // A double's integer part has at most 309 digits.
    std::array<char, 320 + 1100> buffer{};
    const int size = std::snprintf(buffer.data(), buffer.size(), "%.*f", precision, value);
    if (size < 0 || static_cast<std::size_t>(size) >= buffer.size()) return {last, std::errc::value_too_large};
    return Copy(first, last, buffer.data(), static_cast<std::size_t>(size));
}

std::to_chars_result DoubleToCharsShortest(char *first, char *last, double value) noexcept {
    if (!std::isfinite(value)) return {last, std::errc::invalid_argument};
    std::array<char, 32> scientific{};
    int length = 0;
    // The fewest significant digits that read back as `value`: the correctly
    // rounded ones of that count are then the nearest. For a normal double, a
    // decimal of at most 15 digits that reads as `value` is what 15 digits of
    // `value` give (DBL_DIG), with its trailing zeros; so 15, 16 and 17
    // digits are the only counts to try (each try costs a printf and a
    // strtod, slow where long double is computed in software, as in
    // WebAssembly). A subnormal holds fewer digits: every count is tried.
    const bool subnormal = value != 0.0 && std::fabs(value) < DBL_MIN;
    for (int precision = subnormal ? 0 : 14; precision < 17; ++precision) {
        length = std::snprintf(scientific.data(), scientific.size(), "%.*e", precision, value);
        if (std::strtod(scientific.data(), nullptr) == value) break;
    }
    // "d[.ddd]e[+-]xx": the digits and the decimal exponent.
    std::string text(scientific.data(), static_cast<std::size_t>(length));
    std::size_t e = text.find('e');
    // "1.50000000000000e+01" is "1.5e+01", "1.00000000000000e+00" "1e+00".
    std::size_t kept = e;
    while (text[kept - 1] == '0')
        --kept;
    if (text[kept - 1] == '.') --kept;
    text.erase(kept, e - kept);
    e = kept;
    const bool negative = text.front() == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    const int exponent = std::atoi(text.c_str() + e + 1);

    std::string fixed = negative ? "-" : "";
    const int count = static_cast<int>(digits.size());
    if (exponent >= count - 1) {
        // An integer: its exact digits, as printf writes them.
        std::array<char, 320> buffer{};
        const int size = std::snprintf(buffer.data(), buffer.size(), "%.0f", value);
        fixed.assign(buffer.data(), static_cast<std::size_t>(size));
    } else if (exponent >= 0) {
        const std::size_t point = static_cast<std::size_t>(exponent) + 1;
        fixed += digits.substr(0, point) + "." + digits.substr(point);
    } else {
        fixed += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    if (value == 0.0) fixed = negative ? "-0" : "0";
    const std::string &shorter = text.size() < fixed.size() ? text : fixed;
    return Copy(first, last, shorter.data(), shorter.size());
}

} // namespace fallback

} // namespace talvern::number_text
