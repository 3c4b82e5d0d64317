/*
 * Splits CSV text into rows of fields for the tests to compare. Quotes are undone: a doubled quote
 * inside quotes gives one quote, and commas and line breaks inside quotes stay in the field. Only
 * an unquoted '\n' ends a row, so a '\r' stays in the field and text after the last '\n' forms no
 * row.
 */
#pragma once

// talvern-cli's CSV output read back for the tests.

#include <string>
#include <vector>

namespace talvern::table_text::test {

// The output's rows, split into fields, quotes undone.
inline std::vector<std::vector<std::string>> Rows(const std::string &csv) {
    std::vector<std::vector<std::string>> rows;
    // Each row starts with one empty field, so an empty line gives a row of one empty field and a
    // trailing comma adds an empty last field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            rows.push_back(std::move(fields));
            fields.assign(1, {});
        } else {
            fields.back() += c;
        }
    }
    return rows;
}

} // namespace talvern::table_text::test
