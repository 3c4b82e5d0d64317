#include "cli/table.h"

#include "cli/outcome.h"
#include "cli/sources.h"
#include "number_text/entries.h"
#include "number_text/number_text.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace talvern::cli {
namespace {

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
constexpr const char *kMetaforNamesMessage =
    "the header uses metafor's names (m1i, sd1i, n1i, m2i, sd2i, n2i), which do not say which group is the "
    "control; talvern-cli's group 1 is the control group and its differences are group 2 minus group 1. Say "
    "which with --map:\n"
    "  if m1i is the treatment group (escalc's m1i - m2i), as in most meta-analyses:\n"
    "    --map m2=m1i,sd2=sd1i,n2=n1i,m1=m2i,sd1=sd2i,n1=n2i\n"
    "  if m1i is the control group:\n"
    "    --map m1=m1i,sd1=sd1i,n1=n1i,m2=m2i,sd2=sd2i,n2=n2i";

bool UsesMetaforNames(const std::vector<std::string_view> &header) {
    return std::all_of(kMetaforNames.begin(), kMetaforNames.end(), [&](std::string_view name) {
        return std::any_of(header.begin(), header.end(),
                           [&](std::string_view column) { return SameColumnName(TrimmedName(column), name); });
    });
}

// Where each key's column is, and which columns pass through.
struct Layout {
    std::array<std::optional<std::size_t>, kKeyCount> KeyColumn;
    std::vector<std::size_t> PassThrough;
    std::vector<std::string> Names;
};

// The names of the six entries' columns (means, SDs and sizes) that `header`
// lacks, quoted, or empty.
std::string MissingColumns(const std::vector<std::string_view> &header, const ColumnNames &wanted) {
    std::string missing;
    for (std::size_t key = kIdKey + 1; key <= number_text::kEntryCount; ++key) {
        const bool found = std::any_of(header.begin(), header.end(), [&](std::string_view name) {
            return SameColumnName(TrimmedName(name), wanted[key]);
        });
        if (!found) missing += (missing.empty() ? "\"" : ", \"") + wanted[key] + '"';
    }
    return missing;
}

struct DelimiterName {
    char Delimiter;
    std::string_view Shown;
    std::string_view Option;
};
constexpr std::array<DelimiterName, 3> kDelimiters = {
    {{',', "\",\"", "comma"}, {'\t', "tabs", "tab"}, {';', "\";\"", "semicolon"}}};

constexpr std::string_view kDecimalCommaHint = "--decimal-comma if its numbers are written 12,5";

// Why a header without the entries' columns may have been split at the wrong
// delimiter, as a clause to add to the message; empty if nothing suggests it.
std::string DelimiterHint(const std::vector<std::string_view> &header, char used, const ColumnNames &wanted,
                          bool decimalComma) {
    const std::string alsoDecimalComma = decimalComma ? "" : " (and " + std::string(kDecimalCommaHint) + ')';
    std::string line;
    for (const std::string_view name : header) {
        if (!line.empty()) line += used;
        line += name;
    }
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
            std::string hint = "; split at " + std::string(other.Shown) + " it has them all: give --delimiter " +
                               std::string(other.Option);
            if (other.Delimiter != ',') hint += alsoDecimalComma;
            return hint;
        }
    }
    if (header.size() == 1 && header[0].find(';') != std::string_view::npos) {
        return "; it is one field holding \";\": for a file separated by semicolons, give --delimiter semicolon" +
               alsoDecimalComma;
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
                         const MappedKeys &mapped) {
    std::array<std::optional<std::size_t>, kKeyCount> column;
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        for (std::size_t c = 0; c < header.size() && !column[key]; ++c) {
            if (SameColumnName(TrimmedName(header[c]), names[key])) column[key] = c;
        }
        if (mapped[key] && !column[key]) {
            return "option --map: " + std::string(kInputColumns[key].Key) + '=' + names[key] +
                   ": the header has no column \"" + names[key] + '"';
        }
    }
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        if (!mapped[key] || !column[key]) continue;
        for (std::size_t other = 0; other < kKeyCount; ++other) {
            if (other == key || column[other] != column[key]) continue;
            const std::string second = mapped[other]
                                           ? " and " + MapItem(other, names)
                                           : ", and " + std::string(kInputColumns[other].Key) + " by its name";
            return "option --map: column \"" + names[key] + "\" is given to two keys (" + MapItem(key, names) + second +
                   ')';
        }
    }
    return {};
}

std::string ResolveLayout(const std::vector<std::string_view> &header, const ColumnNames &wanted, Rules rules,
                          Layout &layout) {
    std::array<bool, kKeyCount> present{};
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        if (wanted[key].empty()) continue; // a key mapped to no column
        for (std::size_t column = 0; column < header.size(); ++column) {
            if (!SameColumnName(TrimmedName(header[column]), wanted[key])) continue;
            if (layout.KeyColumn[key]) return "the header names column \"" + wanted[key] + "\" twice";
            layout.KeyColumn[key] = column;
        }
        present[key] = layout.KeyColumn[key].has_value();
    }
    // A header needs the columns of one source at least, not of every source;
    // the window's rules read means and SDs alone.
    std::string error = HeaderSourceError(present, wanted);
    if (rules == Rules::Window) {
        std::string missing;
        for (std::size_t key = 1; key <= number_text::kEntryCount; ++key) {
            if (!present[key]) missing += (missing.empty() ? "\"" : ", \"") + wanted[key] + '"';
        }
        if (!missing.empty()) error = "the header has no column " + missing + " (name the columns to use with --map)";
    }
    if (!error.empty()) return UsesMetaforNames(header) ? kMetaforNamesMessage : error;
    // R's write.csv puts the row names first, under an empty name.
    if (!layout.KeyColumn[kIdKey] && header.size() > 1 && TrimmedName(header[0]).empty()) layout.KeyColumn[kIdKey] = 0;
    for (std::size_t column = 0; column < header.size(); ++column) {
        if (std::find(layout.KeyColumn.begin(), layout.KeyColumn.end(), column) != layout.KeyColumn.end()) continue;
        layout.PassThrough.push_back(column);
        layout.Names.emplace_back(TrimmedName(header[column]));
    }
    return {};
}

// Exchanges the decimal comma and the point: "12,5" then reads as 12.5, and
// "1.234", which could be a thousands separator, is not a number. The number
// grammar itself stays one.
void SwapDecimalSeparators(std::string &text) noexcept {
    for (char &c : text) {
        if (c == ',') {
            c = '.';
        } else if (c == '.') {
            c = ',';
        }
    }
}

// The entries' texts as --decimal-comma reads them.
class DecimalCommaText {
public:
    // Every key but the id holds a number.
    [[nodiscard]] KeyTexts Translate(const KeyTexts &texts) {
        KeyTexts translated = texts;
        for (std::size_t i = kIdKey + 1; i < kKeyCount; ++i) {
            texts_[i].assign(texts[i]);
            SwapDecimalSeparators(texts_[i]);
            translated[i] = texts_[i];
        }
        return translated;
    }

private:
    std::array<std::string, kKeyCount> texts_;
};

// A clause for an entry that is not a number because of its decimal
// separator: one that --decimal-comma would read, or a point under it.
std::string DecimalHint(std::string_view field, bool decimalComma) {
    if (decimalComma) {
        return field.find('.') != std::string_view::npos
                   ? " With --decimal-comma, a point is not read (it could be a thousands separator)."
                   : "";
    }
    if (field.find(',') == std::string_view::npos) return {};
    std::string translated(field);
    SwapDecimalSeparators(translated);
    return number_text::ReadNumber(translated).Error ? "" : " For a decimal comma, give --decimal-comma.";
}

// What the header says about every record, and how to compute one.
struct TableShape {
    const TableOptions &options;
    const SourceOptions &sourceOptions;
    const Layout &layout;
    const std::vector<std::string> &headerNames;
    std::size_t width;
    const stats::ExtrasCalculator &calculator;
};

// What one thread keeps from record to record: the row it returns points
// into it.
struct RowScratch {
    explicit RowScratch(std::size_t passThroughColumns) : passThrough(passThroughColumns) {}
    std::vector<std::string_view> passThrough;
    DecimalCommaText decimalComma;
    std::string message;
    stats::Extras extras;
};

// One record's row, with its pass-through values in `scratch`.
RowResult ComputeRecord(const TableShape &shape, const std::vector<std::string_view> &fields, std::int64_t line,
                        RowScratch &scratch) {
    const TableOptions &options = shape.options;
    const Layout &layout = shape.layout;
    const std::vector<std::string> &headerNames = shape.headerNames;
    const std::size_t width = shape.width;
    const stats::ExtrasCalculator &calculator = shape.calculator;
    std::vector<std::string_view> &passThrough = scratch.passThrough;
    DecimalCommaText &decimalComma = scratch.decimalComma;
    std::string &message = scratch.message;
    stats::Extras &extras = scratch.extras;

    const auto field = [&](std::size_t column) { return column < fields.size() ? fields[column] : std::string_view{}; };
    RowResult row;
    row.Line = line;
    if (layout.KeyColumn[kIdKey]) row.Id = field(*layout.KeyColumn[kIdKey]);
    for (std::size_t i = 0; i < passThrough.size(); ++i)
        passThrough[i] = field(layout.PassThrough[i]);

    if (fields.size() != width) {
        // A short or long row has lost its alignment with the header: any
        // number read from it could belong to another column.
        const std::size_t column = std::min(fields.size(), width);
        message = LinePrefix(row.Line, column, column < width ? std::string_view(headerNames[column]) : "");
        message += column < width ? "Missing; the row has " : "Extra field; the row has ";
        message += std::to_string(fields.size()) + " fields, the header " + std::to_string(width) + '.';
        row.Message = message;
    } else {
        KeyTexts texts;
        for (std::size_t key = 1; key < kKeyCount; ++key) {
            if (layout.KeyColumn[key]) texts[key] = fields[*layout.KeyColumn[key]];
        }
        if (options.DecimalComma) texts = decimalComma.Translate(texts);
        const std::size_t blame = ComputeSourcedRow(texts, shape.sourceOptions,
                                                    options.WithExtras ? &calculator : nullptr, extras, message, row);
        if (row.Kind == stats::CalcKind::Rejected) {
            // Every refusal names the line, and the column at fault where
            // there is one.
            const auto column = blame < kKeyCount ? layout.KeyColumn[blame] : std::nullopt;
            std::string prefix = column ? LinePrefix(row.Line, *column, headerNames[*column])
                                        : "Line " + std::to_string(row.Line) + ": ";
            const bool notANumber = column && message.ends_with(kNotANumber);
            // "Line 4, column 2 (m1) holds "45%": ..."
            if (notANumber) prefix.insert(prefix.size() - 2, " holds " + ShownCell(fields[*column]));
            message.insert(0, prefix);
            if (notANumber) message += DecimalHint(fields[*column], options.DecimalComma);
        }
        row.Message = message;
    }
    return row;
}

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

// Adds the counts of a later stretch of rows.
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

// How often the single thread reports its rows.
constexpr std::int64_t kRowsBetweenReports = 4096;

// The reader with its first record read ahead, to compare its width with
// the header's; Next gives that record first.
class Records {
public:
    explicit Records(RecordReader &reader) : reader_(reader), first_(reader.Next()) {}
    [[nodiscard]] bool Next() {
        if (!started_) {
            started_ = true;
            return first_;
        }
        return reader_.Next();
    }
    [[nodiscard]] bool HasFirst() const noexcept { return first_; }
    [[nodiscard]] const std::vector<std::string_view> &Fields() const noexcept { return reader_.Fields(); }
    [[nodiscard]] std::int64_t Line() const noexcept { return reader_.Line(); }

private:
    RecordReader &reader_;
    bool first_;
    bool started_ = false;
};

// A run of records copied out of the reader, then their rows.
struct Batch {
    std::string bytes;                   // the fields, back to back
    std::vector<std::size_t> fieldEnds;  // where each field ends in bytes
    std::vector<std::size_t> recordEnds; // where each record's fields end in fieldEnds
    std::vector<std::int64_t> lines;     // each record's line
    std::string output;                  // the rows, formatted
    TableResult counts;

    [[nodiscard]] std::size_t Records() const noexcept { return lines.size(); }
};

// A batch's bytes are capped too, for records with huge quoted fields.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// Copies the next records into `batch`; false once the reader has none left
// (at the end or on an error).
bool ReadBatch(Records &reader, Batch &batch, std::size_t records) {
    batch.bytes.clear();
    batch.fieldEnds.clear();
    batch.recordEnds.clear();
    batch.lines.clear();
    while (batch.Records() < records && batch.bytes.size() < kBatchBytes) {
        if (!reader.Next()) return false;
        for (const std::string_view field : reader.Fields()) {
            batch.bytes += field;
            batch.fieldEnds.push_back(batch.bytes.size());
        }
        batch.recordEnds.push_back(batch.fieldEnds.size());
        batch.lines.push_back(reader.Line());
    }
    return true;
}

// Collects a RowWriter's bytes in whichever string it is pointed at; between
// batches, in one of its own, so that a flush (the writer's destructor's)
// never touches a batch the reading thread has.
class StringTarget final : public ByteSink {
public:
    void Write(std::string_view bytes) override { target_->append(bytes); }
    void Point(std::string &target) noexcept { target_ = &target; }
    void Release() noexcept { target_ = &idle_; }

private:
    std::string idle_;
    std::string *target_ = &idle_;
};

// What one computing thread keeps.
struct BatchWorker {
    explicit BatchWorker(const TableShape &shape)
        : scratch(shape.layout.PassThrough.size()),
          writer(target, shape.options.Format, shape.options.WithExtras ? &shape.calculator.Options() : nullptr,
                 shape.layout.Names) {}

    void Compute(const TableShape &shape, Batch &batch) {
        batch.output.clear();
        batch.counts = {};
        target.Point(batch.output);
        std::size_t field = 0;
        for (std::size_t r = 0; r < batch.Records(); ++r) {
            fields.clear();
            for (; field < batch.recordEnds[r]; ++field) {
                const std::size_t begin = field == 0 ? 0 : batch.fieldEnds[field - 1];
                fields.emplace_back(batch.bytes.data() + begin, batch.fieldEnds[field] - begin);
            }
            const RowResult row = ComputeRecord(shape, fields, batch.lines[r], scratch);
            Count(row, batch.counts);
            writer.Write(row, scratch.passThrough);
        }
        writer.Flush();
        target.Release();
    }

    RowScratch scratch;
    std::vector<std::string_view> fields;
    StringTarget target;
    RowWriter writer;
};

// The reading thread copies batches of records into a ring of slots, the
// workers compute and format each into its own output, and the reading
// thread writes the outputs in input order as they are done: the ring
// bounds memory, whatever the number of rows.
void WriteInParallel(Records &reader, ByteSink &output, const TableShape &shape, unsigned threads, TableResult &result,
                     const RowsWritten &rowsWritten) {
    const std::size_t batchRecords = shape.options.BatchRecords;
    const std::size_t slotCount = 2 * std::size_t{threads} + 2;
    std::vector<Batch> slots(slotCount);
    const auto write = [&](const Batch &batch) {
        output.Write(batch.output);
        AddCounts(batch.counts, result);
        if (rowsWritten) rowsWritten(result.Rows);
    };

    // A table that fits in one batch is computed on this thread.
    bool more = ReadBatch(reader, slots[0], batchRecords);
    if (!more) {
        BatchWorker worker(shape);
        worker.Compute(shape, slots[0]);
        write(slots[0]);
        return;
    }

    enum class State { Free, Queued, Done };
    std::vector<State> states(slotCount, State::Free);
    std::deque<std::size_t> queue;
    bool finished = false;
    std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable done;
    const auto submit = [&](std::size_t slot) {
        {
            const std::lock_guard lock(mutex);
            states[slot] = State::Queued;
            queue.push_back(slot);
        }
        queued.notify_one();
    };
    // Waits for the slot's batch (or only checks, without `wait`) and writes it.
    const auto writeWhenDone = [&](std::size_t slot, bool wait) {
        {
            std::unique_lock lock(mutex);
            if (wait) {
                done.wait(lock, [&] { return states[slot] == State::Done; });
            } else if (states[slot] != State::Done) {
                return false;
            }
        }
        write(slots[slot]);
        const std::lock_guard lock(mutex);
        states[slot] = State::Free;
        return true;
    };

    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            BatchWorker worker(shape);
            for (;;) {
                std::size_t slot = 0;
                {
                    std::unique_lock lock(mutex);
                    queued.wait(lock, [&] { return !queue.empty() || finished; });
                    if (queue.empty()) return;
                    slot = queue.front();
                    queue.pop_front();
                }
                worker.Compute(shape, slots[slot]);
                {
                    const std::lock_guard lock(mutex);
                    states[slot] = State::Done;
                }
                done.notify_one();
            }
        });
    }

    submit(0);
    std::size_t read = 1;    // batches read
    std::size_t written = 0; // batches written
    while (more) {
        while (written < read && writeWhenDone(written % slotCount, read - written == slotCount))
            ++written;
        Batch &batch = slots[read % slotCount];
        more = ReadBatch(reader, batch, batchRecords);
        if (batch.Records() == 0) break;
        submit(read % slotCount);
        ++read;
    }
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    queued.notify_all();
    for (; written < read; ++written)
        writeWhenDone(written % slotCount, true);
}

} // namespace

std::string_view TrimmedName(std::string_view name) noexcept {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return name;
}

bool SameColumnName(std::string_view name, std::string_view wanted) noexcept {
    if (wanted.size() == 1) return name == wanted;
    return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

ColumnNames DefaultColumnNames() {
    ColumnNames names;
    for (std::size_t i = 0; i < kKeyCount; ++i)
        names[i] = kInputColumns[i].Key;
    return names;
}

TableResult ProcessTable(ByteSource &input, ByteSink &output, const TableOptions &options,
                         const RowsWritten &rowsWritten) {
    TableResult result;
    RecordReader reader(input, options.Delimiter);
    if (!reader.Next()) {
        result.Error = !reader.Failed()         ? "the input is empty: it needs a header row"
                       : reader.Error().empty() ? "the input cannot be read"
                                                : reader.Error();
        return result;
    }
    std::vector<std::string> headerCopy(reader.Fields().begin(), reader.Fields().end());
    Records records(reader);
    // R's write.table leaves the row names' column out of the header: a
    // header one field shorter than its rows, which R reads as row names
    // first. So is it read here, as a first column with an empty name.
    if (records.HasFirst() && records.Fields().size() == headerCopy.size() + 1)
        headerCopy.insert(headerCopy.begin(), "");
    const std::vector<std::string_view> header(headerCopy.begin(), headerCopy.end());
    const std::size_t width = header.size();
    result.Error = MappingError(header, options.Columns, options.Mapped);
    if (!result.Error.empty()) return result;
    Layout layout;
    result.Error = ResolveLayout(header, options.Columns, options.EntryRules, layout);
    if (!result.Error.empty()) {
        if (!MissingColumns(header, options.Columns).empty()) {
            result.Error += DelimiterHint(header, reader.Delimiter(), options.Columns, options.DecimalComma);
        }
        return result;
    }
    std::vector<std::string> headerNames;
    for (const std::string_view name : header)
        headerNames.emplace_back(TrimmedName(name));

    const stats::ExtrasCalculator calculator(options.Extras);
    const SourceOptions sourceOptions{options.EntryRules, options.MeanCiLevel, &options.Columns};
    const TableShape shape{options, sourceOptions, layout, headerNames, width, calculator};
    RowWriter writer(output, options.Format, options.WithExtras ? &calculator.Options() : nullptr, layout.Names);
    writer.WriteHeader();

    const unsigned threads = options.Threads != 0 ? options.Threads : std::max(1U, std::thread::hardware_concurrency());
    if (threads > 1) {
        writer.Flush();
        WriteInParallel(records, output, shape, threads, result, rowsWritten);
    } else {
        RowScratch scratch(layout.PassThrough.size());
        while (records.Next()) {
            const RowResult row = ComputeRecord(shape, records.Fields(), records.Line(), scratch);
            Count(row, result);
            writer.Write(row, scratch.passThrough);
            if (rowsWritten && result.Rows % kRowsBetweenReports == 0) rowsWritten(result.Rows);
        }
        writer.Flush();
    }
    if (rowsWritten) rowsWritten(result.Rows);
    if (reader.Failed()) {
        result.Error = reader.Error().empty() ? "reading the input failed after line " + std::to_string(reader.Line())
                                              : reader.Error();
    }
    return result;
}

} // namespace talvern::cli
