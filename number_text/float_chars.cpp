#include "number_text/float_chars.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SIZEOF_INT128__)
namespace {

// A GCC and Clang extension, named so that -Wpedantic lets it be.
__extension__ typedef unsigned __int128 Uint128; // NOLINT(modernize-use-using): __extension__ needs a typedef

struct Power {
    std::uint64_t High;
    std::uint64_t Low;
};
constexpr int kMinPower = -292;
constexpr std::array<Power, 619> kPowersOfTen = {{
#include "number_text/powers_of_ten.inc"
}};

// floor(log10(2^e)), floor(log10(3/4 * 2^e)) and floor(log2(10^e)), exact
// over the exponents of doubles.
constexpr int FloorLog10Pow2(int e) noexcept {
    return (e * 1262611) >> 22;
}
constexpr int FloorLog10ThreeQuartersPow2(int e) noexcept {
    return (e * 1262611 - 524031) >> 22;
}
constexpr int FloorLog2Pow10(int e) noexcept {
    return (e * 1741647) >> 19;
}

struct Decimal {
    std::uint64_t Digits; // may end in zeros
    int Exponent;         // value = Digits * 10^Exponent
};

// Products of a binary significand u and the table's g for 10^k, scaled by
// 2^beta (beta = e + floor(log2(10^k)), 2^e the significand's unit):
// u * 2^beta * g / 2^128 is u * 2^e * 10^k, slightly over-estimated where
// g is (10^k is exact in the table for k from 0 to 55); Jeon shows that
// the search below, from these products and their first fraction bits,
// decides as it would with the exact ones.
struct Scaled {
    std::uint64_t Integer; // its integer part
    bool Exact;            // whether it has no fractional part
};

// For u already shifted left by beta: the high 64 bits of the 192-bit
// u * g, and whether the middle 64 (the fraction) are zero.
Scaled ScaledUpper(std::uint64_t shifted, const Power &g) noexcept {
    const Uint128 high = static_cast<Uint128>(shifted) * g.High +
                         static_cast<std::uint64_t>((static_cast<Uint128>(shifted) * g.Low) >> 64);
    return {static_cast<std::uint64_t>(high >> 64), static_cast<std::uint64_t>(high) == 0};
}

struct Parity {
    bool Odd;   // of the integer part
    bool Exact; // no fractional part
};

// The parity of u * 2^beta * g / 2^128 (beta from 1 to 63) and whether it
// is an integer, from the low 128 bits of the 192-bit u * g.
Parity ScaledParity(std::uint64_t u, const Power &g, int beta) noexcept {
    const Uint128 low = static_cast<Uint128>(u) * g.Low;
    const std::uint64_t middle = u * g.High + static_cast<std::uint64_t>(low >> 64);
    const auto bottom = static_cast<std::uint64_t>(low);
    return {((middle >> (64 - beta)) & 1) != 0, ((middle << beta) | (bottom >> (64 - beta))) == 0};
}

// The shortest decimal in the rounding interval of c * 2^q (c even: its
// ends included), the nearest on a choice, ties to even (Jeon's Dragonbox:
// one product for the interval's right end, scaled so that the interval is
// from 100 to 1000 units wide; its multiple of 1000 if one is inside,
// otherwise the value rounded to a multiple of 100).
Decimal NormalInterval(std::uint64_t c, int q) noexcept {
    const int minusK = FloorLog10Pow2(q) - 2;
    const Power &g = kPowersOfTen[static_cast<std::size_t>(-minusK - kMinPower)];
    const int beta = q + FloorLog2Pow10(-minusK);
    const bool even = c % 2 == 0;
    // The interval's width, 2^q * 10^k, rounded down: 100 ... 999.
    const auto delta = static_cast<std::uint32_t>(g.High >> (63 - beta));
    // Its right end (c + 1/2) * 2^q * 10^k.
    const Scaled z = ScaledUpper((2 * c + 1) << beta, g);
    std::uint64_t digits = z.Integer / 1000;
    auto r = static_cast<std::uint32_t>(z.Integer - digits * 1000);
    bool inside = false; // whether digits * 1000 is in the interval
    if (r < delta) {
        inside = r != 0 || !z.Exact || even;
        if (!inside) { // the right end itself, excluded: its lower multiple is outside
            --digits;
            r = 1000;
        }
    } else if (r == delta) { // decided by the fractions of the left end and width
        const Parity x = ScaledParity(2 * c - 1, g, beta);
        inside = x.Odd || (x.Exact && even);
    }
    if (inside) return {digits, minusK + 3};
    // The value y = c * 2^q * 10^k = z - delta / 2 rounded to a multiple of
    // 100: (r - delta / 2 + 50) / 100 above digits * 10. Where that division
    // is exact, the halved width's fraction may have carried it one too far:
    // y's integer part is then one less than r - delta / 2 (up to a multiple
    // of 1000), which its parity tells; where y is that integer, a tie.
    const std::uint32_t dist = r - delta / 2 + 50;
    digits = digits * 10 + dist / 100;
    if (dist % 100 == 0) {
        const Parity y = ScaledParity(2 * c, g, beta);
        const bool carried = y.Odd != ((dist & 1) != 0);
        const bool tieToEven = y.Exact && digits % 2 != 0;
        digits -= static_cast<std::uint64_t>(carried || tieToEven);
    }
    return {digits, minusK + 2};
}

// The same for a power of two 2^52 * 2^q below 1, whose interval reaches a
// quarter unit below it and half a unit above: its ends are never integers
// at the scale used, and the value ties between two decimals at q = -77
// alone (where 2^-25 * 10^24 = 5^24 / 2).
Decimal ShorterInterval(int q) noexcept {
    const int minusK = FloorLog10ThreeQuartersPow2(q);
    const Power &g = kPowersOfTen[static_cast<std::size_t>(-minusK - kMinPower)];
    const int beta = q + FloorLog2Pow10(-minusK);
    // The least and the greatest integer inside: the ends, (1 - 1/4 / 2^52)
    // and (1 + 1/2 / 2^52) times 2^52 * 2^q * 10^k, from g's high half.
    const std::uint64_t left = ((g.High - (g.High >> 54)) >> (11 - beta)) + 1;
    const std::uint64_t right = (g.High + (g.High >> 53)) >> (11 - beta);
    const std::uint64_t tens = right / 10;
    if (tens * 10 >= left) return {tens, minusK + 1};
    // Otherwise the value rounded (half up, then to even on the tie), moved
    // inside where rounding left it below.
    std::uint64_t digits = ((g.High >> (10 - beta)) + 1) / 2;
    if (q == -77 && digits % 2 != 0) {
        --digits;
    } else if (digits < left) {
        ++digits;
    }
    return {digits, minusK};
}

// The shortest decimal that reads back as the double of these bits, positive
// and below 2^53, the nearest of them on a choice.
Decimal ShortestDecimal(std::uint64_t bits) noexcept {
    std::uint64_t c = bits & ((std::uint64_t{1} << 52) - 1);
    const auto biased = static_cast<int>(bits >> 52);
    int q = 1 - 1075; // a subnormal's
    if (biased != 0) {
        const bool power = c == 0;
        c |= std::uint64_t{1} << 52;
        q = biased - 1075;                                                             // at most 0, below 2^53
        if (q > -53 && (c & ((std::uint64_t{1} << -q) - 1)) == 0) return {c >> -q, 0}; // an integer
        // The power of two at 2^-1022 has the subnormals' spacing below it.
        if (power && biased > 1) return ShorterInterval(q);
    }
    return NormalInterval(c, q);
}

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

constexpr std::uint32_t kTenTo8 = 100000000;

// The eight digits of `digits` (below 10^8, with leading zeros) at `out`.
// On a little-endian machine all eight are made at once in one 64-bit word
// (four pairs, then eight digits, each split by a multiplication that
// stands for a division in every lane); otherwise two by two from a table.
[[maybe_unused]] void WriteEight(char *out, std::uint32_t digits) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        // Lanes of 32 bits: the first four digits, the last four.
        const std::uint64_t quads = (digits / 10000) | (std::uint64_t{digits % 10000} << 32);
        // x / 100 for x below 10^4 is x * 10486 >> 20 (exact below 43 699).
        const std::uint64_t hundreds = ((quads * 10486) >> 20) & ((std::uint64_t{0x7F} << 32) | 0x7F);
        // Lanes of 16 bits: the four pairs, the first in the lowest lane.
        const std::uint64_t pairs = hundreds | ((quads - hundreds * 100) << 16);
        // x / 10 for x below 100 is x * 103 >> 10.
        const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
        // Bytes: the first digit in the lowest, so first in memory.
        const std::uint64_t text = (tens | ((pairs - tens * 10) << 8)) + 0x3030303030303030ULL;
        std::memcpy(out, &text, sizeof text);
    } else {
        const std::uint32_t high = digits / 10000;
        const std::uint32_t low = digits % 10000;
        std::memcpy(out, kDigitPairs + std::size_t{2} * (high / 100), 2);
        std::memcpy(out + 2, kDigitPairs + std::size_t{2} * (high % 100), 2);
        std::memcpy(out + 4, kDigitPairs + std::size_t{2} * (low / 100), 2);
        std::memcpy(out + 6, kDigitPairs + std::size_t{2} * (low % 100), 2);
    }
}

#if defined(__SSE2__)
// The sixteen digits of high * 10^8 + low (each below 10^8) at `out`;
// returns which of them are zeros, bit i for the digit i.
std::uint32_t WriteSixteen(char *out, std::uint32_t high, std::uint32_t low) noexcept {
    // The same splits as WriteEight's, in the lanes of one register: 64 bits
    // for each eight digits, 32 for each four, 16 for each two.
    const __m128i eights = _mm_set_epi64x(low, high);
    // x / 10^4 for x below 10^8 is x * 0xD1B71759 >> 45.
    const __m128i fours = _mm_srli_epi64(_mm_mul_epu32(eights, _mm_set1_epi32(static_cast<int>(0xD1B71759U))), 45);
    const __m128i lastFours = _mm_sub_epi32(eights, _mm_mul_epu32(fours, _mm_set1_epi32(10000)));
    const __m128i quads = _mm_or_si128(fours, _mm_slli_epi64(lastFours, 32));
    // x / 100 for x below 10^4 is x * 5243 >> 19.
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(quads, _mm_set1_epi16(5243)), 3);
    // The multipliers hidden from the compiler, which would otherwise spell
    // each multiplication as a run of shifts and additions (more instructions).
    __m128i hundred = _mm_set1_epi16(100);
    __m128i ten = _mm_set1_epi16(10);
    __asm__("" : "+x"(hundred), "+x"(ten));
    const __m128i lastTwos = _mm_sub_epi16(quads, _mm_mullo_epi16(hundreds, hundred));
    const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(lastTwos, 16));
    // x / 10 for x below 100 is x * 6554 >> 16.
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, ten));
    const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_add_epi8(digits, _mm_set1_epi8('0')));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())));
}
#else
// floor(log10(digits)) + 1 for digits above 0.
int DigitCount(std::uint64_t digits) noexcept {
    static constexpr std::array<std::uint64_t, 20> kPowers = {1ULL,
                                                              10ULL,
                                                              100ULL,
                                                              1000ULL,
                                                              10000ULL,
                                                              100000ULL,
                                                              1000000ULL,
                                                              10000000ULL,
                                                              100000000ULL,
                                                              1000000000ULL,
                                                              10000000000ULL,
                                                              100000000000ULL,
                                                              1000000000000ULL,
                                                              10000000000000ULL,
                                                              100000000000000ULL,
                                                              1000000000000000ULL,
                                                              10000000000000000ULL,
                                                              100000000000000000ULL,
                                                              1000000000000000000ULL,
                                                              10000000000000000000ULL};
    // floor(log10) from the bit width, off by at most one below.
    const int estimate = (static_cast<int>(std::bit_width(digits)) * 1233) >> 12;
    return estimate + static_cast<int>(digits >= kPowers[static_cast<std::size_t>(estimate)]);
}
#endif

// The scientific form: "d.ddde-05", "1e+300".
char *WriteScientific(char *p, const char *digits, int n, int e) noexcept {
    p[0] = digits[0];
    if (n > 1) {
        p[1] = '.';
        std::memcpy(p + 2, digits + 1, 16);
        p += n + 1;
    } else {
        p += 1;
    }
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    const int magnitude = e < 0 ? -e : e;
    if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
    std::memcpy(p, kDigitPairs + std::size_t{2} * static_cast<std::size_t>(magnitude % 100), 2);
    return p + 2;
}

// The text of significand * 10^exponent (significand above 0 and below
// 10^17), fixed where that is no longer than scientific. The digits are made
// as 17, with leading zeros, and copied a fixed 16 or 17 bytes at a time,
// whatever their count, so `p` needs the room kShortestRoom gives; the bytes
// past the text are left undefined.
char *WriteDecimal(char *p, std::uint64_t significand, int exponent) noexcept {
    // Room behind the 17 digits for those copies, which read no further
    // than its 16th byte: only that much is filled.
    std::array<char, 40> text; // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    // The first nine digits (below 10^9, so in 32 bits) and the last eight.
    const auto nine = static_cast<std::uint32_t>(significand / kTenTo8);
    const auto low = static_cast<std::uint32_t>(significand - std::uint64_t{nine} * kTenTo8);
    const std::uint32_t top = nine / kTenTo8;
    const std::uint32_t high = nine - top * kTenTo8;
    text[0] = static_cast<char>('0' + top);
    std::memset(text.data() + 17, 0, 16);
#if defined(__SSE2__)
    // Bit i for a digit i of 17 other than 0 (one is): the first and the
    // last of them bound the digits that count.
    const std::uint32_t nonZero = ((WriteSixteen(text.data() + 1, high, low) ^ 0xFFFFU) << 1) | std::uint32_t{top != 0};
    const int first = __builtin_ctz(nonZero);
    const int count = 17 - first;                      // without the leading zeros
    const int n = 32 - __builtin_clz(nonZero) - first; // without the trailing zeros too
#else
    WriteEight(text.data() + 1, high);
    WriteEight(text.data() + 9, low);
    const int count = DigitCount(significand);
    const char *end = text.data() + 17;
    while (end[-1] == '0')
        --end;
    const int n = count - static_cast<int>(text.data() + 17 - end);
#endif
    const char *const digits = text.data() + 17 - count;
    const int e = exponent + count - 1; // the scientific form's
    // The scientific form's length where its exponent has two digits.
    const int scientific = n + (n > 1 ? 1 : 0) + 4;
    if (e >= 0) {
        if (e < n - 1) { // the point among the digits, at most 16 before it and after it
            std::memcpy(p, digits, 16);
            p[e + 1] = '.';
            std::memcpy(p + e + 2, digits + e + 1, 16);
            return p + n + 1;
        }
        // An integer: below 2^53 here, so at most 16 digits.
        if (e + 1 > scientific) return WriteScientific(p, digits, n, e);
        std::memcpy(p, digits, 17);
        std::memset(p + n, '0', 16);
        return p + e + 1;
    }
    // "0.", then the zeros, n + 1 - e characters: at most three zeros before
    // scientific is the shorter.
    if (n + 1 - e > scientific) return WriteScientific(p, digits, n, e);
    constexpr std::array<char, 8> kLeading = {'0', '.', '0', '0', '0', '0', '0', '0'};
    std::memcpy(p, kLeading.data(), kLeading.size());
    std::memcpy(p + 1 - e, digits, 17);
    return p + n + 1 - e;
}

// From 2^53 on, infinity and NaN: the standard library's text (out of line,
// reached by a jump).
[[gnu::noinline]] char *WriteLarge(char *out, double value) noexcept {
#if defined(__cpp_lib_to_chars)
    return std::to_chars(out, out + kShortestRoom, value).ptr;
#else
    return fallback::DoubleToCharsShortest(out, out + kShortestRoom, value).ptr;
#endif
}

} // namespace

char *WriteShortest(char *out, double value) noexcept {
    std::uint64_t bits = 0; // std::bit_cast, which emscripten's library lacks
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kTwoTo53 = std::uint64_t{1075} << 52; // its bits; infinity and NaN above
    if (magnitude >= kTwoTo53) return WriteLarge(out, value);
    *out = '-'; // kept for a negative value
    out += bits >> 63;
    if (magnitude == 0) {
        *out = '0';
        return out + 1;
    }
    const Decimal d = ShortestDecimal(magnitude);
    return WriteDecimal(out, d.Digits, d.Exponent);
}

std::to_chars_result ShortestToChars(char *first, char *last, double value) noexcept {
    if (static_cast<std::size_t>(last - first) >= kShortestRoom) return {WriteShortest(first, value), std::errc{}};
    std::array<char, kShortestRoom> text; // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    char *const end = WriteShortest(text.data(), value);
    return fallback::Copy(first, last, text.data(), static_cast<std::size_t>(end - text.data()));
}
#endif

} // namespace talvern::number_text
