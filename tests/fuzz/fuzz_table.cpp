// A whole table, as talvern-cli reads one: arbitrary bytes as a CSV, TSV or
// JSON Lines run, through the same function the program calls, from memory
// to memory. The first three bytes choose the options that change how the
// table is read and what is written; the rest is the table. Whatever the
// bytes:
// - JSON Lines output is valid UTF-8, and each line one JSON object with
//   unique keys; CSV output is one header and rows of its width;
// - every row names its input line: a whole number past the header's line,
//   rising from row to row and within the input's lines, and a refused row's
//   message starts with it;
// - the rows counted are the rows written;
// - one computing thread and two give the same bytes and the same counts.
// The seeds are the CLI's test fixtures behind a few choices of options.

#include "cli/parallel_table.h"
#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace talvern::table_text;
using talvern::stats::CiMethod;
using talvern::stats::Correction;

namespace {

// Byte 0: bits 0-1 the delimiter (from the header, comma, tab, semicolon),
// bit 2 the decimal comma, bit 3 the window's rules, bit 4 the extras, bit 5
// JSON Lines, bits 6-7 the extras' interval method. Byte 1: bit 0 the exact
// bias correction, bits 1-2 a thread's block of input (1 to 4 bytes, so
// that a few rows already spread over the threads and every record crosses
// a block's end), bits 3-4 the extras' level, bits
// 5-6 the level of the means' intervals. Byte 2: the reader's first block,
// 2 to 257 bytes, so that records and quotes cross its ends and make it grow
// (and each run does not clear a megabyte).
TableOptions OptionsFrom(std::uint8_t first, std::uint8_t second, std::uint8_t third) {
    constexpr std::array<char, 4> kDelimiters = {0, ',', '\t', ';'};
    constexpr std::array<CiMethod, 4> kMethods = {CiMethod::NoncentralT, CiMethod::Normal, CiMethod::None,
                                                  CiMethod::NoncentralT};
    constexpr std::array<double, 4> kLevels = {0.95, 0.9, 0.99, 0.999999};
    TableOptions options;
    options.Delimiter = kDelimiters[first & 3U];
    options.DecimalComma = (first & 4U) != 0;
    options.EntryRules = (first & 8U) != 0 ? Rules::Window : Rules::Research;
    options.WithExtras = (first & 16U) != 0;
    options.Format = (first & 32U) != 0 ? OutputFormat::JsonLines : OutputFormat::Csv;
    options.Extras.Method = kMethods[(first >> 6U) & 3U];
    options.Extras.Factor = (second & 1U) != 0 ? Correction::Exact : Correction::Table;
    options.ThreadBlockBytes = 1 + ((second >> 1U) & 3U);
    options.Extras.Level = kLevels[(second >> 3U) & 3U];
    options.MeanCiLevel = kLevels[(second >> 5U) & 3U];
    options.ReadBlockBytes = std::size_t{2} + third;
    return options;
}

// What the checks read from an output row, the values as written (JSON
// strings decoded, null as nothing).
struct Row {
    std::string Line;
    std::string Kind;
    std::optional<std::string> Message;
};

// ---- JSON, strictly (RFC 8259, text in valid UTF-8) ----

class Json {
public:
    explicit Json(std::string_view text) noexcept : text_(text) {}

    // One object holding scalars only, and nothing after it.
    bool Object(std::vector<std::pair<std::string, std::optional<std::string>>> &members) {
        Space();
        if (!Take('{')) return false;
        Space();
        if (Take('}')) return End();
        do {
            Space();
            std::string key;
            if (!String(key)) return false;
            Space();
            if (!Take(':')) return false;
            Space();
            std::optional<std::string> value;
            if (!Scalar(value)) return false;
            members.emplace_back(std::move(key), std::move(value));
            Space();
        } while (Take(','));
        return Take('}') && End();
    }

private:
    bool End() {
        Space();
        return at_ == text_.size();
    }
    void Space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
            ++at_;
    }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    bool Digits() {
        const std::size_t from = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return at_ > from;
    }

    // A string, a number, true, false or null (nothing).
    bool Scalar(std::optional<std::string> &value) {
        if (at_ >= text_.size()) return false;
        if (text_[at_] == '"') {
            value.emplace();
            return String(*value);
        }
        if (Word("null")) return true;
        if (Word("true") || Word("false")) {
            value = "bool";
            return true;
        }
        const std::size_t from = at_;
        Take('-');
        if (!Take('0') && !Digits()) return false;
        if (Take('.') && !Digits()) return false;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        value = std::string(text_.substr(from, at_ - from));
        return true;
    }

    static void AppendUtf8(std::string &out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool Hex4(std::uint32_t &code) {
        if (text_.size() - at_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const std::uint32_t digit = c >= '0' && c <= '9'   ? static_cast<std::uint32_t>(c - '0')
                                        : c >= 'a' && c <= 'f' ? static_cast<std::uint32_t>(c - 'a' + 10)
                                        : c >= 'A' && c <= 'F' ? static_cast<std::uint32_t>(c - 'A' + 10)
                                                               : 16U;
            if (digit == 16U) return false;
            code = code * 16 + digit;
        }
        return true;
    }

    // One UTF-8 sequence of two to four bytes: no overlong form, no
    // surrogate, nothing beyond U+10FFFF.
    bool Utf8(std::string &out) {
        const auto lead = static_cast<unsigned char>(text_[at_]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1FU, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0FU, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07U, least = 0x10000;
        } else {
            return false;
        }
        if (text_.size() - at_ < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text_[at_ + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3FU);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        out.append(text_.substr(at_, length));
        at_ += length;
        return true;
    }

    bool String(std::string &out) {
        if (!Take('"')) return false;
        for (;;) {
            if (at_ >= text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!Utf8(out)) return false;
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char escape = text_[at_++];
            constexpr std::string_view kEscapes = "\"\\/bfnrt";
            constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
            if (const std::size_t k = kEscapes.find(escape); k != std::string_view::npos) {
                out += kMeanings[k];
                continue;
            }
            std::uint32_t code = 0;
            if (escape != 'u' || !Hex4(code)) return false;
            if (code >= 0xDC00 && code <= 0xDFFF) return false; // a low half alone
            if (code >= 0xD800 && code <= 0xDBFF) {
                std::uint32_t low = 0;
                if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(out, code);
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::vector<Row> JsonRows(std::string_view output) {
    std::vector<Row> rows;
    FUZZ_CHECK(output.empty() || output.back() == '\n', "JSON Lines output does not end its last line");
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        const std::string_view line = output.substr(0, end);
        output.remove_prefix(end + 1);
        std::vector<std::pair<std::string, std::optional<std::string>>> members;
        FUZZ_CHECK(Json(line).Object(members), "not one JSON object of scalars in UTF-8: %.*s",
                   static_cast<int>(line.size()), line.data());
        Row row;
        std::vector<std::string_view> keys;
        for (const auto &[key, value] : members) {
            FUZZ_CHECK(std::find(keys.begin(), keys.end(), key) == keys.end(), "key \"%s\" twice in %.*s", key.c_str(),
                       static_cast<int>(line.size()), line.data());
            keys.push_back(key);
            if (key == "line") row.Line = value.value_or("");
            if (key == "kind") row.Kind = value.value_or("");
            if (key == "message") row.Message = value;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- CSV as the writer's: comma, LF, fields quoted when they need it ----

std::vector<std::vector<std::string>> CsvRecords(std::string_view output) {
    std::vector<std::vector<std::string>> records;
    FUZZ_CHECK(output.empty() || output.back() == '\n', "CSV output does not end its last record");
    std::size_t at = 0;
    while (at < output.size()) {
        std::vector<std::string> fields;
        for (;;) {
            std::string field;
            if (output[at] == '"') {
                ++at;
                for (;;) {
                    const std::size_t quote = output.find('"', at);
                    FUZZ_CHECK(quote != std::string_view::npos, "a quote in the CSV output is not closed");
                    field.append(output.substr(at, quote - at));
                    at = quote + 1;
                    if (at < output.size() && output[at] == '"') {
                        field += '"';
                        ++at;
                    } else {
                        break;
                    }
                }
                FUZZ_CHECK(at < output.size() && (output[at] == ',' || output[at] == '\n'),
                           "text after a closing quote at byte %zu", at);
            } else {
                const std::size_t end = output.find_first_of(",\n", at);
                field = output.substr(at, end - at);
                FUZZ_CHECK(field.find_first_of("\"\r") == std::string::npos, "unquoted field \"%s\" needs quotes",
                           field.c_str());
                at = end;
            }
            fields.push_back(std::move(field));
            if (output[at++] == '\n') break;
        }
        records.push_back(std::move(fields));
    }
    return records;
}

std::vector<Row> CsvRows(std::string_view output) {
    std::vector<Row> rows;
    const std::vector<std::vector<std::string>> records = CsvRecords(output);
    if (records.empty()) return rows;
    const std::vector<std::string> &header = records.front();
    const auto column = [&](std::string_view name) {
        const auto found = std::find(header.begin(), header.end(), name);
        FUZZ_CHECK(found != header.end(), "no column \"%.*s\" in the CSV header", static_cast<int>(name.size()),
                   name.data());
        return static_cast<std::size_t>(found - header.begin());
    };
    const std::size_t line = column("line");
    const std::size_t kind = column("kind");
    const std::size_t message = column("message");
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string> &fields = records[r];
        FUZZ_CHECK(fields.size() == header.size(), "CSV record %zu has %zu fields, the header %zu", r, fields.size(),
                   header.size());
        Row row{fields[line], fields[kind], std::nullopt};
        if (!fields[message].empty()) row.Message = fields[message];
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- the properties ----

void CheckRows(const std::vector<Row> &rows, const TableResult &result, std::int64_t inputLines) {
    FUZZ_CHECK(static_cast<std::int64_t>(rows.size()) == result.Rows, "%zu rows written, %lld counted", rows.size(),
               static_cast<long long>(result.Rows));
    std::int64_t counted = 0;
    for (const std::int64_t count : result.Count)
        counted += count;
    FUZZ_CHECK(counted == result.Rows, "%lld rows by kind, %lld in all", static_cast<long long>(counted),
               static_cast<long long>(result.Rows));

    std::int64_t previous = 1; // the header's line at least
    for (const Row &row : rows) {
        const std::string &text = row.Line;
        const bool whole = !text.empty() && text.size() <= 18 && text[0] >= '1' && text[0] <= '9' &&
                           text.find_first_not_of("0123456789") == std::string::npos;
        FUZZ_CHECK(whole, "a row's line is \"%s\"", text.c_str());
        const std::int64_t line = std::stoll(text);
        FUZZ_CHECK(line > previous && line <= inputLines, "line %lld after line %lld, of %lld lines",
                   static_cast<long long>(line), static_cast<long long>(previous), static_cast<long long>(inputLines));
        previous = line;
        FUZZ_CHECK(row.Kind == "Complete" || row.Kind == "PooledSDOnly" || row.Kind == "MeanDiffOnly" ||
                       row.Kind == "Rejected",
                   "kind \"%s\"", row.Kind.c_str());
        if (row.Kind == "Rejected") {
            const std::string named = "Line " + text;
            const bool names = row.Message && row.Message->starts_with(named) && row.Message->size() > named.size() &&
                               ((*row.Message)[named.size()] == ':' || (*row.Message)[named.size()] == ',');
            FUZZ_CHECK(names, "line %s refused with message \"%s\"", text.c_str(),
                       row.Message ? row.Message->c_str() : "(none)");
        }
    }
}

struct Run {
    TableResult Result;
    std::string Output;
};

Run Process(std::string_view table, TableOptions options, unsigned threads) {
    options.Threads = threads;
    StringSource source(table);
    StringSink sink;
    Run run;
    run.Result = talvern::cli::ProcessTable(source, sink, options);
    run.Output = sink.Text();
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    constexpr std::size_t kOptionBytes = 3;
    if (size < kOptionBytes) return 0;
    const TableOptions options = OptionsFrom(data[0], data[1], data[2]);
    const std::string_view table(reinterpret_cast<const char *>(data) + kOptionBytes, size - kOptionBytes);

    const Run one = Process(table, options, 1);
    const Run two = Process(table, options, 2);
    FUZZ_CHECK(one.Output == two.Output, "one thread wrote %zu bytes, two %zu, not the same", one.Output.size(),
               two.Output.size());
    FUZZ_CHECK(one.Result.Error == two.Result.Error && one.Result.Rows == two.Result.Rows &&
                   one.Result.Count == two.Result.Count && one.Result.FirstLines == two.Result.FirstLines,
               "one thread and two count differently (\"%s\", \"%s\")", one.Result.Error.c_str(),
               two.Result.Error.c_str());

    // Each line ends in LF, CR or CRLF, each of which holds a byte 10 or 13,
    // in UTF-8 and UTF-16 alike.
    const auto breaks = std::count_if(table.begin(), table.end(), [](char c) { return c == '\n' || c == '\r'; });
    const std::int64_t inputLines = 1 + static_cast<std::int64_t>(breaks);
    const std::vector<Row> rows =
        options.Format == OutputFormat::JsonLines ? JsonRows(one.Output) : CsvRows(one.Output);
    CheckRows(rows, one.Result, inputLines);
    return 0;
}
