#include "cli/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace talvern::cli;

constexpr std::int64_t kMinSize = std::numeric_limits<std::int64_t>::min();

struct NumberCase {
    const char *text;
    NumberStatus status;
    double value = 0.0; // checked when Ok
};

void PrintTo(const NumberCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class ReadingNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadingNumbers, FollowsTheWindowsGrammar) {
    const NumberCase &c = GetParam();
    const ParsedNumber parsed = ParseNumber(c.text);
    ASSERT_EQ(parsed.Status, c.status) << '"' << c.text << '"';
    if (c.status == NumberStatus::Ok) {
        EXPECT_EQ(parsed.Value, c.value) << '"' << c.text << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingNumbers,
    testing::Values(NumberCase{"", NumberStatus::Ok, 0.0}, NumberCase{"  \t", NumberStatus::Ok, 0.0},
                    NumberCase{"12", NumberStatus::Ok, 12.0}, NumberCase{" 12.5 ", NumberStatus::Ok, 12.5},
                    NumberCase{"-0.5", NumberStatus::Ok, -0.5}, NumberCase{".5", NumberStatus::Ok, 0.5},
                    NumberCase{"5.", NumberStatus::Ok, 5.0}, NumberCase{"1e3", NumberStatus::Ok, 1000.0},
                    NumberCase{"2.5E-2", NumberStatus::Ok, 0.025}, NumberCase{"1e+2", NumberStatus::Ok, 100.0},
                    NumberCase{"0.1", NumberStatus::Ok, 0.1},
                    NumberCase{"1e-310", NumberStatus::Ok, 1e-310}, // subnormal, still a value
                    NumberCase{"+5", NumberStatus::NotANumber}, NumberCase{"1/2", NumberStatus::NotANumber},
                    NumberCase{"1.2.3", NumberStatus::NotANumber}, NumberCase{"--5", NumberStatus::NotANumber},
                    NumberCase{"5-", NumberStatus::NotANumber}, NumberCase{"-", NumberStatus::NotANumber},
                    NumberCase{".", NumberStatus::NotANumber}, NumberCase{"1e", NumberStatus::NotANumber},
                    NumberCase{"0x10", NumberStatus::NotANumber}, NumberCase{"1 000", NumberStatus::NotANumber},
                    NumberCase{"1,5", NumberStatus::NotANumber}, NumberCase{"inf", NumberStatus::NotANumber},
                    NumberCase{"-infinity", NumberStatus::NotANumber}, NumberCase{"nan", NumberStatus::NotANumber},
                    NumberCase{"NA", NumberStatus::NotANumber}, NumberCase{"1e400", NumberStatus::OutOfRange},
                    NumberCase{"-1e400", NumberStatus::OutOfRange}, NumberCase{"1e-400", NumberStatus::OutOfRange}));

TEST(ReadingNumbers, OutOfRangeTellsTooLargeFromTooSmall) {
    EXPECT_EQ(ParseNumber("1e400").Value, HUGE_VAL);
    EXPECT_EQ(ParseNumber("-0.001e312").Value, -HUGE_VAL);
    EXPECT_EQ(ParseNumber("123456e99999999999999999999").Value, HUGE_VAL);
    EXPECT_EQ(ParseNumber("1e-400").Value, 0.0);
    EXPECT_EQ(ParseNumber("100000e-330").Value, 0.0);
    EXPECT_EQ(ParseNumber("0.00001e-320").Value, 0.0);
}

struct SizeCase {
    const char *text;
    NumberStatus status;
    std::int64_t value = 0;
};

void PrintTo(const SizeCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class ReadingSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(ReadingSizes, TruncatesTowardZeroWithinInt64) {
    const SizeCase &c = GetParam();
    const ParsedSize parsed = ParseSize(c.text);
    ASSERT_EQ(parsed.Status, c.status) << '"' << c.text << '"';
    if (c.status == NumberStatus::Ok) {
        EXPECT_EQ(parsed.Value, c.value) << '"' << c.text << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingSizes,
    testing::Values(SizeCase{"", NumberStatus::Ok, 0}, SizeCase{"20", NumberStatus::Ok, 20},
                    SizeCase{"20.9", NumberStatus::Ok, 20}, SizeCase{"-2.9", NumberStatus::Ok, -2},
                    SizeCase{"2.5e1", NumberStatus::Ok, 25}, SizeCase{"1e-400", NumberStatus::Ok, 0},
                    // The largest double below 2^63, and -2^63 itself.
                    SizeCase{"9223372036854774784", NumberStatus::Ok, 9223372036854774784},
                    SizeCase{"-9223372036854775808", NumberStatus::Ok, kMinSize},
                    // Read as a double first: INT64_MAX's text rounds up to 2^63.
                    SizeCase{"9223372036854775807", NumberStatus::OutOfRange},
                    SizeCase{"9.3e18", NumberStatus::OutOfRange}, SizeCase{"-9.3e18", NumberStatus::OutOfRange},
                    SizeCase{"1e400", NumberStatus::OutOfRange}, SizeCase{"twenty", NumberStatus::NotANumber}));

struct DisplayCase {
    double value;
    DisplayForm form;
    const char *text;
};

void PrintTo(const DisplayCase &c, std::ostream *os) {
    *os << c.text;
}

class DisplayForms : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayForms, MatchTheWindow) {
    const DisplayCase &c = GetParam();
    EXPECT_EQ(FormatDisplay(c.value, c.form), c.text) << FormatShortest(c.value);
}

constexpr DisplayForm kPlain2{2, false};
constexpr DisplayForm kSigned2{2, true};
constexpr DisplayForm kSigned3{3, true};
constexpr DisplayForm kPlain3{3, false};

INSTANTIATE_TEST_SUITE_P(Cases, DisplayForms,
                         testing::Values(DisplayCase{15.0, kPlain2, "15.00"}, DisplayCase{10.0, kSigned2, "+10.00"},
                                         DisplayCase{2.0 / 3.0, kSigned3, "+0.667"},
                                         DisplayCase{-0.65341, kSigned3, "-0.653"}, DisplayCase{0.5, kPlain3, "0.500"},
                                         DisplayCase{0.68132, kPlain3, "0.681"},
                                         // Rounding to zero drops the sign, either way.
                                         DisplayCase{0.0004, kSigned3, "0.000"},
                                         DisplayCase{-0.0004, kSigned3, "0.000"}, DisplayCase{-0.0, kSigned3, "0.000"},
                                         DisplayCase{-0.004, kSigned2, "0.00"},
                                         DisplayCase{-0.0005000001, kSigned3, "-0.001"},
                                         // Exact ties go away from zero; values just below a tie in
                                         // binary (2.675 is 2.67499999...) go down.
                                         DisplayCase{0.125, kPlain2, "0.13"}, DisplayCase{-0.125, kSigned2, "-0.13"},
                                         DisplayCase{0.375, kSigned2, "+0.38"}, DisplayCase{2.5, {0, false}, "3"},
                                         DisplayCase{0.0625, kPlain3, "0.063"},
                                         DisplayCase{-0.0625, kSigned3, "-0.063"}, DisplayCase{2.675, kPlain2, "2.67"},
                                         DisplayCase{1.0005, kPlain3, "1.000"}, DisplayCase{0.0005, kPlain3, "0.001"},
                                         // No grouping, no exponent.
                                         DisplayCase{1234567.891, kSigned2, "+1234567.89"},
                                         DisplayCase{1e20, kPlain2, "100000000000000000000.00"}));

TEST(ShortestText, ReadsBackToTheSameDouble) {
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
        const ParsedNumber back = ParseNumber(text);
        ASSERT_EQ(back.Status, NumberStatus::Ok) << text;
        ASSERT_EQ(std::memcmp(&back.Value, &value, sizeof value), 0) << text;
    }
    EXPECT_EQ(FormatShortest(15.0), "15");
    EXPECT_EQ(FormatShortest(2.0 / 3.0), "0.6666666666666666");
}

} // namespace
