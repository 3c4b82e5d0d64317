#pragma once

// One comparison from its six entry texts to its output row, in CSV or JSON
// Lines, shared by the single comparison and the table.

#include "cli/extras.h"
#include "cli/number_text.h"
#include "stats/effect_sizes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::cli {

// The entries in the library's check order: m1, sd1, n1, m2, sd2, n2.
inline constexpr std::size_t kEntryCount = 6;
using EntryTexts = std::array<std::string_view, kEntryCount>;

// The short names used for columns and options, in check order.
[[nodiscard]] std::string_view EntryKey(stats::InputItem item) noexcept;

struct EntryFault {
    stats::InputItem Item = stats::InputItem::M1;
    NumberStatus Status = NumberStatus::NotANumber;
};

struct Groups {
    stats::GroupSummary Control;
    stats::GroupSummary Experimental;
};

// Reads the six texts (empty is 0, as in the window); the first entry that is
// not a number, or not representable, is the fault.
[[nodiscard]] std::optional<EntryFault> ConvertEntries(const EntryTexts &texts, Groups &groups) noexcept;

// "Mean of Control Group Must Be a Number.", in the style of the library's
// messages, for text that no window entry could hold.
[[nodiscard]] std::string FaultMessage(EntryFault fault);

[[nodiscard]] std::string_view KindName(stats::CalcKind kind) noexcept;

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

struct RowResult {
    std::optional<std::string_view> Id;
    std::int64_t Line = 0; // 0: not from a table
    stats::CalcKind Kind = stats::CalcKind::Rejected;
    std::string_view Message; // Rejected only
    stats::EffectSizes Sizes;
    const Extras *Extra = nullptr; // Complete rows, when extras are asked for
};

// Computes the row of two converted groups: its kind, message and statistics,
// and, given a calculator and a Complete outcome, its extras (kept in `extras`,
// which must outlive the row).
void FillOutcome(const Groups &groups, const ExtrasCalculator *calculator, Extras &extras, RowResult &row);

// Writes rows, buffered; columns: id, kind, message, the eight statistics,
// line, the extras if asked for, then the input's other columns.
class RowWriter {
public:
    RowWriter(ByteSink &sink, OutputFormat format, const ExtrasOptions *extras, std::vector<std::string> passThrough);
    ~RowWriter();
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    void WriteHeader(); // CSV only; JSON Lines has none
    // `passThrough` holds one value per pass-through column (missing ones empty).
    void Write(const RowResult &row, std::span<const std::string_view> passThrough);
    void Flush();

private:
    void Text(std::string_view text);
    void Number(double value);
    void Null();
    void Integer(std::int64_t value);
    void Key(std::string_view name);
    void Separator();

    ByteSink &sink_;
    OutputFormat format_;
    const ExtrasOptions *extras_;
    std::vector<std::string> passThrough_; // names as written
    std::vector<std::string_view> columns_;
    std::size_t column_ = 0;
    std::string buffer_;
};

} // namespace talvern::cli
