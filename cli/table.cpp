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

// The names of the entries' columns that `header` lacks, quoted, or empty.
std::string MissingColumns(const std::vector<std::string_view> &header, const ColumnNames &wanted) {
    std::string missing;
    for (std::size_t key = kIdKey + 1; key < kKeyCount; ++key) {
        const bool found = std::any_of(header.begin(), header.end(),
                                       [&](std::string_view name) { return SameName(TrimBlanks(name), wanted[key]); });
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

std::string ResolveLayout(const std::vector<std::string_view> &header, const ColumnNames &wanted, Layout &layout) {
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        for (std::size_t column = 0; column < header.size(); ++column) {
            if (!SameName(TrimBlanks(header[column]), wanted[key])) continue;
            if (layout.KeyColumn[key]) return "the header names column \"" + wanted[key] + "\" twice";
            layout.KeyColumn[key] = column;
        }
    }
    const std::string missing = MissingColumns(header, wanted);
    if (!missing.empty()) {
        return "the header has no column " + missing + " (name the columns to use with --map)";
    }
    // R's write.csv puts the row names first, under an empty name.
    if (!layout.KeyColumn[kIdKey] && header.size() > 1 && TrimBlanks(header[0]).empty()) layout.KeyColumn[kIdKey] = 0;
    for (std::size_t column = 0; column < header.size(); ++column) {
        if (std::find(layout.KeyColumn.begin(), layout.KeyColumn.end(), column) != layout.KeyColumn.end()) continue;
        layout.PassThrough.push_back(column);
        layout.Names.emplace_back(TrimBlanks(header[column]));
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
    [[nodiscard]] EntryTexts Translate(const EntryTexts &texts) {
        EntryTexts translated;
        for (std::size_t i = 0; i < kEntryCount; ++i) {
            texts_[i].assign(texts[i]);
            SwapDecimalSeparators(texts_[i]);
            translated[i] = texts_[i];
        }
        return translated;
    }

private:
    std::array<std::string, kEntryCount> texts_;
};

// A clause for an entry that is not a number because of its decimal
// separator: one that --decimal-comma would read, or a point under it.
std::string DecimalHint(std::string_view field, const EntryFault &fault, bool decimalComma) {
    if (fault.Status != NumberStatus::NotANumber) return {};
    if (decimalComma) {
        return field.find('.') != std::string_view::npos
                   ? " With --decimal-comma, a point is not read (it could be a thousands separator)."
                   : "";
    }
    if (field.find(',') == std::string_view::npos) return {};
    std::string translated(field);
    SwapDecimalSeparators(translated);
    EntryTexts texts;
    texts.fill("0");
    texts[static_cast<std::size_t>(fault.Item)] = translated;
    Groups groups;
    return ConvertEntries(texts, groups) ? "" : " For a decimal comma, give --decimal-comma.";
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
        result.Error = !reader.Failed()         ? "the input is empty: it needs a header row"
                       : reader.Error().empty() ? "the input cannot be read"
                                                : reader.Error();
        return result;
    }
    const std::vector<std::string_view> &header = reader.Fields();
    const std::size_t width = header.size();
    Layout layout;
    result.Error = ResolveLayout(header, options.Columns, layout);
    if (!result.Error.empty()) {
        if (!MissingColumns(header, options.Columns).empty()) {
            result.Error += DelimiterHint(header, reader.Delimiter(), options.Columns, options.DecimalComma);
        }
        return result;
    }
    std::vector<std::string> headerNames;
    for (const std::string_view name : header)
        headerNames.emplace_back(TrimBlanks(name));

    const ExtrasCalculator calculator(options.Extras);
    RowWriter writer(output, options.Format, options.WithExtras ? &calculator.Options() : nullptr, layout.Names);
    writer.WriteHeader();

    std::vector<std::string_view> passThrough(layout.PassThrough.size());
    DecimalCommaText decimalComma;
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
            if (options.DecimalComma) texts = decimalComma.Translate(texts);
            Groups groups;
            if (const auto fault = ConvertEntries(texts, groups)) {
                const std::size_t column = *layout.KeyColumn[static_cast<std::size_t>(fault->Item) + 1];
                message = LinePrefix(row.Line, column, headerNames[column]) + FaultMessage(*fault);
                message += DecimalHint(fields[column], *fault, options.DecimalComma);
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
    if (reader.Failed()) {
        result.Error = reader.Error().empty() ? "reading the input failed after line " + std::to_string(reader.Line())
                                              : reader.Error();
    }
    return result;
}

} // namespace talvern::cli
