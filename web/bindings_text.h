#pragma once

// What both halves of the page's interface write the same way: a text handed
// to JavaScript, and a level as the page shows it.

#include "number_text/number_text.h"

#include <emscripten/val.h>

#include <cmath>
#include <string>
#include <string_view>

namespace talvern::web {

inline emscripten::val Text(std::string_view text) {
    return emscripten::val(std::string(text)); // embind passes std::string as UTF-8
}

// A level as a percentage: 0.95 is "95".
inline std::string Percent(double level) {
    // 0.95 * 100 is not 95 exactly: round away the binary noise.
    return number_text::FormatShortest(std::round(level * 1e12) / 1e10);
}

} // namespace talvern::web
