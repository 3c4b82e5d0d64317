#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using talvern::platform::FormatByMask;
using talvern::platform::NumberError;
using talvern::platform::TextToNumber;

TEST(TextToNumber, ReadsNumbersAndRefusesTheRest) {
    const struct {
        const char *text;
        double value;
        std::optional<NumberError> error;
    } rows[] = {
        {"", 0.0, {}},
        {"  ", 0.0, {}},
        {"12", 12.0, {}},
        {"-2.5", -2.5, {}},
        {".5", 0.5, {}},
        {"5.", 5.0, {}},
        {"-0", -0.0, {}},
        {" 7 ", 7.0, {}},
        {"1e3", 1000.0, {}},
        {"2.5E-2", 0.025, {}},
        {"1e+2", 100.0, {}},
        {"1/2", 0, NumberError::NotANumber},
        {"1.2.3", 0, NumberError::NotANumber},
        {"--5", 0, NumberError::NotANumber},
        {"5-", 0, NumberError::NotANumber},
        {"-", 0, NumberError::NotANumber},
        {".", 0, NumberError::NotANumber},
        {"+5", 0, NumberError::NotANumber},
        {"abc", 0, NumberError::NotANumber},
        {"inf", 0, NumberError::NotANumber},
        {"nan", 0, NumberError::NotANumber},
        {"0x10", 0, NumberError::NotANumber},
        {"1e", 0, NumberError::NotANumber},
        {"e5", 0, NumberError::NotANumber},
        {"1,5", 0, NumberError::NotANumber},
        {"1 2", 0, NumberError::NotANumber},
        {"1e999", 0, NumberError::OutOfRange},
        {"-1e999", 0, NumberError::OutOfRange},
        {"1e-999", 0, NumberError::OutOfRange},
    };
    for (const auto &row : rows) {
        const auto parsed = TextToNumber(row.text);
        EXPECT_EQ(parsed.Error, row.error) << '"' << row.text << '"';
        if (!row.error) {
            EXPECT_EQ(parsed.Value, row.value) << '"' << row.text << '"';
        }
    }
}

TEST(FormatByMask, MasksSignsAndRounding) {
    const struct {
        double value;
        const char *mask;
        const char *text;
    } rows[] = {
        {15.0, "#.00", "15.00"},
        {10.0, "+#.00", "+10.00"},
        {-10.0, "+#.00", "-10.00"},
        {2.0 / 3.0, "+#.000", "+0.667"},
        {-0.65338, "+#.000", "-0.653"},
        {0.5, "#.000", "0.500"},
        {0.0, "+#.000", "0.000"}, // zero has no sign
        {-0.0, "+#.000", "0.000"},
        {-0.0004, "+#.000", "0.000"}, // rounds to zero: no sign either
        {0.0004, "+#.000", "0.000"},
        {-1.5, "#.00", "-1.50"},             // a negative value keeps its sign in any mask
        {1234567.891, "#.00", "1234567.89"}, // no grouping
        {0.0049999, "#.00", "0.00"},
        {0.995, "#.00", "0.99"}, // 0.995 is a little below it as a double
        {1e21, "+#.000", "+1000000000000000000000.000"},
        {std::numeric_limits<double>::quiet_NaN(), "+#.000", ""},
        {std::numeric_limits<double>::infinity(), "#.00", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(FormatByMask(row.value, row.mask), row.text) << row.value << " " << row.mask;
}

TEST(FormatByMask, IgnoresTheLocale) {
    // A locale with a decimal comma must change nothing.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(FormatByMask(1.5, "#.00"), "1.50");
    EXPECT_EQ(TextToNumber("1.5").Value, 1.5);
    EXPECT_TRUE(TextToNumber("1,5").Error);
    std::setlocale(LC_ALL, "C");
}

} // namespace
