#pragma once

// The seven pictures the windows show, each read from the resource folder on
// first use and then shared for the life of the process. A read that yields
// nothing is tried again at the next call.

#include "platform/pictures.h"

#include <string_view>

namespace talvern {

[[nodiscard]] platform::Picture Question(); // "Question.tiff": the help symbol
[[nodiscard]] platform::Picture dEqt();     // "dEqt.jpg": Cohen's d
[[nodiscard]] platform::Picture SpEqt();    // "SpEqt.jpg": the pooled standard deviation
[[nodiscard]] platform::Picture duEqt();    // "duEqt.jpg": Hedges's unbiased d
[[nodiscard]] platform::Picture SdEqt();    // "SdEqt.jpg": the standard deviation of the unbiased d
[[nodiscard]] platform::Picture CLEqt();    // "CLEqt.jpg": the common-language effect size
[[nodiscard]] platform::Picture d();        // "d.jpg": the About window's picture

// The picture whose accessor has that name ("Question", ...); nothing for any
// other name. Start-up installs it as the windows' picture provider.
[[nodiscard]] platform::Picture PictureNamed(std::string_view name);

} // namespace talvern
