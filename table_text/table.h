#pragma once

// A table of comparisons, one per record, streamed from a CSV or TSV source
// to rows of results.

#include "stats/effect_sizes.h"
#include "stats/meta_analysis.h"
#include "table_text/columns.h"
#include "table_text/design_rows.h"
#include "table_text/record_reader.h"
#include "table_text/row_writer.h"
#include "table_text/sources.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::table_text {

// How a table's messages name the front end's controls: talvern-cli's
// options, unless a front end with other controls (the page's) gives its own
// words. The refusals stay the same; only the control named differs.
struct ControlWords {
    // "the header has no column "m1" (name the columns to use with --map)"
    std::string_view NameColumns = "name the columns to use with --map";
    // "option --map: column "x" is given to two keys (...)"
    std::string_view Map = "option --map";
    // "give --delimiter tab", "... semicolon"
    std::string_view GiveDelimiter = "give --delimiter";
    // "(and --decimal-comma if its numbers are written 12,5)"
    std::string_view AlsoDecimalComma = "--decimal-comma";
    // a row's "For a decimal comma, give --decimal-comma."
    std::string_view GiveDecimalComma = "give --decimal-comma";
    // a row's "With --decimal-comma, a point is not read ..."
    std::string_view UnderDecimalComma = "With --decimal-comma";
};

struct TableOptions {
    char Delimiter = 0;        // 0: from the header line
    bool DecimalComma = false; // "12,5" is 12.5 in the six entry columns (and "1.5" is refused)
    ColumnNames Columns = DefaultColumnNames();
    MappedKeys Mapped{}; // a mapped name that is not a column is refused
    ControlWords Words;
    OutputFormat Format = OutputFormat::Csv;
    // A CSV's text cells that a spreadsheet would run as formulas written as
    // text (RowWriter::WriteFormulasAsText).
    bool SpreadsheetSafe = false;
    bool WithExtras = false;
    Rules EntryRules = Rules::Research;
    double MeanCiLevel = 0.95; // of ci1_lower ... ci2_upper, where a row has no ci_level
    stats::ExtrasOptions Extras;
    // What yi and vi hold in a table with the designs' columns; given, a
    // table without another design's columns gets them too.
    std::optional<stats::Measure> Measure;
    // One comparison as the line a paper needs; for a table, the designs'
    // columns with a column of each row's line.
    bool ReportApa = false;
    // Every row gets the designs' columns, whatever the header (pooling reads
    // each row's yi and vi from them).
    bool WithDesigns = false;
    // For a front end that computes rows on threads (talvern-cli): how many,
    // 0 for one per core, and how many bytes of input a thread takes at a
    // time (more for a record longer than that). The output is the same byte
    // for byte; ProcessTable itself uses neither.
    unsigned Threads = 0;
    std::size_t ThreadBlockBytes = std::size_t{1} << 16;
    // The reader's first block of input; a longer record makes it grow.
    std::size_t ReadBlockBytes = std::size_t{1} << 20;
};

// The factor behind the extras' unbiased d, yi and vi when none is chosen
// (talvern-cli without --correction): the window's table under the window's
// rules, as the window's unbiased d; otherwise the exact factor, whose yi and
// vi are meta-analysis packages' (metafor's escalc).
[[nodiscard]] constexpr stats::Correction DefaultCorrection(Rules rules) noexcept {
    return rules == Rules::Window ? stats::Correction::Table : stats::Correction::Exact;
}

// Why a whole table cannot be read, where a front end asks it in its own way.
enum class TableErrorKind {
    None,
    Other,
    // The header has metafor's names, m1i ... n2i, which do not say which
    // group is the control: TableResult::Error says so and how to say which.
    MetaforNames,
};

// What the refusal of metafor's names says before how talvern-cli is told
// which group is the control.
inline constexpr std::string_view kMetaforNamesSaid =
    "the header uses metafor's names (m1i, sd1i, n1i, m2i, sd2i, n2i), which do not say which group is the control";

struct TableResult {
    std::string Error; // a table that cannot be read at all: no header, a missing column
    TableErrorKind ErrorKind = TableErrorKind::None;
    std::int64_t Rows = 0;
    // Rows by kind (indexed by stats::CalcKind), with the first few lines of
    // each kind.
    static constexpr std::size_t kLinesKept = 5;
    std::array<std::int64_t, 4> Count{};
    std::array<std::vector<std::int64_t>, 4> FirstLines;
    // Rows whose sources disagree beyond rounding (or one of which cannot be
    // used), whatever their kind, with the first few lines.
    std::int64_t Disagreeing = 0;
    std::vector<std::int64_t> DisagreeingLines;
};

// Told now and then how many rows have been written, and once at the end.
using RowsWritten = std::function<void(std::int64_t rows)>;

// A table's header, read and resolved: where each key's column is, and how
// each record becomes its row.
class TableRows {
public:
    // Reads the header from `reader`, and looks at the first record, which
    // the reader then gives again: a header one field shorter than its rows
    // (R's write.table) has the row names first, under no name. Error() says
    // why the table cannot be read at all (no header, a missing column, a
    // --map that names what is not there).
    TableRows(RecordReader &reader, const TableOptions &options);

    [[nodiscard]] const std::string &Error() const noexcept { return error_; }
    [[nodiscard]] TableErrorKind ErrorKind() const noexcept { return errorKind_; }
    [[nodiscard]] const TableOptions &Options() const noexcept { return options_; }
    // The options of the extras to write, or null without them.
    [[nodiscard]] const stats::ExtrasOptions *ExtrasWritten() const noexcept;
    // Whether the rows have the designs' columns (table_text/design_rows.h).
    [[nodiscard]] DesignColumns DesignsWritten() const noexcept {
        return !designs_ ? DesignColumns::None : designs_->Report ? DesignColumns::WithReport : DesignColumns::Designs;
    }
    // The names of the columns passed through, as the header gives them.
    [[nodiscard]] const std::vector<std::string> &PassThroughNames() const noexcept { return passThroughNames_; }

    // What one thread keeps from record to record: the row it returns points
    // into it.
    struct Scratch {
        explicit Scratch(std::size_t passThroughColumns) : PassThrough(passThroughColumns) {}
        std::vector<std::string_view> PassThrough;
        // The row's texts by key: those of keys the table has no column for
        // stay empty, so only the others are set from row to row.
        KeyTexts Texts{};
        std::array<std::string, kKeyCount> DecimalComma; // texts as --decimal-comma reads them
        std::string Message;
        stats::Extras Extras;
        DesignValues Design;
    };
    [[nodiscard]] Scratch NewScratch() const { return Scratch(passThrough_.size()); }

    // One record's row, with its pass-through values in `scratch`.
    [[nodiscard]] RowResult Compute(const std::vector<std::string_view> &fields, std::int64_t line,
                                    Scratch &scratch) const;

private:
    const TableOptions &options_;
    stats::ExtrasCalculator calculator_;
    SourceOptions sourceOptions_;
    std::optional<DesignOptions> designs_;
    std::string error_;
    TableErrorKind errorKind_ = TableErrorKind::None;
    std::array<std::optional<std::size_t>, kKeyCount> keyColumn_;
    std::vector<std::size_t> passThrough_;
    std::vector<std::string> passThroughNames_;
    std::vector<std::string> headerNames_;
    std::size_t width_ = 0;
};

// Counts a row in the result, by its kind.
void Count(const RowResult &row, TableResult &result);
// Adds the counts of a later stretch of rows.
void AddCounts(const TableResult &later, TableResult &result);

// Writes the rows of the records after the header, in input order, and counts them.
using WriteRows = std::function<void(RecordReader &reader, ByteSink &output, const TableRows &rows, TableResult &result,
                                     const RowsWritten &rowsWritten)>;

// On the calling thread, one record after the other.
void WriteRowsInOrder(RecordReader &reader, ByteSink &output, const TableRows &rows, TableResult &result,
                      const RowsWritten &rowsWritten);

// Reads the header, then writes the CSV header and one row per record, in
// input order, by `write`: memory holds a block of input and of output,
// however many rows.
//
//   StringSource in("m1,sd1,n1,m2,sd2,n2\n100,15,20,110,15,20\n"); StringSink out;
//   ProcessTable(in, out, {}).Count[Complete] == 1
[[nodiscard]] TableResult ProcessTable(ByteSource &input, ByteSink &output, const TableOptions &options,
                                       const RowsWritten &rowsWritten = {}, const WriteRows &write = WriteRowsInOrder);

} // namespace talvern::table_text
