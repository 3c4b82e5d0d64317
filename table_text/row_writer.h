#pragma once

// Output rows in CSV or JSON Lines, shared by the single comparison and the
// table.

#include "number_text/number_text.h"
#include "stats/effect_sizes.h"
#include "stats/meta_analysis.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::table_text {

struct DesignValues; // table_text/design_rows.h
// Whether a spreadsheet opening a CSV would take the text cell `text` for a
// formula: it starts with =, +, -, @, a tab or a CR, and it is not a number
// (a number's sign, "-2.5" or "+3", is no formula), read with a decimal point
// or a decimal comma.
[[nodiscard]] bool RunsAsFormula(std::string_view text) noexcept;

// Whether rows have the designs' columns, and the report column after them.
enum class DesignColumns { None, Designs, WithReport };

[[nodiscard]] std::string_view KindName(stats::CalcKind kind) noexcept;
// Whether `text` is valid UTF-8 (JSON Lines replaces what is not).
[[nodiscard]] bool IsValidUtf8(std::string_view text) noexcept;
// "noncentral-t", "normal" or "none".
[[nodiscard]] std::string_view MethodName(stats::CiMethod method) noexcept;
// "table" or "exact": which factor made the extras' unbiased d, yi and vi.
[[nodiscard]] std::string_view CorrectionName(stats::Correction correction) noexcept;

// Where the rows go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
    [[nodiscard]] virtual bool Failed() const { return false; }
};

class FileSink final : public ByteSink {
public:
    explicit FileSink(std::FILE *file) noexcept : file_(file) {}
    void Write(std::string_view bytes) override;
    [[nodiscard]] bool Failed() const override;

private:
    std::FILE *file_;
};

class StringSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { text_ += bytes; }
    [[nodiscard]] const std::string &Text() const noexcept { return text_; }

private:
    std::string text_;
};

enum class OutputFormat { Csv, JsonLines };

// `text` as the rows write a field: a CSV field, quoted where it must be, or a
// JSON string (bytes that are not UTF-8 replaced).
void AppendField(std::string &out, std::string_view text, OutputFormat format);

// Whether a row's statistics come from its groups' means and SDs (however
// they were reported) or from a statistic of the study as a whole (t, F, p,
// d), which gives the d family alone (StudyFills).
enum class SourceLevel { Group, Study };

struct RowResult {
    std::optional<std::string_view> Id;
    std::int64_t Line = 0; // 0: not from a table
    stats::CalcKind Kind = stats::CalcKind::Rejected;
    // What the statistics came from (table_text/sources.h): "mean_sd", "t", ...; a
    // second group source when the groups' differ ("mean_sd+mean_se").
    std::string_view Source;
    std::string_view SecondSource;
    SourceLevel Level = SourceLevel::Group;       // the level of Source, when there is one
    std::string_view Message;                     // why a Rejected row was refused, or a note on another row
    bool SourcesDisagree = false;                 // the note is on sources that disagree (or one unusable)
    stats::InputItem Item = stats::InputItem::M1; // the entry at fault, for Rejected
    number_text::FaultKind Fault = number_text::FaultKind::Refused; // what the cell at fault holds, for Rejected
    stats::EffectSizes Sizes;
    const stats::Extras *Extra = nullptr; // Complete rows, when extras are asked for
    const DesignValues *Design = nullptr; // a table with designs' columns (table_text/design_rows.h)
};

// Which statistics a study-level source gives: the d family, which needs no
// group means or SDs.
[[nodiscard]] constexpr bool StudyFills(double stats::EffectSizes::*value) noexcept {
    return value == &stats::EffectSizes::CohenD || value == &stats::EffectSizes::RBESD ||
           value == &stats::EffectSizes::UnbiasedD || value == &stats::EffectSizes::UnbiasedDSD;
}

// Bytes written through a cursor into storage grown ahead of it: a field
// costs one test of room, not one per character, and storage is never
// filled before it is written.
class GrowingBytes {
public:
    // Where the next `size` bytes go; Advance says how far they were written.
    [[nodiscard]] char *Room(std::size_t size) {
        if (room_ - used_ < size) Grow(size);
        return bytes_.get() + used_;
    }
    void Advance(const char *end) noexcept { used_ = static_cast<std::size_t>(end - bytes_.get()); }
    void Put(char c) {
        *Room(1) = c;
        ++used_;
    }
    void Put(std::string_view text);
    [[nodiscard]] std::string_view View() const noexcept { return {bytes_.get(), used_}; }
    [[nodiscard]] std::size_t Size() const noexcept { return used_; }
    void Clear() noexcept { used_ = 0; }
    void Reserve(std::size_t size) { static_cast<void>(Room(size)); }
    void Swap(GrowingBytes &other) noexcept;

private:
    void Grow(std::size_t size);
    std::unique_ptr<char[]> bytes_; // NOLINT(cppcoreguidelines-avoid-c-arrays): storage left unfilled
    std::size_t room_ = 0;
    std::size_t used_ = 0;
};

// Writes rows, buffered; columns: id, kind, source, message, the eight statistics,
// line, the extras if asked for, the designs' columns if asked for (their yi
// and vi then take the extras' place), then the input's other columns.
class RowWriter {
public:
    // The rows go to the sink whenever `flushBytes` of them have gathered
    // (and at Flush).
    RowWriter(ByteSink &sink, OutputFormat format, const stats::ExtrasOptions *extras,
              std::vector<std::string> passThrough, DesignColumns designs = DesignColumns::None,
              std::size_t flushBytes = std::size_t{1} << 16);
    ~RowWriter();
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // In CSV, a text cell a spreadsheet would run as a formula (one that
    // starts with =, +, -, @, a tab or a CR, and is not a number) is written
    // after an apostrophe, which shows it as text: the header's names, the
    // id, the message and the columns passed through. Numbers, negative ones
    // included, are never touched; JSON Lines is left as it is.
    void WriteFormulasAsText(bool asText) noexcept { formulasAsText_ = asText; }

    void WriteHeader(); // CSV only; JSON Lines has none
    // `passThrough` holds one value per pass-through column (missing ones empty).
    void Write(const RowResult &row, std::span<const std::string_view> passThrough);
    void Flush();
    // As Flush, with the rows appended to `bytes` rather than written to the
    // sink; when `bytes` is empty, they are handed over whole, and the
    // writer goes on in the storage `bytes` had.
    void TakeRows(GrowingBytes &bytes);

private:
    // The keys, the kinds' texts and the extras' columns below.
    void MakePlan();
    // The row by a plan made for the table: the text before each column's
    // value (a comma, or a JSON name), the kind's text with its neighbours',
    // the extras' columns shown. A row then costs its values, not its layout.
    template <OutputFormat F> void WriteRow(const RowResult &row, std::span<const std::string_view> passThrough);
    // The row's message, with a note on invalid UTF-8 in JSON.
    template <OutputFormat F>
    [[nodiscard]] std::string_view Message(const RowResult &row, std::span<const std::string_view> passThrough);
    // The row's first columns, id, kind, source and message, at `p`.
    template <OutputFormat F>
    [[nodiscard]] char *PutLeading(char *p, const RowResult &row, std::string_view message) const;
    // The eight statistics, the line and the extras, into room made for them
    // all at once.
    template <OutputFormat F> [[nodiscard]] char *PutNumbers(char *p, const RowResult &row);
    template <OutputFormat F> [[nodiscard]] char *PutKey(char *p, std::size_t column) const noexcept;
    // The line, counted on from the last row's text when it follows it.
    [[nodiscard]] char *PutLine(char *p, std::int64_t line) noexcept;
    void NewLine(std::int64_t line) noexcept; // the line's digits afresh
    // Column `column`'s key and `text` as a value.
    template <OutputFormat F> void KeyAndText(std::size_t column, std::string_view text);
    void Text(std::string_view text);
    void CsvText(std::string_view text);
    // `text`, or (writing formulas as text) the apostrophe and `text`, kept
    // in `storage`, when it would run as a formula.
    [[nodiscard]] std::string_view Cell(std::string_view text, std::string &storage);
    // A CSV row with its text cells through Cell.
    void WriteCells(const RowResult &row, std::span<const std::string_view> passThrough);
    void JsonText(std::string_view text);
    void Number(double value);
    void Null();
    void Key(std::size_t column);
    // From column c on; c moves past them.
    void WriteDesign(const DesignValues *design, stats::CalcKind kind, std::size_t &c);

    ByteSink &sink_;
    OutputFormat format_;
    const stats::ExtrasOptions *extras_;
    DesignColumns designs_;
    std::vector<std::string> passThrough_; // names as written
    std::vector<std::string_view> columns_;
    std::vector<std::string> keys_; // what goes before each column's value
    // By kind: its key, its name, the source's key; padded, with their sizes.
    std::array<std::string, 4> kindTexts_;
    std::array<std::size_t, 4> kindSizes_{};
    std::vector<std::size_t> extraColumns_; // the extras' columns shown, in order
    std::size_t numbersRoom_ = 0;           // room for PutNumbers at most
    std::array<char, 24> lineText_{};       // the last line written, and its length
    std::size_t lineDigits_ = 0;
    std::int64_t lastLine_ = 0;
    std::size_t flushBytes_;
    GrowingBytes buffer_;
    std::string note_; // a message with a note added
    bool formulasAsText_ = false;
    // Cells after their apostrophe: a header's name, the id, the message,
    // the columns passed through.
    std::string cell_;
    std::string idCell_;
    std::string messageCell_;
    std::vector<std::string> passCells_;
    std::vector<std::string_view> passCellViews_;
};

} // namespace talvern::table_text
