#include "cli/table.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace talvern::cli {
namespace {

constexpr std::size_t kIdKey = 0;

bool SameName(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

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

// Where each key's column is, and which columns pass through.
struct Layout {
    std::array<std::optional<std::size_t>, kKeyCount> KeyColumn;
    std::vector<std::size_t> PassThrough;
    std::vector<std::string> Names;
};

std::string ResolveLayout(const std::vector<std::string_view> &header, const ColumnNames &wanted, Layout &layout) {
    std::string missing;
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        for (std::size_t column = 0; column < header.size(); ++column) {
            if (!SameName(TrimBlanks(header[column]), wanted[key])) continue;
            if (layout.KeyColumn[key]) return "the header names column \"" + wanted[key] + "\" twice";
            layout.KeyColumn[key] = column;
        }
        if (!layout.KeyColumn[key] && key != kIdKey) missing += (missing.empty() ? "\"" : ", \"") + wanted[key] + '"';
    }
    if (!missing.empty()) {
        return "the header has no column " + missing + " (name the columns to use with --map)";
    }
    for (std::size_t column = 0; column < header.size(); ++column) {
        if (std::find(layout.KeyColumn.begin(), layout.KeyColumn.end(), column) != layout.KeyColumn.end()) continue;
        layout.PassThrough.push_back(column);
        layout.Names.emplace_back(TrimBlanks(header[column]));
    }
    return {};
}

} // namespace

ColumnNames DefaultColumnNames() {
    return {"id", "m1", "sd1", "n1", "m2", "sd2", "n2"};
}

std::size_t KeyIndex(std::string_view key) noexcept {
    static constexpr std::array<std::string_view, kKeyCount> kKeys = {"id", "m1", "sd1", "n1", "m2", "sd2", "n2"};
    return static_cast<std::size_t>(std::find(kKeys.begin(), kKeys.end(), key) - kKeys.begin());
}

TableResult ProcessTable(ByteSource &input, ByteSink &output, const TableOptions &options) {
    TableResult result;
    RecordReader reader(input, options.Delimiter);
    if (!reader.Next()) {
        result.Error = reader.Failed() ? "the input cannot be read" : "the input is empty: it needs a header row";
        return result;
    }
    const std::vector<std::string_view> &header = reader.Fields();
    const std::size_t width = header.size();
    Layout layout;
    result.Error = ResolveLayout(header, options.Columns, layout);
    if (!result.Error.empty()) return result;
    std::vector<std::string> headerNames;
    for (const std::string_view name : header)
        headerNames.emplace_back(TrimBlanks(name));

    const ExtrasCalculator calculator(options.Extras);
    RowWriter writer(output, options.Format, options.WithExtras ? &calculator.Options() : nullptr, layout.Names);
    writer.WriteHeader();

    std::vector<std::string_view> passThrough(layout.PassThrough.size());
    std::string message;
    Extras extras;
    while (reader.Next()) {
        const std::vector<std::string_view> &fields = reader.Fields();
        const auto field = [&](std::size_t column) {
            return column < fields.size() ? fields[column] : std::string_view{};
        };
        RowResult row;
        row.Line = reader.Line();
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
            EntryTexts texts;
            for (std::size_t i = 0; i < kEntryCount; ++i)
                texts[i] = fields[*layout.KeyColumn[i + 1]];
            Groups groups;
            if (const auto fault = ConvertEntries(texts, groups)) {
                const std::size_t column = *layout.KeyColumn[static_cast<std::size_t>(fault->Item) + 1];
                message = LinePrefix(row.Line, column, headerNames[column]) + FaultMessage(*fault);
                row.Message = message;
            } else {
                FillOutcome(groups, options.WithExtras ? &calculator : nullptr, extras, row);
            }
        }
        ++result.Rows;
        if (row.Kind == stats::CalcKind::Rejected) ++result.Refused;
        writer.Write(row, passThrough);
    }
    writer.Flush();
    if (reader.Failed()) result.Error = "reading the input failed after line " + std::to_string(reader.Line());
    return result;
}

} // namespace talvern::cli
