/*
 * Turns a delimited table of group statistics into result rows. TableRows reads the header once
 * and checks the --map names. It then places each key in a column and keeps the other columns to
 * pass through, so that Compute only has to pick a row's fields by column. Compute hands those
 * fields to ComputeDesignRow or ComputeSourcedRow and puts the line and column in front of any
 * refusal. ProcessTable writes the header and then calls `write` (WriteRowsInOrder, for one),
 * which computes, counts and writes each row using one Scratch. Count and AddCounts total the rows
 * by kind and keep only the first few lines of each.
 */
#include "table_text/table.h"

#include "number_text/entries.h"
#include "number_text/number_text.h"
#include "table_text/outcome.h"
#include "table_text/sources.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace talvern::table_text {
namespace {

// Key 0 is the row's id, which holds no number; the entries run from key 1 to kEntryCount.
constexpr std::size_t kIdKey = 0;

std::string LinePrefix(std::int64_t line, std::size_t column, std::string_view name) {
    std::string text = "Line " + std::to_string(line) + ", column " + std::to_string(column + 1);
    if (!name.empty()) {
        text += " (";
        text += name;
        text += ')';
    }
    text += ": ";
    return text;
}

// metafor's escalc names its groups 1 and 2 and takes group 1 minus group 2;
// which of them is the control is the user's to say.
constexpr std::array<std::string_view, 6> kMetaforNames = {"m1i", "sd1i", "n1i", "m2i", "sd2i", "n2i"};
// Added after kMetaforNamesSaid only when the header fails for want of a source and carries all
// six escalc names.
constexpr std::string_view kMetaforNamesHow =
    "; talvern-cli's group 1 is the control group and its differences are group 2 minus group 1. Say "
    "which with --map:\n"
    "  if m1i is the treatment group (escalc's m1i - m2i), as in most meta-analyses:\n"
    "    --map m2=m1i,sd2=sd1i,n2=n1i,m1=m2i,sd1=sd2i,n1=n2i\n"
    "  if m1i is the control group:\n"
    "    --map m1=m1i,sd1=sd1i,n1=n1i,m2=m2i,sd2=sd2i,n2=n2i";

// True only when each of the six escalc names matches some trimmed header field, by
// SameColumnName's rules.
bool UsesMetaforNames(const std::vector<std::string_view> &header) {
    return std::all_of(kMetaforNames.begin(), kMetaforNames.end(), [&](std::string_view name) {
        return std::any_of(header.begin(), header.end(), [&](std::string_view column) {
            return SameColumnName(number_text::TrimBlanks(column), name);
        });
    });
}

// Where each key's column is, and which columns pass through.
struct Layout {
    // The header column of each key, or none when the table lacks it.
    std::array<std::optional<std::size_t>, kKeyCount> KeyColumn;
    // Columns that no key claims, in header order; their cells are written through unchanged.
    std::vector<std::size_t> PassThrough;
    // The trimmed names of PassThrough, index for index.
    std::vector<std::string> Names;
};

// The names of the six entries' columns (means, SDs and sizes) that `header`
// lacks, quoted, or empty.
std::string MissingColumns(const std::vector<std::string_view> &header, const ColumnNames &wanted) {
    std::string missing;
    // Only keys 1 to kEntryCount are checked, so a result looks like "\"m2\", \"n2\"".
    for (std::size_t key = kIdKey + 1; key <= number_text::kEntryCount; ++key) {
        const bool found = std::any_of(header.begin(), header.end(), [&](std::string_view name) {
            return SameColumnName(number_text::TrimBlanks(name), wanted[key]);
        });
        if (!found) missing += (missing.empty() ? "\"" : ", \"") + wanted[key] + '"';
    }
    return missing;
}

// Shown is how the message names the delimiter; Option is the word given after GiveDelimiter.
struct DelimiterName {
    char Delimiter;
    std::string_view Shown;
    std::string_view Option;
};
constexpr std::array<DelimiterName, 3> kDelimiters = {
    {{',', "\",\"", "comma"}, {'\t', "tabs", "tab"}, {';', "\";\"", "semicolon"}}};

// Added only for a tab or semicolon suggestion, and only while the decimal comma is off.
constexpr std::string_view kDecimalCommaHint = " if its numbers are written 12,5";

// Why a header without the entries' columns may have been split at the wrong
// delimiter, as a clause to add to the message; empty if nothing suggests it.
std::string DelimiterHint(const std::vector<std::string_view> &header, char used, const ColumnNames &wanted,
                          bool decimalComma, const ControlWords &words) {
    // Empty when --decimal-comma is already given, so the hint does not repeat it.
    const std::string alsoDecimalComma =
        decimalComma ? "" : " (and " + std::string(words.AlsoDecimalComma) + std::string(kDecimalCommaHint) + ')';
    // Rejoins the fields with the delimiter used, so that the line can be split again at each of
    // the others.
    std::string line;
    for (const std::string_view name : header) {
        if (!line.empty()) line += used;
        line += name;
    }
    // The first other delimiter whose split gives more than one field and every entry column wins.
    // For example, "m1;sd1;n1;m2;sd2;n2" read at ',' is one field, and split at ';' it holds all
    // six.
    for (const DelimiterName &other : kDelimiters) {
        if (other.Delimiter == used) continue;
        std::vector<std::string_view> names;
        std::string_view rest = line;
        for (;;) {
            const std::size_t at = rest.find(other.Delimiter);
            names.push_back(rest.substr(0, at));
            if (at == std::string_view::npos) break;
            rest.remove_prefix(at + 1);
        }
        if (names.size() > 1 && MissingColumns(names, wanted).empty()) {
            std::string hint = "; split at " + std::string(other.Shown) +
                               " it has them all: " + std::string(words.GiveDelimiter) + ' ' +
                               std::string(other.Option);
            if (other.Delimiter != ',') hint += alsoDecimalComma;
            return hint;
        }
    }
    // The fallback when no split finds all six columns but the header is one field holding ';'.
    if (header.size() == 1 && header[0].find(';') != std::string_view::npos) {
        return "; it is one field holding \";\": for a file separated by semicolons, " +
               std::string(words.GiveDelimiter) + " semicolon" + alsoDecimalComma;
    }
    return {};
}

// "m2=m1i", as --map gives a key its column.
std::string MapItem(std::size_t key, const ColumnNames &names) {
    return "\"" + std::string(kInputColumns[key].Key) + '=' + names[key] + '"';
}

// Why the columns --map names cannot be read as asked: a name that is not a
// column of the header, or a column that a mapped key shares with a key
// that goes by its own name. Empty when they can.
std::string MappingError(const std::vector<std::string_view> &header, const ColumnNames &names,
                         const MappedKeys &mapped, std::string_view option) {
    // Each key's first header column whose trimmed text matches its name.
    std::array<std::optional<std::size_t>, kKeyCount> column;
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        for (std::size_t c = 0; c < header.size() && !column[key]; ++c) {
            if (SameColumnName(number_text::TrimBlanks(header[c]), names[key])) column[key] = c;
        }
        // Only a mapped key must exist; a key going by its own name may be absent.
        if (mapped[key] && !column[key]) {
            return std::string(option) + ": " + std::string(kInputColumns[key].Key) + '=' + names[key] +
                   ": the header has no column \"" + names[key] + '"';
        }
    }
    // Reports the first mapped key found sharing its column with any other key. If m1 is mapped to
    // "sd1" and sd1 keeps its name, both resolve to one column, and the message ends "(\"m1=sd1\",
    // and sd1 by its name)".
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        if (!mapped[key] || !column[key]) continue;
        for (std::size_t other = 0; other < kKeyCount; ++other) {
            if (other == key || column[other] != column[key]) continue;
            const std::string second = mapped[other]
                                           ? " and " + MapItem(other, names)
                                           : ", and " + std::string(kInputColumns[other].Key) + " by its name";
            return std::string(option) + ": column \"" + names[key] + "\" is given to two keys (" +
                   MapItem(key, names) + second + ')';
        }
    }
    return {};
}

// Fills `layout` and returns an error or empty; `kind` is set only to MetaforNames, leaving the
// caller to classify other errors.
std::string ResolveLayout(const std::vector<std::string_view> &header, const ColumnNames &wanted, Rules rules,
                          const ControlWords &words, Layout &layout, TableErrorKind &kind) {
    std::array<bool, kKeyCount> present{};
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        // A key whose wanted name is empty is treated as absent.
        if (wanted[key].empty()) continue; // a key mapped to no column
        for (std::size_t column = 0; column < header.size(); ++column) {
            if (!SameColumnName(number_text::TrimBlanks(header[column]), wanted[key])) continue;
            // A name appearing twice is refused, since either column could be the key's.
            if (layout.KeyColumn[key]) return "the header names column \"" + wanted[key] + "\" twice";
            layout.KeyColumn[key] = column;
        }
        present[key] = layout.KeyColumn[key].has_value();
    }
    // A header needs the columns of one source at least, not of every source;
    // the window's rules read means and SDs alone.
    std::string error = HeaderSourceError(present, wanted, words.NameColumns);
    // When HasDesignInput holds for the columns present, the header is accepted without a complete
    // source.
    if (HasDesignInput(present)) error.clear();
    // Window rules demand all six entry columns and override anything decided above, including a
    // cleared error.
    if (rules == Rules::Window) {
        std::string missing;
        for (std::size_t key = 1; key <= number_text::kEntryCount; ++key) {
            if (!present[key]) missing += (missing.empty() ? "\"" : ", \"") + wanted[key] + '"';
        }
        if (!missing.empty())
            error = "the header has no column " + missing + " (" + std::string(words.NameColumns) + ')';
    }
    if (!error.empty() && UsesMetaforNames(header)) {
        kind = TableErrorKind::MetaforNames;
        return std::string(kMetaforNamesSaid) + std::string(kMetaforNamesHow);
    }
    if (!error.empty()) return error;
    // R's write.csv puts the row names first, under an empty name.
    if (!layout.KeyColumn[kIdKey] && header.size() > 1 && number_text::TrimBlanks(header[0]).empty())
        layout.KeyColumn[kIdKey] = 0;
    // Every column held by a key, the id included, is kept out of the pass-through.
    for (std::size_t column = 0; column < header.size(); ++column) {
        if (std::find(layout.KeyColumn.begin(), layout.KeyColumn.end(), column) != layout.KeyColumn.end()) continue;
        layout.PassThrough.push_back(column);
        layout.Names.emplace_back(number_text::TrimBlanks(header[column]));
    }
    return {};
}

// Exchanges the decimal comma and the point: "12,5" then reads as 12.5, and
// "1.234", which could be a thousands separator, is not a number. The number
// grammar itself stays one.
void SwapDecimalSeparators(std::string &text) noexcept {
    // "1.234,5" becomes "1,234.5", so under --decimal-comma only the comma reads as the decimal
    // mark.
    for (char &c : text) {
        if (c == ',') {
            c = '.';
        } else if (c == '.') {
            c = ',';
        }
    }
}

// A clause for an entry that is not a number because of its decimal
// separator: one that --decimal-comma would read, or a point under it.
std::string DecimalHint(std::string_view field, bool decimalComma, const ControlWords &words) {
    // Under --decimal-comma the hint only concerns a point, which is never read.
    if (decimalComma) {
        return field.find('.') != std::string_view::npos
                   ? ' ' + std::string(words.UnderDecimalComma) +
                         ", a point is not read (it could be a thousands separator)."
                   : "";
    }
    // Without --decimal-comma the hint is given only when swapping the separators makes the field
    // read as a number: "12,5" becomes "12.5".
    if (field.find(',') == std::string_view::npos) return {};
    std::string translated(field);
    SwapDecimalSeparators(translated);
    return number_text::ReadNumber(translated).Error
               ? ""
               : " For a decimal comma, " + std::string(words.GiveDecimalComma) + '.';
}

// The texts of every key but the id (which holds no number) as
// --decimal-comma reads them, kept in `storage`.
KeyTexts WithDecimalComma(const KeyTexts &texts, std::array<std::string, kKeyCount> &storage) {
    // The returned views point into `storage`, which must outlive them; the id keeps its text
    // untouched.
    KeyTexts translated = texts;
    for (std::size_t i = kIdKey + 1; i < kKeyCount; ++i) {
        storage[i].assign(texts[i]);
        SwapDecimalSeparators(storage[i]);
        translated[i] = storage[i];
    }
    return translated;
}

} // namespace

// A one-character name must match exactly, so "T" does not match "t". Longer names match ignoring
// ASCII case, so "SD1" matches "sd1".
bool SameColumnName(std::string_view name, std::string_view wanted) noexcept {
    if (wanted.size() == 1) return name == wanted;
    return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Each key named by its own key text, the names used when --map renames nothing.
ColumnNames DefaultColumnNames() {
    ColumnNames names;
    for (std::size_t i = 0; i < kKeyCount; ++i)
        names[i] = kInputColumns[i].Key;
    return names;
}

TableRows::TableRows(RecordReader &reader, const TableOptions &options)
    : options_(options),
      calculator_(options.Extras), sourceOptions_{options.EntryRules, options.MeanCiLevel, &options.Columns} {
    // An input without a first record is called empty if the reader did not fail, and otherwise
    // gets the reader's error.
    if (!reader.Next()) {
        error_ = !reader.Failed()         ? "the input is empty: it needs a header row"
                 : reader.Error().empty() ? "the input cannot be read"
                                          : reader.Error();
        return;
    }
    std::vector<std::string> names(reader.Fields().begin(), reader.Fields().end());
    // R's write.table leaves the row names' column out of the header: a
    // header one field shorter than its rows, which R reads as row names
    // first. So is it read here, as a first column with an empty name.
    if (reader.Next()) {
        if (reader.Fields().size() == names.size() + 1) names.insert(names.begin(), "");
        reader.Again();
    }
    const std::vector<std::string_view> header(names.begin(), names.end());
    // Every data row must have exactly this many fields.
    width_ = header.size();
    // The mapping is checked first, so a misspelt --map name is reported as such rather than as a
    // missing column.
    error_ = MappingError(header, options.Columns, options.Mapped, options.Words.Map);
    if (!error_.empty()) {
        errorKind_ = TableErrorKind::Other;
        return;
    }
    Layout layout;
    error_ = ResolveLayout(header, options.Columns, options.EntryRules, options.Words, layout, errorKind_);
    if (!error_.empty()) {
        // Any layout error other than the escalc one is Other.
        if (errorKind_ == TableErrorKind::None) errorKind_ = TableErrorKind::Other;
        // The delimiter hint is added only when entry columns are missing, the case a wrong split
        // produces.
        if (!MissingColumns(header, options.Columns).empty()) {
            error_ += DelimiterHint(header, reader.Delimiter(), options.Columns, options.DecimalComma, options.Words);
        }
        return;
    }
    keyColumn_ = layout.KeyColumn;
    std::array<bool, kKeyCount> present{};
    for (std::size_t key = 0; key < kKeyCount; ++key)
        present[key] = keyColumn_[key].has_value();
    // Key 0, the id, is left out; SetTableKeys fixes which texts Compute copies for every row.
    std::vector<std::size_t> keys;
    for (std::size_t key = 1; key < kKeyCount; ++key) {
        if (present[key]) keys.push_back(key);
    }
    SetTableKeys(sourceOptions_, std::move(keys));
    // Designs are evaluated only under Research rules, and only when a measure, an APA report or
    // designs are asked for, or when the header has a design column.
    if (options.EntryRules == Rules::Research &&
        (options.Measure || options.ReportApa || options.WithDesigns || HasDesignColumn(present))) {
        designs_.emplace(options.Measure, options.Extras.Level, options.MeanCiLevel);
        designs_->Report = options.ReportApa;
    }
    passThrough_ = std::move(layout.PassThrough);
    passThroughNames_ = std::move(layout.Names);
    // Trimmed names of every header column, the inserted blank one included, used to name columns
    // in messages.
    for (const std::string_view name : header)
        headerNames_.emplace_back(number_text::TrimBlanks(name));
}

// The calculator's options only when extras are to be written, and null otherwise.
const stats::ExtrasOptions *TableRows::ExtrasWritten() const noexcept {
    return options_.WithExtras ? &calculator_.Options() : nullptr;
}

// Results go into `scratch`, which is reused from row to row; row.Design points into it, so a row
// is good only until the next Compute with the same scratch.
RowResult TableRows::Compute(const std::vector<std::string_view> &fields, std::int64_t line, Scratch &scratch) const {
    std::string &message = scratch.Message;
    // A column past the row's end reads as empty.
    const auto field = [&](std::size_t column) { return column < fields.size() ? fields[column] : std::string_view{}; };
    RowResult row;
    row.Line = line;
    // The id and pass-through cells are taken before the width check, so a misaligned row still
    // carries them.
    if (keyColumn_[kIdKey]) row.Id = field(*keyColumn_[kIdKey]);
    for (std::size_t i = 0; i < scratch.PassThrough.size(); ++i)
        scratch.PassThrough[i] = field(passThrough_[i]);

    if (fields.size() != width_) {
        // A short or long row has lost its alignment with the header: any
        // number read from it could belong to another column.
        const std::size_t column = std::min(fields.size(), width_);
        message = LinePrefix(row.Line, column, column < width_ ? std::string_view(headerNames_[column]) : "");
        message += column < width_ ? "Missing; the row has " : "Extra field; the row has ";
        message += std::to_string(fields.size()) + " fields, the header " + std::to_string(width_) + '.';
        row.Message = message;
        return row;
    }
    KeyTexts &texts = scratch.Texts;
    for (const std::size_t key : *sourceOptions_.Keys)
        texts[key] = fields[*keyColumn_[key]];
    // From here on the texts point into scratch.DecimalComma.
    if (options_.DecimalComma) texts = WithDecimalComma(texts, scratch.DecimalComma);
    const stats::ExtrasCalculator *calculator = options_.WithExtras ? &calculator_ : nullptr;
    // `blame` is the key at fault, or kKeyCount when no single cell is.
    const std::size_t blame = designs_
                                  ? ComputeDesignRow(texts, sourceOptions_, *designs_, calculator, scratch.Extras,
                                                     scratch.Design, message, row)
                                  : ComputeSourcedRow(texts, sourceOptions_, calculator, scratch.Extras, message, row);
    if (designs_) row.Design = &scratch.Design;
    if (row.Kind == stats::CalcKind::Rejected) {
        // Every refusal names the line, and the column at fault where there is one.
        const auto column = blame < kKeyCount ? keyColumn_[blame] : std::nullopt;
        std::string prefix =
            column ? LinePrefix(row.Line, *column, headerNames_[*column]) : "Line " + std::to_string(row.Line) + ": ";
        const bool notANumber = column && row.Fault == number_text::FaultKind::NotANumber;
        // "Line 4, column 2 (m1) holds "45%": ..."
        if (notANumber) prefix.insert(prefix.size() - 2, " holds " + ShownCell(fields[*column]));
        message.insert(0, prefix);
        // The hint judges the cell as written, not the swapped text.
        if (notANumber) message += DecimalHint(fields[*column], options_.DecimalComma, options_.Words);
    }
    row.Message = message;
    return row;
}

// Tallies by the numeric value of CalcKind; each kind keeps its first kLinesKept lines, and
// disagreeing rows are kept apart.
void Count(const RowResult &row, TableResult &result) {
    ++result.Rows;
    const auto kind = static_cast<std::size_t>(row.Kind);
    ++result.Count[kind];
    if (result.FirstLines[kind].size() < TableResult::kLinesKept) result.FirstLines[kind].push_back(row.Line);
    if (row.SourcesDisagree) {
        ++result.Disagreeing;
        if (result.DisagreeingLines.size() < TableResult::kLinesKept) result.DisagreeingLines.push_back(row.Line);
    }
}

// Adds `later` to `result`; the lines already in `result` come first, and `later`'s fill any room
// left up to kLinesKept.
void AddCounts(const TableResult &later, TableResult &result) {
    result.Rows += later.Rows;
    for (std::size_t kind = 0; kind < result.Count.size(); ++kind) {
        result.Count[kind] += later.Count[kind];
        for (const std::int64_t line : later.FirstLines[kind]) {
            if (result.FirstLines[kind].size() == TableResult::kLinesKept) break;
            result.FirstLines[kind].push_back(line);
        }
    }
    result.Disagreeing += later.Disagreeing;
    for (const std::int64_t line : later.DisagreeingLines) {
        if (result.DisagreeingLines.size() == TableResult::kLinesKept) break;
        result.DisagreeingLines.push_back(line);
    }
}

void WriteRowsInOrder(RecordReader &reader, ByteSink &output, const TableRows &rows, TableResult &result,
                      const RowsWritten &rowsWritten) {
    // How often the rows written are reported.
    constexpr std::int64_t kRowsBetweenReports = 4096;
    RowWriter writer(output, rows.Options().Format, rows.ExtrasWritten(), rows.PassThroughNames(),
                     rows.DesignsWritten());
    writer.WriteFormulasAsText(rows.Options().SpreadsheetSafe);
    // One scratch serves every row; its pass-through cells are written before the next Compute
    // overwrites them.
    TableRows::Scratch scratch = rows.NewScratch();
    while (reader.Next()) {
        const RowResult row = rows.Compute(reader.Fields(), reader.Line(), scratch);
        Count(row, result);
        writer.Write(row, scratch.PassThrough);
        // Reports at 4096, 8192 and every further multiple of 4096 rows.
        if (rowsWritten && result.Rows % kRowsBetweenReports == 0) rowsWritten(result.Rows);
    }
    writer.Flush();
}

TableResult ProcessTable(ByteSource &input, ByteSink &output, const TableOptions &options,
                         const RowsWritten &rowsWritten, const WriteRows &write) {
    TableResult result;
    RecordReader reader(input, options.Delimiter, options.ReadBlockBytes);
    const TableRows rows(reader, options);
    if (!rows.Error().empty()) {
        result.Error = rows.Error();
        result.ErrorKind = rows.ErrorKind();
        return result;
    }
    {
        // The header is written by its own RowWriter before `write` makes the one for the rows.
        RowWriter header(output, options.Format, rows.ExtrasWritten(), rows.PassThroughNames(), rows.DesignsWritten());
        header.WriteFormulasAsText(options.SpreadsheetSafe);
        header.WriteHeader();
    }
    write(reader, output, rows, result, rowsWritten);
    // A last report gives the total, which is seldom a multiple of the interval.
    if (rowsWritten) rowsWritten(result.Rows);
    // A read failure after the rows keeps the counts so far and adds the error, with the last line
    // read when the reader gives no error text.
    if (reader.Failed()) {
        result.Error = reader.Error().empty() ? "reading the input failed after line " + std::to_string(reader.Line())
                                              : reader.Error();
    }
    return result;
}

} // namespace talvern::table_text
