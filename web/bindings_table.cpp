// The page's way into a table of studies, for its worker: the table's bytes
// come from JavaScript a block at a time (a file is never held whole), and
// talvern-cli's code (table_text::ProcessTable) reads them, as it reads a
// file. What goes back is what the page shows: the header, the counts, the
// rows with a message, the JSON Lines of the rows in view, and the CSV
// written a block at a time.

#include "number_text/report.h"
#include "stats/measures.h"
#include "table_text/columns.h"
#include "table_text/record_reader.h"
#include "table_text/row_writer.h"
#include "table_text/table.h"
#include "web/bindings_text.h"
#include "web/table_reading.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvern::web {
namespace {

using emscripten::val;

// Bytes to JavaScript: `writer.write(Uint8Array)`, a copy each time.
class JsSink final : public table_text::ByteSink {
public:
    explicit JsSink(val writer) : writer_(std::move(writer)) {}

    void Write(std::string_view bytes) override {
        if (bytes.empty()) return;
        writer_.call<void>("write", val(emscripten::typed_memory_view(
                                            bytes.size(), reinterpret_cast<const unsigned char *>(bytes.data())))
                                        .call<val>("slice"));
    }

private:
    val writer_;
};

class NoSink final : public table_text::ByteSink {
public:
    void Write(std::string_view) override {}
};

// [{key, label}] for the keys of a table's columns ("id", "m1", ... "d"), in
// talvern-cli's order; the label is the library's name of the entry, empty
// for the id.
val TableKeys() {
    val keys = val::array();
    for (const table_text::InputColumn &column : table_text::kInputColumns) {
        val k = val::object();
        k.set("key", Text(column.Key));
        k.set("label", Text(column.Entry ? stats::EntryLabel(*column.Entry) : column.Label));
        keys.call<void>("push", k);
    }
    return keys;
}

// The header of the table `reader` gives, split at `delimiter` ("" chooses,
// as talvern-cli's --delimiter auto): {delimiter, columns: the names as the
// table gives them (blank ones left out), byName: for each key the column
// that goes by its name, or ""}.
val TableHeader(val reader, const std::string &delimiter) {
    JsSource source(std::move(reader));
    table_text::RecordReader records(source, delimiter.empty() ? '\0' : delimiter[0]);
    val out = val::object();
    val columns = val::array();
    val byName = val::array();
    std::vector<std::string> names;
    if (records.Next()) {
        for (const std::string_view field : records.Fields()) {
            const std::string_view name = number_text::TrimBlanks(field);
            if (!name.empty()) names.emplace_back(name);
        }
    }
    for (const std::string &name : names)
        columns.call<void>("push", Text(name));
    for (const table_text::InputColumn &column : table_text::kInputColumns) {
        const auto found = std::find_if(names.begin(), names.end(), [&](const std::string &name) {
            return table_text::SameColumnName(name, column.Key);
        });
        byName.call<void>("push", Text(found == names.end() ? std::string_view{} : std::string_view(*found)));
    }
    out.set("delimiter", Text(std::string(1, records.Delimiter())));
    out.set("columns", columns);
    out.set("byName", byName);
    return out;
}

// The choices of the extras' interval method (--ci) and of the bias
// correction (--correction), by talvern-cli's names.
constexpr std::array kCiMethods{stats::CiMethod::NoncentralT, stats::CiMethod::Normal, stats::CiMethod::None};
constexpr std::array kCorrections{stats::Correction::Table, stats::Correction::Exact};

// talvern-cli's choices and defaults for a table's extras and means'
// intervals: {ci: ["noncentral-t", "normal", "none"], correction: ["table",
// "exact"], the names its --ci and --correction take; ciDefault and
// correctionDefault, its defaults (the correction's under the window's rules
// or not); meanCiLevelDefault: --mean-ci-level's default, a percentage}.
val TableChoices(bool windowRules) {
    const table_text::TableOptions defaults;
    val ci = val::array();
    for (const stats::CiMethod method : kCiMethods)
        ci.call<void>("push", Text(table_text::MethodName(method)));
    val correction = val::array();
    for (const stats::Correction factor : kCorrections)
        correction.call<void>("push", Text(table_text::CorrectionName(factor)));
    val out = val::object();
    out.set("ci", ci);
    out.set("correction", correction);
    out.set("ciDefault", Text(table_text::MethodName(defaults.Extras.Method)));
    out.set("correctionDefault", Text(table_text::CorrectionName(table_text::DefaultCorrection(
                                     windowRules ? number_text::Rules::Window : number_text::Rules::Research))));
    out.set("meanCiLevelDefault", Text(Percent(defaults.MeanCiLevel)));
    return out;
}

} // namespace

// How the page's messages name its controls, where talvern-cli's name its
// options.
constexpr table_text::ControlWords kPageWords{
    .NameColumns = "choose the columns to use under Columns of the table",
    .Map = "Columns of the table",
    .GiveDelimiter = "choose the Delimiter",
    .AlsoDecimalComma = "tick Decimal comma",
    .GiveDecimalComma = "tick Decimal comma",
    .UnderDecimalComma = "With Decimal comma ticked",
};

// talvern-cli's options for a table, from the page's:
// {delimiter: "" | "," | "\t" | ";", decimalComma, windowRules, extras,
//  ci: a --ci name, correction: a --correction name or "" for talvern-cli's
//  default, level and meanCiLevel: percentages, map: [[key, column], ...]
//  (the keys chosen to go by another column, as --map KEY=NAME gives them),
//  spreadsheetSafe: --spreadsheet-safe, measure: --measure, "" or absent for
//  none, talvern-cli's default}.
table_text::TableOptions TableOptionsOf(const val &page) {
    table_text::TableOptions options;
    options.Words = kPageWords;
    const auto delimiter = page["delimiter"].as<std::string>();
    options.Delimiter = delimiter.empty() ? '\0' : delimiter[0];
    options.DecimalComma = page["decimalComma"].as<bool>();
    options.EntryRules = page["windowRules"].as<bool>() ? number_text::Rules::Window : number_text::Rules::Research;
    options.WithExtras = page["extras"].as<bool>();
    options.SpreadsheetSafe = page["spreadsheetSafe"].as<bool>();
    const auto ci = page["ci"].as<std::string>();
    for (const stats::CiMethod method : kCiMethods) {
        if (table_text::MethodName(method) == ci) options.Extras.Method = method;
    }
    const auto correction = page["correction"].as<std::string>();
    options.Extras.Factor = table_text::DefaultCorrection(options.EntryRules);
    for (const stats::Correction factor : kCorrections) {
        if (table_text::CorrectionName(factor) == correction) options.Extras.Factor = factor;
    }
    options.Extras.Level = table_text::LevelFraction(page["level"].as<double>()).value_or(options.Extras.Level);
    options.MeanCiLevel = table_text::LevelFraction(page["meanCiLevel"].as<double>()).value_or(options.MeanCiLevel);
    const val measure = page["measure"];
    if (measure.isString()) options.Measure = stats::MeasureByName(measure.as<std::string>());
    options.Threads = 1;
    const val map = page["map"];
    const auto count = map["length"].as<std::size_t>();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t key = table_text::KeyIndex(map[i][0].as<std::string>());
        if (key == table_text::kKeyCount) continue;
        options.Columns[key] = map[i][1].as<std::string>();
        options.Mapped[key] = true;
    }
    return options;
}

namespace {

// What talvern-cli says of a whole table: why it cannot be read, and how
// many rows of each kind there are.
val TableResultOf(const table_text::TableResult &result) {
    val out = val::object();
    out.set("error", Text(result.Error));
    out.set("metaforNames", result.ErrorKind == table_text::TableErrorKind::MetaforNames);
    out.set("rows", static_cast<double>(result.Rows));
    val counts = val::object();
    for (std::size_t kind = 0; kind < result.Count.size(); ++kind) {
        counts.set(std::string(table_text::KindName(static_cast<stats::CalcKind>(kind))),
                   static_cast<double>(result.Count[kind]));
    }
    out.set("counts", counts);
    out.set("disagreeing", static_cast<double>(result.Disagreeing));
    return out;
}

// How often the rows read are told to `progress.rows(n)`.
constexpr std::int64_t kRowsBetweenReports = 8192;

// The whole table read, its rows computed and counted without writing them:
// TableResult's {error, metaforNames, rows, counts, disagreeing}; withMessage,
// an Int32Array of the indices (from 0, after the header) of the rows with a
// message; notUtf8, how many rows hold text that is not UTF-8 (an id or a
// column passed through). `progress.rows(n)` is told how many rows have been
// read.
val ReadTable(val reader, const val &page, val progress) {
    table_text::TableOptions options = TableOptionsOf(page);
    // The counts and messages do not depend on the extras.
    options.WithExtras = false;
    std::vector<std::int32_t> withMessage;
    double notUtf8 = 0;
    const auto count = [&](table_text::RecordReader &records, table_text::ByteSink &, const table_text::TableRows &rows,
                           table_text::TableResult &result, const table_text::RowsWritten &) {
        table_text::TableRows::Scratch scratch = rows.NewScratch();
        std::int32_t index = 0;
        while (records.Next()) {
            const table_text::RowResult row = rows.Compute(records.Fields(), records.Line(), scratch);
            table_text::Count(row, result);
            bool valid = !row.Id || table_text::IsValidUtf8(*row.Id);
            for (const std::string_view cell : scratch.PassThrough)
                valid = valid && table_text::IsValidUtf8(cell);
            if (!valid) ++notUtf8;
            // A row not UTF-8 has a message in its JSON Lines, which says so.
            if (!row.Message.empty() || !valid) withMessage.push_back(index);
            ++index;
            if (result.Rows % kRowsBetweenReports == 0) progress.call<void>("rows", static_cast<double>(result.Rows));
        }
    };
    JsSource source(std::move(reader));
    NoSink sink;
    const table_text::TableResult result = table_text::ProcessTable(source, sink, options, {}, count);
    val out = TableResultOf(result);
    out.set("notUtf8", notUtf8);
    out.set("withMessage", val::global("Int32Array")
                               .new_(emscripten::typed_memory_view(withMessage.size(), withMessage.data()))
                               .call<val>("slice"));
    return out;
}

// talvern-cli's JSON Lines, with the extras, of the rows at `indices` (from
// 0 after the header, ascending): the records before them are read, not
// computed, and reading stops after the last. {error, lines}.
val TableRowsAt(val reader, const val &page, const val &indices) {
    table_text::TableOptions options = TableOptionsOf(page);
    options.Format = table_text::OutputFormat::JsonLines;
    options.WithExtras = true;
    const std::vector<int> wanted = emscripten::vecFromJSArray<int>(indices);
    table_text::StringSink sink;
    const auto some = [&](table_text::RecordReader &records, table_text::ByteSink &output,
                          const table_text::TableRows &rows, table_text::TableResult &result,
                          const table_text::RowsWritten &) {
        table_text::RowWriter writer(output, table_text::OutputFormat::JsonLines, rows.ExtrasWritten(),
                                     rows.PassThroughNames(), rows.DesignsWritten());
        table_text::TableRows::Scratch scratch = rows.NewScratch();
        std::size_t next = 0;
        for (int index = 0; next < wanted.size() && records.Next(); ++index) {
            if (index != wanted[next]) continue;
            ++next;
            const table_text::RowResult row = rows.Compute(records.Fields(), records.Line(), scratch);
            table_text::Count(row, result);
            writer.Write(row, scratch.PassThrough);
        }
    };
    JsSource source(std::move(reader));
    const table_text::TableResult result = table_text::ProcessTable(source, sink, options, {}, some);
    val out = val::object();
    out.set("error", Text(result.Error));
    out.set("lines", Text(sink.Text())); // JSON Lines are valid UTF-8 whatever the input
    return out;
}

// The CSV talvern-cli writes for the table and options, byte for byte (its
// messages name its options, as in talvern-cli's file), handed to `writer.write(bytes)` a block at a time;
// `progress.rows(n)` is told how many rows have been written. TableResult's {error, rows, counts, disagreeing}.
val WriteTableCsv(val reader, const val &page, val writer, val progress) {
    table_text::TableOptions options = TableOptionsOf(page);
    // The file is talvern-cli's, its rows' messages too.
    options.Words = {};
    JsSource source(std::move(reader));
    JsSink sink(std::move(writer));
    const table_text::TableResult result = table_text::ProcessTable(
        source, sink, options, [&](std::int64_t rows) { progress.call<void>("rows", static_cast<double>(rows)); });
    return TableResultOf(result);
}

// What the refusal of a header of metafor's names says before it asks which
// group is the control.
std::string MetaforNamesSaid() {
    return std::string(table_text::kMetaforNamesSaid);
}

// "SMD = 0.65, 95% CI [0.03, 1.27]", the report line of a row's yi.
std::string ReportLine(const std::string &symbol, double value, double lower, double upper, double level) {
    return number_text::ApaLine({.Symbol = symbol, .Value = value, .Lower = lower, .Upper = upper, .Level = level});
}

} // namespace
} // namespace talvern::web

EMSCRIPTEN_BINDINGS(talvern_table) {
    emscripten::function("tableKeys", &talvern::web::TableKeys);
    emscripten::function("tableHeader", &talvern::web::TableHeader);
    emscripten::function("tableChoices", &talvern::web::TableChoices);
    emscripten::function("readTable", &talvern::web::ReadTable);
    emscripten::function("tableRowsAt", &talvern::web::TableRowsAt);
    emscripten::function("writeTableCsv", &talvern::web::WriteTableCsv);
    emscripten::function("reportLine", &talvern::web::ReportLine);
    emscripten::function("metaforNamesSaid", &talvern::web::MetaforNamesSaid);
}
