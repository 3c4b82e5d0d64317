// The entry reader on arbitrary bytes, as a pasted entry or a table cell may
// hold: the value of accepted text is finite and is what the C library reads
// from the same text; the grammar decides, not from_chars; and with the
// window's bounds a mean is taken exactly when it is 0 or within them.

#include "fuzz_check.h"
#include "number_text/entries.h"
#include "number_text/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using talvern::number_text::NumberError;
using talvern::number_text::ReadNumber;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The accepted grammar, written out again: -?(D+(.D*)?|.D+)([eE][+-]?D+)?
bool LooksLikeANumber(std::string_view s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    const bool before = digits();
    bool after = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        after = digits();
    }
    if (!before && !after) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

// A mean of the window: refused by the bounds exactly when its value is
// beyond them, with the bounds' message.
void CheckWindowBounds(const std::string &text, const talvern::number_text::ParsedNumber &parsed) {
    using namespace talvern::number_text;
    const EntryTexts texts = {text, "1", "3", "1", "1", "3"};
    Comparison comparison;
    const auto fault = ReadEntries(texts, EntryBounds::Window, comparison);
    const double size = std::fabs(parsed.Value);
    const bool within = !parsed.Error && (size == 0.0 || (size >= 0.00001 && size <= 999999.0));
    const std::string shown = text.substr(0, 80);
    FUZZ_CHECK(within == !fault, "\"%s\" (%.17g) %s by the window's bounds", shown.c_str(), parsed.Value,
               fault ? "refused" : "taken");
    if (within) {
        FUZZ_CHECK(comparison.Control.Mean == parsed.Value, "\"%s\" read as a different mean", shown.c_str());
    } else {
        FUZZ_CHECK(fault->Item == talvern::stats::InputItem::M1, "\"%s\" blamed on another entry", shown.c_str());
        const bool number = parsed.Error != NumberError::NotANumber;
        FUZZ_CHECK(fault->Message.ends_with(number ? "in Size." : "Must Be a Number."), "\"%s\": %s", shown.c_str(),
                   fault->Message.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const auto parsed = ReadNumber(text);
    CheckWindowBounds(text, parsed);
    const std::string_view trimmed = Trimmed(text);
    const std::string shown = text.substr(0, 80);

    if (!parsed.Error) {
        FUZZ_CHECK(std::isfinite(parsed.Value), "accepted \"%s\" as %g", shown.c_str(), parsed.Value);
        FUZZ_CHECK(trimmed.empty() || LooksLikeANumber(trimmed), "accepted \"%s\"", shown.c_str());
        if (trimmed.empty()) {
            FUZZ_CHECK(parsed.Value == 0.0, "blank text \"%s\" gave %g", shown.c_str(), parsed.Value);
        } else {
            // strtod rounds correctly too; the same text must give the same double.
            const std::string number(trimmed);
            errno = 0;
            char *end = nullptr;
            const double expected = std::strtod(number.c_str(), &end);
            FUZZ_CHECK(end == number.c_str() + number.size(), "strtod stops early in \"%s\"", shown.c_str());
            FUZZ_CHECK(expected == parsed.Value || (std::isnan(expected) && std::isnan(parsed.Value)),
                       "\"%s\" read as %.17g, strtod gives %.17g", shown.c_str(), parsed.Value, expected);
        }
        return 0;
    }

    if (*parsed.Error == NumberError::NotANumber) {
        FUZZ_CHECK(parsed.Value == 0.0, "refused \"%s\" but kept %g", shown.c_str(), parsed.Value);
        FUZZ_CHECK(!LooksLikeANumber(trimmed), "\"%s\" refused as not a number", shown.c_str());
    } else {
        // Out of range: a number by its form whose value a double cannot hold.
        FUZZ_CHECK(LooksLikeANumber(trimmed), "\"%s\" refused as out of range", shown.c_str());
        const std::string number(trimmed);
        errno = 0;
        const double value = std::strtod(number.c_str(), nullptr);
        FUZZ_CHECK(errno == ERANGE || !std::isfinite(value), "\"%s\" (%.17g) refused as out of range", shown.c_str(),
                   value);
        // Too large reads as an infinity, too small as a zero, with the text's sign.
        const bool large = std::isinf(parsed.Value);
        FUZZ_CHECK(large ? std::fabs(value) > 1.0 : (parsed.Value == 0.0 && std::fabs(value) < 1.0),
                   "\"%s\" out of range the wrong way (%g)", shown.c_str(), parsed.Value);
        FUZZ_CHECK(std::signbit(parsed.Value) == (trimmed.front() == '-'), "\"%s\" lost its sign", shown.c_str());
    }
    return 0;
}
