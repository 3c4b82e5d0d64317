#pragma once

// Number text in both directions, independent of the user's locale: reading
// an entry as the window reads it, and writing a statistic in the window's
// display forms or at full precision.

#include <cstdint>
#include <string>
#include <string_view>

namespace talvern::cli {

enum class NumberStatus {
    Ok,
    NotANumber, // not the grammar below
    OutOfRange, // a number, but not representable (a double, or for a size an int64)
};

struct ParsedNumber {
    NumberStatus Status = NumberStatus::Ok;
    double Value = 0.0;
};

struct ParsedSize {
    NumberStatus Status = NumberStatus::Ok;
    std::int64_t Value = 0;
};

// Spaces and tabs around a field are not part of it.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text) noexcept;

// Reads an entry the way the window does: empty (or blank) is 0; otherwise an
// optional leading minus, digits with at most one point, and an optional
// exponent ("12", "-0.5", ".5", "5.", "1e3", "2.5E-2"). Anything else
// ("+5", "1/2", "1.2.3", "--5", "inf", "NA") is not a number. A number whose
// magnitude leaves the range of a double, above or below, is OutOfRange:
// quietly reading 1e-400 as 0 would turn a mean into an empty entry.
[[nodiscard]] ParsedNumber ParseNumber(std::string_view text) noexcept;

// Reads a group size: the text is read as a number, then truncated toward
// zero ("20.9" is 20, "1e3" is 1000). A number beyond the range of a signed
// 64-bit integer is OutOfRange; one too small for a double truncates to 0.
[[nodiscard]] ParsedSize ParseSize(std::string_view text) noexcept;

// A display form: `Decimals` digits after the point, and with `Signed` a
// "+" before positive values (as in "+#.000"; "#.00" has no plus).
struct DisplayForm {
    int Decimals = 3;
    bool Signed = false;
};

// Writes `value` in a display form: "." as the decimal point, a leading zero
// ("0.500", "+0.667", "-0.653"), no grouping, rounded to nearest with exact
// ties away from zero, and a value that rounds to zero without a sign
// ("0.000"). `value` must be finite.
void AppendDisplay(std::string &out, double value, DisplayForm form);
[[nodiscard]] std::string FormatDisplay(double value, DisplayForm form);

// Writes the shortest text that reads back as the same double ("15",
// "0.6666666666666666", "1e+300"). `value` must be finite.
void AppendShortest(std::string &out, double value);
[[nodiscard]] std::string FormatShortest(double value);

} // namespace talvern::cli
