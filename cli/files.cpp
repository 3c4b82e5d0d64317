#include "cli/files.h"

#include <string_view>

namespace talvern::cli {

std::filesystem::path PathFromUtf8(const std::string &name) {
#ifdef _WIN32
    // A narrow name would be read in the ANSI code page, which cannot hold
    // every name (and differs from system to system).
    std::u8string utf8(name.size(), u8'\0');
    for (std::size_t i = 0; i < name.size(); ++i)
        utf8[i] = static_cast<char8_t>(name[i]);
    return std::filesystem::path(utf8);
#else
    return std::filesystem::path(name);
#endif
}

std::FILE *OpenFile(const std::string &name, const char *mode) {
#ifdef _WIN32
    const std::string_view narrow(mode);
    const std::wstring wide(narrow.begin(), narrow.end()); // "rb", "wb": ASCII
    return _wfopen(PathFromUtf8(name).c_str(), wide.c_str());
#else
    return std::fopen(name.c_str(), mode);
#endif
}

} // namespace talvern::cli
