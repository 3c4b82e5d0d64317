#pragma once

// What the drivers of the agreement tests with R share: one computation per
// line of blank-separated words on standard input, one line of tab-separated
// results on standard output. "NA" reads as a missing entry and is written
// for a statistic left out; numbers are written as the shortest text that
// reads back as the same double.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvern::test_driver {

inline std::string Number(double value) {
    if (std::isnan(value)) return "NA";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

inline double ReadDouble(const std::string &field) {
    if (field == "NA") return std::numeric_limits<double>::quiet_NaN();
    double value = 0.0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (result.ec != std::errc() || result.ptr != field.data() + field.size())
        throw std::runtime_error("not a number: " + field);
    return value;
}

inline std::optional<double> ReadOptional(const std::string &field) {
    if (field == "NA") return std::nullopt;
    return ReadDouble(field);
}

inline std::int64_t ReadSize(const std::string &field) {
    std::int64_t value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (result.ec != std::errc() || result.ptr != field.data() + field.size())
        throw std::runtime_error("not a size: " + field);
    return value;
}

// Runs compute on the words of each line that has any; the exit status: 2 at
// the first line it throws on (named on standard error), 1 if the output
// could not be written.
template <class Compute> int RunLines(Compute compute) {
    std::string line;
    int number = 0;
    while (std::getline(std::cin, line)) {
        ++number;
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        if (fields.empty()) continue;
        try {
            std::cout << compute(fields) << '\n';
        } catch (const std::exception &e) {
            std::cerr << "line " << number << ": " << e.what() << '\n';
            return 2;
        }
    }
    return std::cout.good() ? 0 : 1;
}

} // namespace talvern::test_driver
