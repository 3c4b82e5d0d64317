#pragma once

// A table of comparisons, one per record, streamed from a CSV or TSV source
// to rows of results.

#include "cli/extras.h"
#include "cli/record_reader.h"
#include "cli/row.h"

#include <array>
#include <cstdint>
#include <string>

namespace talvern::cli {

// The columns the table is read from: "id" first, then m1, sd1, n1, m2, sd2, n2.
inline constexpr std::size_t kKeyCount = 7;
using ColumnNames = std::array<std::string, kKeyCount>;

[[nodiscard]] ColumnNames DefaultColumnNames();
// The position of `key` ("id", "m1", ...) in ColumnNames, or kKeyCount.
[[nodiscard]] std::size_t KeyIndex(std::string_view key) noexcept;

struct TableOptions {
    char Delimiter = 0;        // 0: from the header line
    bool DecimalComma = false; // "12,5" is 12.5 in the six entry columns (and "1.5" is refused)
    ColumnNames Columns = DefaultColumnNames();
    OutputFormat Format = OutputFormat::Csv;
    bool WithExtras = false;
    ExtrasOptions Extras;
};

struct TableResult {
    std::string Error; // a table that cannot be read at all: no header, a missing column
    std::int64_t Rows = 0;
    std::int64_t Refused = 0;
};

// Reads the header, then writes one row per record: never more than one
// block of input and one of output in memory.
[[nodiscard]] TableResult ProcessTable(ByteSource &input, ByteSink &output, const TableOptions &options);

} // namespace talvern::cli
