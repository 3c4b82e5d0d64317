#pragma once

// A table of comparisons, one per record, streamed from a CSV or TSV source
// to rows of results.

#include "cli/extras.h"
#include "cli/outcome.h"
#include "cli/record_reader.h"
#include "cli/row_writer.h"
#include "stats/effect_sizes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::cli {

// The columns a table is read from, one row each: its key (the column's
// default name, and for an entry the option of a single comparison: --m1)
// and the entry it fills (none: the id).
struct InputColumn {
    std::string_view Key;
    std::optional<stats::InputItem> Entry;
};
inline constexpr std::array<InputColumn, 7> kInputColumns = {{
    {"id", std::nullopt},
    {"m1", stats::InputItem::M1},
    {"sd1", stats::InputItem::SD1},
    {"n1", stats::InputItem::N1},
    {"m2", stats::InputItem::M2},
    {"sd2", stats::InputItem::SD2},
    {"n2", stats::InputItem::N2},
}};
inline constexpr std::size_t kKeyCount = kInputColumns.size();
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
    Rules EntryRules = Rules::Research;
    ExtrasOptions Extras;
    // The threads that compute rows: 0 for one per core; 1 computes on the
    // calling thread alone. The output is the same byte for byte.
    unsigned Threads = 0;
    // How many records a thread takes at a time.
    std::size_t BatchRecords = 1024;
};

struct TableResult {
    std::string Error; // a table that cannot be read at all: no header, a missing column
    std::int64_t Rows = 0;
    // Rows by kind (indexed by stats::CalcKind), with the first few lines of
    // each kind.
    static constexpr std::size_t kLinesKept = 5;
    std::array<std::int64_t, 4> Count{};
    std::array<std::vector<std::int64_t>, 4> FirstLines;
};

// Told now and then how many rows have been written, and once at the end.
using RowsWritten = std::function<void(std::int64_t rows)>;

// Reads the header, then writes one row per record, in input order: memory
// holds a few blocks of input and output per thread, however many rows.
[[nodiscard]] TableResult ProcessTable(ByteSource &input, ByteSink &output, const TableOptions &options,
                                       const RowsWritten &rowsWritten = {});

} // namespace talvern::cli
