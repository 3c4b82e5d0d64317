#pragma once

// Numbers to and from text, independent of the user's locale: "." is always
// the decimal point and no digits are grouped. The window's fields and
// talvern-cli's cells are read, and their results written, by these functions
// alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvern::number_text {

enum class NumberError {
    NotANumber, // the text is not a number at all ("1/2", "--5", "abc")
    OutOfRange, // a number, but beyond what a double (or, for a size, an int64) holds
};

// What is wrong with an entry or a cell, as its refusal says: its text is not
// a number, the number is beyond what it may hold, or the rules refuse its
// value. Callers decide by the kind, never by the message's words.
enum class FaultKind : std::uint8_t { NotANumber, OutOfRange, Refused };

[[nodiscard]] constexpr FaultKind KindOf(NumberError error) noexcept {
    return error == NumberError::NotANumber ? FaultKind::NotANumber : FaultKind::OutOfRange;
}

// The refusal of a cell that ReadNumber could not read, by the cell's label:
//
//   CellFault("Mean of Control Group", NumberError::OutOfRange)
//       == "Mean of Control Group Must Be Within the Range of a Double."
[[nodiscard]] std::string CellFault(std::string_view label, NumberError error);

struct ParsedNumber {
    // 0 for empty text. For OutOfRange, +-HUGE_VAL where the magnitude is too
    // large and +-0 where it is too small, so callers can tell the two apart.
    double Value = 0.0;
    std::optional<NumberError> Error; // set when the text was refused
};

// Reads an entry. Empty (or blank) text is 0. Accepted: an optional leading
// minus, digits with at most one decimal point, and an optional exponent
// ("12", "-0.5", ".5", "5.", "1e3", "2.5E-2"). Blanks (space, tab, CR, LF)
// around the number are ignored. Anything else ("+5", "1/2", "inf", "nan",
// "0x10", "1,5") is NotANumber.
//
//   ReadNumber("-2.5").Value == -2.5
[[nodiscard]] ParsedNumber ReadNumber(std::string_view text) noexcept;

// The exact powers of ten a double holds.
inline constexpr std::array<double, 23> kExactPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Integers up to this are exact doubles.
inline constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;

// The start of a decimal, "-?digits[.digits]": its digits summed as one
// integer (unsigned, so that a text of many digits wraps, to be refused by
// its count, instead of overflowing), how many there are with leading zeros,
// how many after the point, and where the decimal ends.
struct DecimalDigits {
    std::uint64_t Value = 0;
    std::ptrdiff_t Count = 0;
    std::ptrdiff_t Decimals = 0;
    bool Negative = false;
    const char *Rest = nullptr;
};

//   ReadDecimalDigits("-12.50e3") gives Value 1250, Count 4, Decimals 2, Negative, Rest at "e3"
[[nodiscard]] inline DecimalDigits ReadDecimalDigits(const char *p, const char *end) noexcept {
    DecimalDigits read;
    read.Negative = p != end && *p == '-';
    if (read.Negative) ++p;
    const auto readDigits = [&] {
        const char *const first = p;
        for (unsigned digit = 0; p != end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
            read.Value = read.Value * 10 + digit;
        return p - first;
    };
    read.Count = readDigits();
    if (p != end && *p == '.') {
        ++p;
        read.Decimals = readDigits();
        read.Count += read.Decimals;
    }
    read.Rest = p;
    return read;
}

// Reads the most usual cell, a plain decimal without blanks or exponent
// ("12.5", "-3", "20"), as ReadNumber does, in one short pass: at most 18
// digits making an integer of at most 2^53, and at most 18 decimals, are two
// exact doubles, and one correctly rounded division of them is what
// from_chars gives. False, with `value` untouched, for any other text, which
// ReadNumber reads by the general path.
[[nodiscard]] inline bool ReadPlainDecimal(std::string_view text, double &value) noexcept {
    const DecimalDigits read = ReadDecimalDigits(text.data(), text.data() + text.size());
    // Longer texts, whose digits may have wrapped, go to the general path.
    if (read.Rest != text.data() + text.size() || read.Count == 0 || read.Count > 18 ||
        read.Value > kLargestExactInteger)
        return false;
    const double magnitude = static_cast<double>(static_cast<std::int64_t>(read.Value)) /
                             kExactPowersOfTen[static_cast<std::size_t>(read.Decimals)];
    value = read.Negative ? -magnitude : magnitude;
    return true;
}

// The blanks around a number, a cell or a column name: space, tab, CR, LF.
[[nodiscard]] constexpr bool IsBlankChar(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text without the blanks around it: TrimBlanks(" 2.5\t") == "2.5".
[[nodiscard]] constexpr std::string_view TrimBlanks(std::string_view text) noexcept {
    while (!text.empty() && IsBlankChar(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankChar(text.back()))
        text.remove_suffix(1);
    return text;
}

// Whether the text is empty or blanks only.
[[nodiscard]] constexpr bool IsBlank(std::string_view text) noexcept {
    return TrimBlanks(text).empty();
}

// Half a unit in the last written digit of a number's text: how far the
// reported number may be from what was measured ("2.5" 0.05, "1e-3" 0.0005).
// The text is taken to be a number (ReadNumber accepts it).
[[nodiscard]] double HalfUnit(std::string_view text) noexcept;

struct ParsedSize {
    std::int64_t Value = 0;
    std::optional<NumberError> Error;
};

// Reads a group size: read as a number, then cut toward zero ("20.9" is 20,
// "1e3" is 1000). Beyond the signed 64-bit range it is OutOfRange; a number
// too small for a double cuts to 0.
[[nodiscard]] ParsedSize ReadSize(std::string_view text) noexcept;
// The same from a number already read: ReadSize(t) == SizeOf(ReadNumber(t)).
[[nodiscard]] ParsedSize SizeOf(const ParsedNumber &number) noexcept;

// Writes `value` by a mask such as "#.00", "+#.00", "#.000" or "+#.000": the
// count of 0s after the point is the number of decimals, a leading "+" puts a
// plus sign before positive values. The double's exact value is rounded
// correctly, exact binary ties to even (as C's printf and R's sprintf do):
// 0.125 at two decimals is "0.12", 0.0625 at three "0.062". A leading zero is
// kept ("0.500"); a value that rounds to zero has no sign; no grouping, no
// exponent. A NaN or infinite value gives empty text.
//
//   FormatByMask(2.0 / 3.0, "+#.000") == "+0.667"
[[nodiscard]] std::string FormatByMask(double value, std::string_view mask);
void AppendByMask(std::string &out, double value, std::string_view mask);

// Writes the shortest text that reads back as the same double ("15",
// "0.6666666666666666", "1e+300"). `value` must be finite.
[[nodiscard]] std::string FormatShortest(double value);
void AppendShortest(std::string &out, double value);

// Writes `value` to `digits` significant digits in C's %g form, for numbers
// in messages ("1.476", "0.6894", "1e+05", "-1").
//
//   FormatSignificant(2.0 / 3.0, 4) == "0.6667"
[[nodiscard]] std::string FormatSignificant(double value, int digits);

} // namespace talvern::number_text
