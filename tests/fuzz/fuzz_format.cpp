// FormatByMask on arbitrary doubles and masks. For the window's four masks:
// the text has the mask's form, its sign follows the rules, it reads back
// within half a unit of the last decimal, and for values within the window's
// bounds it is never longer than those bounds allow. Any other mask must
// merely not misbehave.

#include "fuzz_check.h"
#include "number_text/number_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using talvern::number_text::FormatByMask;

namespace {

struct Mask {
    const char *Text;
    int Decimals;
    bool PlusSign;
};
constexpr std::array<Mask, 4> kMasks = {
    {{"#.00", 2, false}, {"+#.00", 2, true}, {"#.000", 3, false}, {"+#.000", 3, true}}};

// Entries are 0.00001 to 999999 in size, so no result of the window exceeds
// 999999 / 0.00001 (a mean difference over the smallest SD) in size: at most
// 11 digits before the point.
constexpr double kLargestResult = 999999.0 / 0.00001;
constexpr std::size_t kIntegerDigits = 11;

// [+-]?(0|[1-9][0-9]*)\.[0-9]{decimals}
bool HasMaskForm(const std::string &text, int decimals) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t integerFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::size_t integerDigits = i - integerFrom;
    if (integerDigits == 0 || (integerDigits > 1 && text[integerFrom] == '0')) return false;
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
    const std::size_t decimalFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i == text.size() && i - decimalFrom == static_cast<std::size_t>(decimals);
}

double Value(FuzzedDataProvider &input) {
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: { // any bit pattern: NaN, infinities and subnormals included
        const auto bits = input.ConsumeIntegral<std::uint64_t>();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 1: { // a decimal near the rounding boundaries: n / 10^k
        const auto n = input.ConsumeIntegralInRange<std::int64_t>(-999'999'999'999'999, 999'999'999'999'999);
        return static_cast<double>(n) / std::pow(10.0, input.ConsumeIntegralInRange(0, 9));
    }
    default: // what the window's statistics can be: within its bounds
        return input.ConsumeFloatingPointInRange(-1.01 * kLargestResult, 1.01 * kLargestResult);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool ownMask = input.ConsumeBool();
    const Mask &mask = kMasks[input.ConsumeIntegralInRange<std::size_t>(0, kMasks.size() - 1)];
    const double value = Value(input);

    if (ownMask) {
        const std::string anyMask = input.ConsumeRemainingBytesAsString();
        const std::string text = FormatByMask(value, anyMask);
        FUZZ_CHECK(std::isfinite(value) || text.empty(), "%g gave \"%s\"", value, text.c_str());
        return 0;
    }

    const std::string text = FormatByMask(value, mask.Text);
    if (!std::isfinite(value)) {
        FUZZ_CHECK(text.empty(), "%g by %s gave \"%s\"", value, mask.Text, text.c_str());
        return 0;
    }
    FUZZ_CHECK(HasMaskForm(text, mask.Decimals), "%.17g by %s gave \"%s\"", value, mask.Text, text.c_str());

    // Half a unit of the last decimal, plus what reading the text back into
    // a double may round.
    const double unit = std::pow(10.0, -mask.Decimals);
    const double back = std::strtod(text.c_str(), nullptr);
    FUZZ_CHECK(std::fabs(back - value) <= unit / 2 + 4 * std::fabs(std::nextafter(value, 0.0) - value) + 1e-300,
               "%.17g by %s gave \"%s\"", value, mask.Text, text.c_str());

    // The sign: none when the text reads as zero, "-" for negative values,
    // "+" for positive ones in a "+" mask.
    const bool zero = text.find_first_not_of("+-0.") == std::string::npos;
    const char first = text.front();
    if (zero)
        FUZZ_CHECK(first == '0', "%.17g by %s gave \"%s\": a zero with a sign", value, mask.Text, text.c_str());
    else if (value < 0)
        FUZZ_CHECK(first == '-', "%.17g by %s gave \"%s\"", value, mask.Text, text.c_str());
    else
        FUZZ_CHECK(mask.PlusSign ? first == '+' : first != '+' && first != '-', "%.17g by %s gave \"%s\"", value,
                   mask.Text, text.c_str());

    if (std::fabs(value) <= kLargestResult) {
        const std::size_t longest = 1 + kIntegerDigits + 1 + static_cast<std::size_t>(mask.Decimals);
        FUZZ_CHECK(text.size() <= longest, "%.17g by %s gave \"%s\", longer than %zu", value, mask.Text, text.c_str(),
                   longest);
    }
    return 0;
}
