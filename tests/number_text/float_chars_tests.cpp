// The stand-ins for the floating-point std::to_chars and std::from_chars
// (used where the standard library lacks them, as in the page's WebAssembly)
// give what the standard forms give, character for character.

#include "number_text/float_chars.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fallback = talvern::number_text::fallback;

std::string Standard(double value, int precision) {
    std::array<char, 2048> buffer{};
    const auto result = precision < 0 ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value)
                                      : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                                      std::chars_format::fixed, precision);
    EXPECT_EQ(result.ec, std::errc{});
    return {buffer.data(), result.ptr};
}

std::string StandIn(double value, int precision) {
    std::array<char, 2048> buffer{};
    const auto result =
        precision < 0 ? fallback::DoubleToCharsShortest(buffer.data(), buffer.data() + buffer.size(), value)
                      : fallback::DoubleToCharsFixed(buffer.data(), buffer.data() + buffer.size(), value, precision);
    EXPECT_EQ(result.ec, std::errc{});
    return {buffer.data(), result.ptr};
}

// Values where the forms differ in kind: ties, integers beyond 2^53, the
// switch between fixed and scientific, subnormals, the extremes.
std::vector<double> Cases() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.0625,
                                  0.125,
                                  2.675,
                                  1.0005,
                                  2.5,
                                  0.5,
                                  1e-4,
                                  1e-3,
                                  123.0,
                                  1e15,
                                  1e16,
                                  1e22,
                                  1e23,
                                  0.1,
                                  1.0 / 3.0,
                                  2.0 / 3.0,
                                  9007199254740993.0,
                                  1152921504606846976.0,
                                  1e300,
                                  -1e300,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  std::numeric_limits<double>::max(),
                                  100.0,
                                  120.0,
                                  1234567.0,
                                  0.000123,
                                  12345.678};
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) values.push_back(value);
        // Values of the sizes effect sizes have.
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53 + static_cast<int>(random() % 40) - 20));
    }
    return values;
}

TEST(FloatChars, ShortestAndFixedAsTheStandardForms) {
    for (const double value : Cases()) {
        ASSERT_EQ(StandIn(value, -1), Standard(value, -1)) << value;
        for (const int precision : {0, 2, 3, 4, 6, 17}) {
            // The magnitude, as the number layer asks for it.
            ASSERT_EQ(StandIn(std::fabs(value), precision), Standard(std::fabs(value), precision)) << value;
        }
    }
}

#if defined(__SIZEOF_INT128__)
// The fast shortest form (Dragonbox) against the library's, on the cases
// above and on every binary exponent: its power of two and the doubles next
// to it (where the lower boundary is closer), and doubles whose decimal
// value is exact (integers, halves, quarters), where rounding ties.
TEST(FloatChars, FastShortestAsTheStandardForm) {
    std::array<char, 64> buffer{};
    const auto fast = [&](double value) {
        const auto result = talvern::number_text::ShortestToChars(buffer.data(), buffer.data() + buffer.size(), value);
        EXPECT_EQ(result.ec, std::errc{});
        return std::string(buffer.data(), result.ptr);
    };
    std::vector<double> values = Cases();
    std::mt19937_64 random(14);
    for (int e = -1074; e < 1024; ++e) {
        const double power = std::ldexp(1.0, e);
        for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, HUGE_VAL),
                                   std::ldexp(static_cast<double>(random() >> 11), e - 52)}) {
            if (std::isfinite(value)) values.push_back(value);
        }
    }
    for (int i = 0; i < 100000; ++i) {
        values.push_back(static_cast<double>(i) / 4.0);
        values.push_back(static_cast<double>(random() >> 11));
    }
    // Shortest texts of one digit and many, fixed and scientific, both signs.
    for (const double value : {1e-5, 1e-4, 1.5e-4, 0.001, 1e15, 1e16, 9.5e15, 5e-324, -0.0, 0.0, -2.5})
        values.push_back(value);
    // Short decimals at every decimal exponent: the search finds them with
    // many zeros after their digits, which the text drops.
    for (int power = -324; power <= 16; ++power) {
        for (const char *digits : {"1", "5", "25", "9", "99", "123456789", "4.9", "2.2250738585072014"}) {
            const std::string text = std::string(digits) + "e" + std::to_string(power);
            double value = 0.0;
            if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{} && value != 0.0)
                values.push_back(value);
        }
    }
    // Products that are exact at the search's scale, with quarters between
    // 2^50 and 2^53: 17 digits are a tie between two neighbours (to even).
    for (int i = 0; i < 4000; ++i) {
        const double base = std::ldexp(1.0, 50 + i % 3) + static_cast<double>(random() >> 20);
        for (const double fraction : {0.25, 0.5, 0.75})
            values.push_back(base + fraction);
    }
    // Subnormals of few significant bits, whose interval is the widest
    // against their value, and the largest of them.
    for (std::uint64_t bits = 1; bits <= 3000; ++bits)
        values.push_back(std::bit_cast<double>(bits));
    values.push_back(std::bit_cast<double>((std::uint64_t{1} << 52) - 1));
    for (const double value : values) {
        ASSERT_EQ(fast(value), Standard(value, -1)) << value;
        ASSERT_EQ(fast(-value), Standard(-value, -1)) << value;
    }
    // Written in a room of exactly kShortestRoom bytes, nothing past it is touched.
    std::array<char, talvern::number_text::kShortestRoom + 16> room{};
    for (const double value : values) {
        room.fill('#');
        char *end = talvern::number_text::WriteShortest(room.data(), -value);
        ASSERT_EQ(std::string(room.data(), static_cast<std::size_t>(end - room.data())), Standard(-value, -1)) << value;
        ASSERT_EQ(std::string(room.data() + talvern::number_text::kShortestRoom, 16), std::string(16, '#')) << value;
    }
    // A buffer too short is refused as the standard form refuses it.
    const auto tooShort = talvern::number_text::ShortestToChars(buffer.data(), buffer.data() + 3, 2.0 / 3.0);
    EXPECT_EQ(tooShort.ec, std::errc::value_too_large);
}
#endif

TEST(FloatChars, ReadAsTheStandardForm) {
    const std::vector<std::string> texts = {"0",
                                            "-0",
                                            "12",
                                            "-0.5",
                                            ".5",
                                            "5.",
                                            "1e3",
                                            "2.5E-2",
                                            "1e308",
                                            "1e309",
                                            "-1e400",
                                            "1e-320",
                                            "1e-400",
                                            "0e999",
                                            "4.9e-324",
                                            "2.4e-324",
                                            "2.5e-324",
                                            "0.1",
                                            "1.7976931348623157e308",
                                            "1.7976931348623159e308",
                                            "123456789012345678901234567890",
                                            "1e",
                                            "1e+",
                                            "1.5e+3x",
                                            "-",
                                            ".",
                                            "abc",
                                            "1.2.3"};
    for (const std::string &text : texts) {
        double standard = -1.0;
        double standIn = -1.0;
        const auto a = std::from_chars(text.data(), text.data() + text.size(), standard);
        const auto b = fallback::DoubleFromChars(text.data(), text.data() + text.size(), standIn);
        EXPECT_EQ(b.ec, a.ec) << text;
        EXPECT_EQ(b.ptr - text.data(), a.ptr - text.data()) << text;
        if (a.ec == std::errc{}) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(standIn), std::bit_cast<std::uint64_t>(standard)) << text;
        }
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 5000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) continue;
        const std::string text = Standard(value, -1);
        double read = 0.0;
        const auto result = fallback::DoubleFromChars(text.data(), text.data() + text.size(), read);
        ASSERT_EQ(result.ec, std::errc{}) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(value)) << text;
    }
}

} // namespace
