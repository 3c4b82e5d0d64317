#pragma once

// Files named on the command line. Names are UTF-8 on every system: on
// Windows the program reads its arguments as UTF-16 and hands them on as
// UTF-8, so a name in any script reaches the file system unchanged.

#include <cstdio>
#include <filesystem>
#include <string>

namespace talvern::cli {

// The path a UTF-8 name denotes (on Linux and macOS the bytes as they are).
[[nodiscard]] std::filesystem::path PathFromUtf8(const std::string &name);

// fopen for a UTF-8 name; null with errno set when it cannot be opened.
[[nodiscard]] std::FILE *OpenFile(const std::string &name, const char *mode);

} // namespace talvern::cli
