#pragma once

// talvern-cli run whole, through its Run entry, on temporary streams.

#include "cli/command.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::cli::test {

struct Ran {
    int status;
    std::string out;
    std::string err;
};

inline std::string Slurp(std::FILE *file) {
    std::rewind(file);
    std::string text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    return text;
}

inline Ran RunWith(const std::vector<std::string_view> &args, std::string_view input = {}) {
    std::FILE *in = std::tmpfile();
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    if (!input.empty()) std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    const int status = Run(args, in, out, err);
    Ran ran{status, Slurp(out), Slurp(err)};
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return ran;
}

} // namespace talvern::cli::test
