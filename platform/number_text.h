#pragma once

// Numbers to and from the text of a field, independent of the user's locale:
// "." is always the decimal point and no digits are grouped.

#include <optional>
#include <string>
#include <string_view>

namespace talvern::platform {

enum class NumberError {
    NotANumber, // the text is not a number at all ("1/2", "--5", "abc")
    OutOfRange, // a number, but beyond what a double holds ("1e999", "1e-999")
};

struct ParsedNumber {
    double Value = 0.0;
    std::optional<NumberError> Error; // set when the text was refused
};

// Reads a field's text. Empty (or blank) text is 0. Accepted: an optional
// leading minus, digits with at most one decimal point, and an optional
// exponent ("12", "-0.5", ".5", "5.", "1e3", "2.5E-2"). Blanks around the
// number are ignored.
//
//   TextToNumber("-2.5").Value == -2.5
[[nodiscard]] ParsedNumber TextToNumber(std::string_view text) noexcept;

// Formats `value` by a mask such as "#.00", "+#.00", "#.000" or "+#.000":
// the count of 0s after the point is the number of decimals (rounded to
// nearest), a leading "+" puts a plus sign before positive values. Values
// below 1 keep their leading zero; a value that rounds to zero has no sign.
// A NaN or infinite value gives empty text.
//
//   FormatByMask(2.0 / 3.0, "+#.000") == "+0.667"
[[nodiscard]] std::string FormatByMask(double value, std::string_view mask);

} // namespace talvern::platform
