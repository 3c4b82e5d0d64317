#pragma once

// Whether a stream is a terminal, on every system the program builds for.

#include <cstdio>

namespace talvern::cli {

[[nodiscard]] bool IsTerminal(std::FILE *stream) noexcept;

} // namespace talvern::cli
