// TextToNumber on arbitrary bytes, as a pasted entry may hold: the value of
// accepted text is finite and is what the C library reads from the same
// text; refused text gives 0; and the grammar decides, not from_chars.

#include "fuzz_check.h"
#include "platform/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using talvern::platform::NumberError;
using talvern::platform::TextToNumber;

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const auto parsed = TextToNumber(text);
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

    FUZZ_CHECK(parsed.Value == 0.0, "refused \"%s\" but kept %g", shown.c_str(), parsed.Value);
    if (*parsed.Error == NumberError::NotANumber) {
        FUZZ_CHECK(!LooksLikeANumber(trimmed), "\"%s\" refused as not a number", shown.c_str());
    } else {
        // Out of range: a number by its form whose value a double cannot hold.
        FUZZ_CHECK(LooksLikeANumber(trimmed), "\"%s\" refused as out of range", shown.c_str());
        const std::string number(trimmed);
        errno = 0;
        const double value = std::strtod(number.c_str(), nullptr);
        FUZZ_CHECK(errno == ERANGE || !std::isfinite(value), "\"%s\" (%.17g) refused as out of range", shown.c_str(),
                   value);
    }
    return 0;
}
