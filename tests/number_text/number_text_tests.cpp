#include "number_text/entries.h"
#include "number_text/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace talvern::number_text;
using talvern::stats::InputItem;

constexpr std::int64_t kMinSize = std::numeric_limits<std::int64_t>::min();

TEST(ReadNumber, ReadsNumbersAndRefusesTheRest) {
    const struct {
        const char *text;
        double value; // for OutOfRange: +-HUGE_VAL when too large, +-0 when too small
        std::optional<NumberError> error;
    } rows[] = {
        {"", 0.0, {}},
        {" \t\r\n", 0.0, {}},
        {"12", 12.0, {}},
        {" 12.5 ", 12.5, {}},
        {"-2.5", -2.5, {}},
        {".5", 0.5, {}},
        {"5.", 5.0, {}},
        {"-0", -0.0, {}},
        {"1e3", 1000.0, {}},
        {"2.5E-2", 0.025, {}},
        {"1e+2", 100.0, {}},
        {"1e-310", 1e-310, {}}, // subnormal, still a value
        {"1/2", 0, NumberError::NotANumber},
        {"1.2.3", 0, NumberError::NotANumber},
        {"--5", 0, NumberError::NotANumber},
        {"5-", 0, NumberError::NotANumber},
        {"-", 0, NumberError::NotANumber},
        {".", 0, NumberError::NotANumber},
        {"+5", 0, NumberError::NotANumber},
        {"abc", 0, NumberError::NotANumber},
        {"inf", 0, NumberError::NotANumber},
        {"-infinity", 0, NumberError::NotANumber},
        {"nan", 0, NumberError::NotANumber},
        {"NA", 0, NumberError::NotANumber},
        {"0x10", 0, NumberError::NotANumber},
        {"1e", 0, NumberError::NotANumber},
        {"e5", 0, NumberError::NotANumber},
        {"1,5", 0, NumberError::NotANumber},
        {"1 2", 0, NumberError::NotANumber},
        {"1e999", HUGE_VAL, NumberError::OutOfRange},
        {"-0.001e312", -HUGE_VAL, NumberError::OutOfRange},
        {"123456e99999999999999999999", HUGE_VAL, NumberError::OutOfRange},
        {"1e-999", 0.0, NumberError::OutOfRange},
        {"-100000e-330", -0.0, NumberError::OutOfRange},
    };
    for (const auto &row : rows) {
        const ParsedNumber parsed = ReadNumber(row.text);
        EXPECT_EQ(parsed.Error, row.error) << '"' << row.text << '"';
        EXPECT_EQ(parsed.Value, row.value) << '"' << row.text << '"';
        EXPECT_EQ(std::signbit(parsed.Value), std::signbit(row.value)) << '"' << row.text << '"';
    }
}

// The usual cell is read in one pass of its own (digits that make an exact
// double times an exact power of ten); every text must read as from_chars
// reads it, at the edges of that path and past them.
TEST(ReadNumber, ReadsTheUsualCellAsFromChars) {
    std::vector<std::string> texts = {
        "9007199254740992", "9007199254740993", "9007199254740993e-5", "1e22", "1e23", "3e-22", "3e-23", "0.1",
        "0.30000000000000004", "1234567890123456789", "12345678901234567890", "0000000000000000000001.5",
        "1.7976931348623157e308", "4.5e15", "-8.25e-3", "0.0000000000000000000000001", "00.000", "-0.0e5",
        // 18 and 19 digits, about the plain path's limit
        "0.00000000000000001", "-999999999999999999", "9999999999999999999", "9999999999999999.999",
        // far past it: the digits wrap before their count refuses them
        "98765432109876543210987654321098765432", "0.1234567890123456789012345678901234567890"};
    std::mt19937_64 random(16);
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 5 == 0 ? "-" : "";
        text += std::to_string(random() % (std::uint64_t{1} << (random() % 60)));
        if (random() % 2 == 0) text.insert(text.size() - random() % text.size(), ".");
        if (random() % 3 == 0) text += (random() % 2 == 0 ? "e" : "E-") + std::to_string(random() % 40);
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        double expected = 0.0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(result.ec, std::errc{}) << text;
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        const ParsedNumber parsed = ReadNumber(text);
        ASSERT_FALSE(parsed.Error) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(parsed.Value), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

TEST(HalfUnit, IsHalfTheLastWrittenDigit) {
    const struct {
        const char *text;
        double half;
    } rows[] = {
        {"2.5", 0.05},      {"12", 0.5},
        {" 3.25 ", 0.005},  {"1e-3", 0.0005},
        {"1.50e2", 0.5},    {"2E+3", 500.0},
        {"-0.125", 0.0005}, {"5.", 0.5},
        {".5", 0.05},       {"1e-400", 0.5 * std::pow(10.0, -400)},
    };
    for (const auto &row : rows)
        EXPECT_EQ(HalfUnit(row.text), row.half) << row.text;
}

TEST(ReadSize, CutsTowardZeroWithinInt64) {
    const struct {
        const char *text;
        std::int64_t value;
        std::optional<NumberError> error;
    } rows[] = {
        {"", 0, {}},
        {"20", 20, {}},
        {"20.9", 20, {}},
        {"-2.9", -2, {}},
        {"2.5e1", 25, {}},
        {"1e-400", 0, {}},
        // The largest double below 2^63, and -2^63 itself.
        {"9223372036854774784", 9223372036854774784, {}},
        {"-9223372036854775808", kMinSize, {}},
        // Read as a double first: INT64_MAX's text rounds up to 2^63.
        {"9223372036854775807", 0, NumberError::OutOfRange},
        {"9.3e18", 0, NumberError::OutOfRange},
        {"-9.3e18", 0, NumberError::OutOfRange},
        {"1e400", 0, NumberError::OutOfRange},
        {"twenty", 0, NumberError::NotANumber},
    };
    for (const auto &row : rows) {
        const ParsedSize parsed = ReadSize(row.text);
        EXPECT_EQ(parsed.Error, row.error) << '"' << row.text << '"';
        EXPECT_EQ(parsed.Value, row.value) << '"' << row.text << '"';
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
        {-0.0005000001, "+#.000", "-0.001"},
        {-1.5, "#.00", "-1.50"},             // a negative value keeps its sign in any mask
        {1234567.891, "#.00", "1234567.89"}, // no grouping
        {0.0049999, "#.00", "0.00"},
        {1e21, "+#.000", "+1000000000000000000000.000"}, // no exponent
        {0.123456789, "#.000000", "0.123457"},
        {std::numeric_limits<double>::quiet_NaN(), "+#.000", ""},
        {std::numeric_limits<double>::infinity(), "#.00", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(FormatByMask(row.value, row.mask), row.text) << row.value << " " << row.mask;
}

// The rows of tests/number_text/tie_rows.tsv (value, mask, text), which the
// page's tests read too, so that every program writes them alike.
TEST(FormatByMask, RoundsTiesToEven) {
    std::ifstream rows(TALVERN_TIE_ROWS);
    ASSERT_TRUE(rows) << TALVERN_TIE_ROWS;
    int read = 0;
    for (std::string line; std::getline(rows, line);) {
        if (line.empty() || line.front() == '#') continue;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        double value = 0.0; // from_chars, not stod: the locale's decimal point must not matter
        ASSERT_EQ(std::from_chars(line.data(), line.data() + tab1, value).ec, std::errc{}) << line;
        const std::string mask = line.substr(tab1 + 1, tab2 - tab1 - 1);
        EXPECT_EQ(FormatByMask(value, mask), line.substr(tab2 + 1)) << line;
        ++read;
    }
    EXPECT_GT(read, 0) << "no rows in " << TALVERN_TIE_ROWS;
}

TEST(FormatShortest, ReadsBackToTheSameDouble) {
    // The full-precision columns promise this for every finite double; a
    // spread of bit patterns stands in for all of them.
    std::uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 20000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = FormatShortest(value);
        const ParsedNumber back = ReadNumber(text);
        ASSERT_FALSE(back.Error) << text;
        ASSERT_EQ(std::memcmp(&back.Value, &value, sizeof value), 0) << text;
    }
    EXPECT_EQ(FormatShortest(15.0), "15");
    EXPECT_EQ(FormatShortest(2.0 / 3.0), "0.6666666666666666");
}

TEST(FormatSignificant, WritesCsGForm) {
    struct Case {
        double value;
        int digits;
        const char *text;
    };
    for (const Case c :
         {Case{2.0 / 3.0, 4, "0.6667"}, Case{1.4764, 4, "1.476"}, Case{-1.0, 4, "-1"}, Case{123456.0, 4, "1.235e+05"},
          Case{0.000012345, 4, "1.234e-05"}, Case{0.0001, 4, "0.0001"}, Case{1e300, 4, "1e+300"}, Case{2.5, 1, "2"}}) {
        EXPECT_EQ(FormatSignificant(c.value, c.digits), c.text) << c.value;
    }
}

TEST(NumberText, IgnoresTheLocale) {
    // A locale with a decimal comma must change nothing. The test command
    // generates de_DE.UTF-8, so this never skips there; Windows has German.
#ifdef _WIN32
    const char *const german = "German_Germany.1252";
#else
    const char *const german = "de_DE.UTF-8";
#endif
    ASSERT_TRUE(std::setlocale(LC_ALL, german) != nullptr)
        << "no " << german << " locale: the test command generates it (tools/install-deps.sh)";
    EXPECT_EQ(FormatByMask(1.5, "#.00"), "1.50");
    EXPECT_EQ(FormatByMask(1234.5, "+#.000"), "+1234.500");
    EXPECT_EQ(FormatShortest(0.25), "0.25");
    EXPECT_EQ(ReadNumber("1.5").Value, 1.5);
    EXPECT_EQ(ReadNumber("1,5").Error, NumberError::NotANumber);
    std::setlocale(LC_ALL, "C");
}

TEST(ReadEntries, RefusesTheFirstEntryAtFaultWithItsMessage) {
    const struct {
        EntryTexts texts;
        EntryBounds bounds;
        InputItem item;
        const char *message;
    } rows[] = {
        {{"1/2", "x", "", "", "", ""}, EntryBounds::None, InputItem::M1, "Mean of Control Group Must Be a Number."},
        {{"1", "2", "3", "4", "5", "1.2.3"},
         EntryBounds::Window,
         InputItem::N2,
         "Number of Subjects in Experimental Group Must Be a Number."},
        {{"1e7", "1", "3", "1", "1", "3"},
         EntryBounds::Window,
         InputItem::M1,
         "Mean of Control Group Must Be 0 or Between 0.00001 and 999999 in Size."},
        {{"1", "0.000001", "3", "1", "1", "3"},
         EntryBounds::Window,
         InputItem::SD1,
         "Standard Deviation of Control Group Must Be 0 or Between 0.00001 and 999999 in Size."},
        {{"1", "1", "3", "1e-999", "1", "3"},
         EntryBounds::Window,
         InputItem::M2,
         "Mean of Experimental Group Must Be 0 or Between 0.00001 and 999999 in Size."},
        {{"1", "1", "1e30", "1", "1", "3"},
         EntryBounds::Window,
         InputItem::N1,
         "Number of Subjects in Control Group Must > 2."},
        {{"1", "1", "3", "1", "1e999", "3"},
         EntryBounds::None,
         InputItem::SD2,
         "Standard Deviation of Experimental Group Must Be Within the Range of a Double."},
        {{"1", "1", "1e30", "1", "1", "3"},
         EntryBounds::None,
         InputItem::N1,
         "Number of Subjects in Control Group Must Be Within the Range of a Signed 64-bit Integer."},
    };
    for (const auto &row : rows) {
        Comparison comparison;
        const auto fault = ReadEntries(row.texts, row.bounds, comparison);
        ASSERT_TRUE(fault) << row.message;
        EXPECT_EQ(fault->Item, row.item) << row.message;
        EXPECT_EQ(fault->Message, row.message);
    }
}

TEST(ReadEntries, FillsBothGroups) {
    Comparison c;
    // Without bounds a mean of 1e7 is taken; sizes are cut toward zero.
    ASSERT_FALSE(ReadEntries({"1e7", "15", "20.9", "-110", " 15 ", ""}, EntryBounds::None, c));
    EXPECT_EQ(c.Control.Mean, 1e7);
    EXPECT_EQ(c.Control.SD, 15.0);
    EXPECT_EQ(c.Control.N, 20);
    EXPECT_EQ(c.Experimental.Mean, -110.0);
    EXPECT_EQ(c.Experimental.SD, 15.0);
    EXPECT_EQ(c.Experimental.N, 0);
    // The bounds themselves are taken.
    EXPECT_FALSE(ReadEntries({"999999", "0.00001", "3", "-999999", "-0.00001", "3"}, EntryBounds::Window, c));
}

// Research sizes of up to 15 digits are read as integers, without the
// double; longer ones, and any other form, as the double they read as.
TEST(ReadResearchEntries, ReadsSizesAsTheirNumbers) {
    const struct {
        const char *text;
        bool present;
        std::int64_t n;
        const char *fault;
    } rows[] = {
        {"20", true, 20, nullptr},
        {"0", true, 0, nullptr},
        {"007", true, 7, nullptr},
        {"999999999999999", true, 999'999'999'999'999, nullptr},
        {"1234567890123456", true, 1'234'567'890'123'456, nullptr},
        // 2^53 + 1 reads as 2^53.
        {"9007199254740993", true, 9'007'199'254'740'992, nullptr},
        {"-0", true, 0, nullptr},
        {"-5", true, -5, nullptr},
        {"2e1", true, 20, nullptr},
        {"20.0", true, 20, nullptr},
        {" 20\t", true, 20, nullptr},
        {"", false, 0, nullptr},
        {"NA", false, 0, nullptr},
        {"20.5", false, 0, "Number of Subjects in Control Group Must Be a Whole Number."},
        {"2O", false, 0, "Number of Subjects in Control Group Must Be a Number."},
        {"+20", false, 0, "Number of Subjects in Control Group Must Be a Number."},
        {"99999999999999999999", false, 0,
         "Number of Subjects in Control Group Must Be Within the Range of a Signed 64-bit Integer."},
    };
    for (const auto &row : rows) {
        talvern::stats::ResearchEntries entries;
        const auto fault = ReadResearchEntries(EntryTexts{"1", "2", row.text, "3", "4", "5"}, entries);
        if (row.fault != nullptr) {
            ASSERT_TRUE(fault) << row.text;
            EXPECT_EQ(fault->Item, InputItem::N1) << row.text;
            EXPECT_EQ(fault->Message, row.fault) << row.text;
            continue;
        }
        ASSERT_FALSE(fault) << row.text << ": " << fault->Message;
        EXPECT_EQ(entries.Present[2], row.present) << row.text;
        EXPECT_EQ(entries.Control.N, row.n) << row.text;
        EXPECT_EQ(entries.Experimental.N, 5);
        EXPECT_EQ(entries.Control.SD, 2.0);
    }
}

TEST(ComputeOutcome, ReadsByTheRulesAndChoosesTheOutcome) {
    using talvern::stats::CalcKind;
    struct Case {
        EntryTexts texts;
        Rules rules;
        CalcKind kind;
        InputItem item; // for Rejected
        bool textFault; // refused while reading rather than by the library
    };
    const Case cases[] = {
        {{"100", "15", "20", "110", "15", "20"}, Rules::Window, CalcKind::Complete, InputItem::M1, false},
        {{"100", "15", "20", "110", "15", "20"}, Rules::Research, CalcKind::Complete, InputItem::M1, false},
        // Empty is 0 for the window (a pooled SD alone), missing for research data.
        {{"", "15", "20", "", "15", "20"}, Rules::Window, CalcKind::PooledSDOnly, InputItem::M1, false},
        {{"NA", "15", "20", "", "15", "20"}, Rules::Research, CalcKind::PooledSDOnly, InputItem::M1, false},
        {{"-5", "2", "10", "3", "2", "10"}, Rules::Window, CalcKind::Rejected, InputItem::M1, false},
        {{"-5", "2", "10", "3", "2", "10"}, Rules::Research, CalcKind::Complete, InputItem::M1, false},
        {{"1", "2", "x", "3", "4", "5"}, Rules::Window, CalcKind::Rejected, InputItem::N1, true},
        {{"1", "2", "10.5", "3", "4", "5"}, Rules::Research, CalcKind::Rejected, InputItem::N1, true},
    };
    for (const Case &c : cases) {
        const EntriesOutcome read = ComputeOutcome(c.texts, c.rules);
        const std::string where = std::string(c.texts[0]) + (c.rules == Rules::Window ? " window" : " research");
        EXPECT_EQ(read.Outcome.Kind, c.kind) << where;
        EXPECT_EQ(read.Fault.has_value(), c.textFault) << where;
        if (c.kind == CalcKind::Rejected) {
            EXPECT_EQ(read.Outcome.Item, c.item) << where;
        }
    }
    // The window's worked example, with the sizes read for the extras.
    const EntriesOutcome example = ComputeOutcome({"100", "15", "20", "110", "15", "20"}, Rules::Window);
    EXPECT_NEAR(example.Outcome.Sizes.CohenD, 2.0 / 3.0, 1e-15);
    EXPECT_EQ(example.Sizes, (std::array<std::int64_t, 2>{20, 20}));
}

} // namespace
