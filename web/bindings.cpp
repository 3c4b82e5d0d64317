// The page's way into the library: the calculator's entries in, the
// window's texts out, and the numbers the intervals and the picture need;
// a table of studies in, talvern-cli's rows out (table_text/, on one
// thread). Every statistic and every text comes from stats/, number_text/
// and table_text/; the page's scripts only place them.

#include "number_text/entries.h"
#include "number_text/number_text.h"
#include "number_text/report.h"
#include "number_text/results.h"
#include "stats/effect_sizes.h"
#include "stats/measures.h"
#include "stats/meta_analysis.h"
#include "stats/normal_overlap.h"
#include "stats/quiet_policy.h"
#include "table_text/columns.h"
#include "table_text/record_reader.h"
#include "table_text/row_writer.h"
#include "table_text/single_comparison.h"
#include "table_text/sources.h"
#include "table_text/table.h"
#include "web/rule_notes.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::web {
namespace {

using emscripten::val;

constexpr std::string_view kIntervalMask = "+#.000";
constexpr std::string_view kProbabilityMask = "#.000";

val Text(std::string_view text) {
    return val(std::string(text)); // embind passes std::string as UTF-8
}

// The six texts of a JavaScript array, in the library's check order.
struct Entries {
    std::array<std::string, number_text::kEntryCount> Storage;
    number_text::EntryTexts Texts;

    explicit Entries(const val &array) {
        for (std::size_t i = 0; i < number_text::kEntryCount; ++i) {
            const val item = array[i];
            Storage[i] = item.isString() ? item.as<std::string>() : std::string();
            Texts[i] = Storage[i];
        }
    }
};

// The calculation under `rules`: the window's (its bounds, its outcome
// rules) or the research rules talvern-cli and the table use. Empty
// `Message` when the outcome is not a refusal.
struct Calculation {
    number_text::Rules Rules = number_text::Rules::Window;
    number_text::Comparison Comparison; // the entries read, for a Complete outcome
    stats::CalcOutcome Outcome;
    bool Refused = false;
    stats::InputItem Item = stats::InputItem::M1;
    std::string Message;
};

number_text::Rules RulesOf(bool windowRules) {
    return windowRules ? number_text::Rules::Window : number_text::Rules::Research;
}

Calculation Calculate(const Entries &entries, number_text::Rules rules) {
    Calculation c;
    c.Rules = rules;
    number_text::EntriesOutcome read = number_text::ComputeOutcome(entries.Texts, rules);
    if (read.Fault) {
        c.Refused = true;
        c.Item = read.Fault->Item;
        c.Message = std::move(read.Fault->Message);
        return c;
    }
    c.Outcome = read.Outcome;
    if (c.Outcome.Kind == stats::CalcKind::Rejected) {
        c.Refused = true;
        c.Item = c.Outcome.Item;
        c.Message = std::string(c.Outcome.Message);
        return c;
    }
    if (c.Outcome.Kind == stats::CalcKind::Complete) {
        // Every entry is given and held for a complete outcome.
        if (rules == number_text::Rules::Window) {
            (void)number_text::ReadEntries(entries.Texts, number_text::EntryBounds::Window, c.Comparison);
        } else {
            stats::ResearchEntries research;
            (void)number_text::ReadResearchEntries(entries.Texts, research);
            c.Comparison = {research.Control, research.Experimental};
        }
    }
    return c;
}

std::size_t EntryIndex(stats::InputItem item) {
    const auto *found = std::find(number_text::kEntryItems.begin(), number_text::kEntryItems.end(), item);
    return static_cast<std::size_t>(found - number_text::kEntryItems.begin());
}

// [{label}] for the six entries, in check order.
val EntryLabels() {
    val labels = val::array();
    for (const stats::InputItem item : number_text::kEntryItems)
        labels.call<void>("push", Text(stats::EntryLabel(item)));
    return labels;
}

// [{column, label}] for the eight statistics, in the window's reading order.
val Statistics() {
    val list = val::array();
    for (const number_text::Statistic &statistic : number_text::kStatistics) {
        val s = val::object();
        s.set("column", Text(statistic.Column));
        s.set("label", Text(statistic.Label));
        s.set("mask", Text(statistic.Mask));
        list.call<void>("push", s);
    }
    return list;
}

// {refused, entry, message, complete, results: [8 texts, "" where not
// filled], note: what a partial outcome left out and why, "" otherwise}, the
// texts by the masks talvern-cli writes under the same rules.
val CalculateTexts(const val &array, bool windowRules) {
    const Entries entries(array);
    const Calculation c = Calculate(entries, RulesOf(windowRules));
    val out = val::object();
    out.set("refused", c.Refused);
    out.set("entry", c.Refused ? static_cast<int>(EntryIndex(c.Item)) : -1);
    out.set("message", Text(c.Message));
    out.set("complete", !c.Refused && c.Outcome.Kind == stats::CalcKind::Complete);
    val results = val::array();
    for (const number_text::Statistic &statistic : number_text::kStatistics) {
        const bool filled = !c.Refused && number_text::Fills(c.Outcome.Kind, statistic);
        results.call<void>("push", filled
                                       ? Text(number_text::FormatByMask(c.Outcome.Sizes.*statistic.Value,
                                                                        table_text::StatisticMask(statistic, c.Rules)))
                                       : Text(""));
    }
    out.set("results", results);
    out.set("note", Text(c.Refused ? std::string() : PartialNote(entries.Texts, c.Outcome.Kind, c.Rules)));
    return out;
}

std::string Percent(double level) {
    // 0.95 * 100 is not 95 exactly: round away the binary noise.
    return number_text::FormatShortest(std::round(level * 1e12) / 1e10);
}

// "[+0.025, +1.300]", or "(none)" where the method gives no interval.
std::string IntervalText(stats::Interval interval) {
    if (!std::isfinite(interval.Lower) || !std::isfinite(interval.Upper)) return "(none)";
    return "[" + number_text::FormatByMask(interval.Lower, kIntervalMask) + ", " +
           number_text::FormatByMask(interval.Upper, kIntervalMask) + "]";
}

// For a complete outcome, at `percent` (e.g. 95): the intervals of Cohen's
// d and the unbiased d by the noncentral t, U3, the overlap and the report
// line. {available: false} for any other outcome or level.
val Intervals(const val &array, double percent, bool windowRules) {
    const Calculation c = Calculate(Entries(array), RulesOf(windowRules));
    val out = val::object();
    const double level = percent / 100.0;
    const bool available = !c.Refused && c.Outcome.Kind == stats::CalcKind::Complete && level > 0.0 && level < 1.0;
    out.set("available", available);
    if (!available) {
        // What stands after "CI method:" when there is no interval.
        out.set("method", Text(c.Refused ? "none: the entries are refused"
                                         : "none: the intervals are Cohen's d's and the unbiased d's, which these "
                                           "results leave out"));
        return out;
    }
    // The unbiased d's correction talvern-cli's extras take under the same
    // rules: the window's table under the window's, the exact one otherwise.
    const stats::ExtrasCalculator calculator(
        {.Method = stats::CiMethod::NoncentralT, .Level = level, .Factor = table_text::DefaultCorrection(c.Rules)});
    const stats::EffectSizes &sizes = c.Outcome.Sizes;
    const stats::Extras x = calculator.Compute(sizes, c.Comparison.Control.N, c.Comparison.Experimental.N);
    const std::string levelText = Percent(level);
    out.set("level", Text(levelText));
    out.set("cohenD", Text(number_text::FormatByMask(sizes.CohenD, kIntervalMask)));
    out.set("cohenDInterval", Text(IntervalText(x.CohenDCI)));
    out.set("unbiasedD", Text(number_text::FormatByMask(x.UnbiasedD, kIntervalMask)));
    out.set("unbiasedDInterval", Text(IntervalText(x.UnbiasedDCI)));
    out.set("method", Text(table_text::MethodName(x.MethodUsed)));
    out.set("u3", Text(number_text::FormatByMask(x.CohenU3, kProbabilityMask)));
    out.set("overlap", Text(number_text::FormatByMask(x.Overlap, kProbabilityMask)));
    out.set("cles", Text(number_text::FormatByMask(sizes.CLES, kProbabilityMask)));
    const std::string report = number_text::ApaLine(
        {.Symbol = "d", .Value = sizes.CohenD, .Lower = x.CohenDCI.Lower, .Upper = x.CohenDCI.Upper, .Level = level});
    out.set("report", Text(report));
    return out;
}

// The two groups' normal curves in the entered units, for a complete
// outcome: `points` abscissas spanning both means +-4 SD, each curve's
// densities and the smaller of the two (the shared area), and the means and
// SDs. {available: false} otherwise.
val Curves(const val &array, int points, bool windowRules) {
    const Calculation c = Calculate(Entries(array), RulesOf(windowRules));
    val out = val::object();
    const bool available = !c.Refused && c.Outcome.Kind == stats::CalcKind::Complete && points >= 2;
    out.set("available", available);
    if (!available) return out;
    const stats::GroupSummary &g1 = c.Comparison.Control;
    const stats::GroupSummary &g2 = c.Comparison.Experimental;
    const double low = std::min(g1.Mean - 4.0 * g1.SD, g2.Mean - 4.0 * g2.SD);
    const double high = std::max(g1.Mean + 4.0 * g1.SD, g2.Mean + 4.0 * g2.SD);
    using Normal = boost::math::normal_distribution<double, stats::QuietPolicy>;
    const Normal control(g1.Mean, g1.SD);
    const Normal experimental(g2.Mean, g2.SD);
    val x = val::array();
    val y1 = val::array();
    val y2 = val::array();
    val shared = val::array();
    for (int i = 0; i < points; ++i) {
        const double at = low + (high - low) * static_cast<double>(i) / static_cast<double>(points - 1);
        x.call<void>("push", at);
        const double d1 = boost::math::pdf(control, at);
        const double d2 = boost::math::pdf(experimental, at);
        y1.call<void>("push", d1);
        y2.call<void>("push", d2);
        shared.call<void>("push", std::min(d1, d2));
    }
    out.set("x", x);
    out.set("control", y1);
    out.set("experimental", y2);
    out.set("shared", shared);
    out.set("mean1", g1.Mean);
    out.set("mean2", g2.Mean);
    out.set("mean1Text", Text(number_text::FormatShortest(g1.Mean)));
    out.set("mean2Text", Text(number_text::FormatShortest(g2.Mean)));
    out.set("sd1Text", Text(number_text::FormatShortest(g1.SD)));
    out.set("sd2Text", Text(number_text::FormatShortest(g2.SD)));
    // What the curves drawn share, each with its own SD: d's U3 and overlap
    // assume one pooled SD, which describes these curves only where the SDs
    // are equal.
    const stats::CurvesOverlap drawn = stats::DrawnCurvesOverlap({g1.Mean, g1.SD}, {g2.Mean, g2.SD});
    out.set("equalSDs", g1.SD == g2.SD);
    out.set("drawnOverlap", Text(number_text::FormatByMask(drawn.Overlap, kProbabilityMask)));
    out.set("drawnU3", Text(number_text::FormatByMask(drawn.U3, kProbabilityMask)));
    out.set("drawnCles", Text(number_text::FormatByMask(drawn.Cles, kProbabilityMask)));
    return out;
}

// `value` written by a display mask ("+#.000"), as every program writes it.
std::string Format(double value, const std::string &mask) {
    return number_text::FormatByMask(value, mask);
}

// --- A table of studies ---------------------------------------------------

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

// The header of `input` (a JavaScript string, as UTF-8, or the bytes of a
// file) split at `delimiter` ("" chooses, as talvern-cli's --delimiter auto):
// {delimiter, columns: the names as the table gives them (blank ones left
// out), byName: for each key the column that goes by its name, or ""}.
val TableHeader(const std::string &input, const std::string &delimiter) {
    table_text::StringSource source(input);
    table_text::RecordReader reader(source, delimiter.empty() ? '\0' : delimiter[0]);
    val out = val::object();
    val columns = val::array();
    val byName = val::array();
    std::vector<std::string> names;
    if (reader.Next()) {
        for (const std::string_view field : reader.Fields()) {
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
    out.set("delimiter", Text(std::string(1, reader.Delimiter())));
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

// talvern-cli's options for a table, from the page's:
// {delimiter: "" | "," | "\t" | ";", decimalComma, windowRules, extras,
//  ci: a --ci name, correction: a --correction name or "" for talvern-cli's
//  default, level and meanCiLevel: percentages, map: [[key, column], ...]}
// (the keys chosen to go by another column, as --map KEY=NAME gives them).
table_text::TableOptions TableOptionsOf(const val &page) {
    table_text::TableOptions options;
    const auto delimiter = page["delimiter"].as<std::string>();
    options.Delimiter = delimiter.empty() ? '\0' : delimiter[0];
    options.DecimalComma = page["decimalComma"].as<bool>();
    options.EntryRules = page["windowRules"].as<bool>() ? number_text::Rules::Window : number_text::Rules::Research;
    options.WithExtras = page["extras"].as<bool>();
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
    // --measure: what yi and vi hold in the designs' columns; "" or absent
    // for none, talvern-cli's default.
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

// What talvern-cli says of a whole table: why it cannot be read, and how
// many rows of each kind there are.
void SetTableResult(val &out, const table_text::TableResult &result) {
    out.set("error", Text(result.Error));
    out.set("rows", static_cast<double>(result.Rows));
    val counts = val::object();
    for (std::size_t kind = 0; kind < result.Count.size(); ++kind) {
        counts.set(std::string(table_text::KindName(static_cast<stats::CalcKind>(kind))),
                   static_cast<double>(result.Count[kind]));
    }
    out.set("counts", counts);
    out.set("disagreeing", static_cast<double>(result.Disagreeing));
}

// The rows to show: talvern-cli's JSON Lines for the table with the extras
// (Cohen's d's interval by the noncentral t for the forest plot), whatever
// the page's extras options. {error, rows, counts: {Complete: n, ...}, disagreeing, lines}.
val ShownRows(const std::string &input, const val &page) {
    table_text::TableOptions options = TableOptionsOf(page);
    options.Format = table_text::OutputFormat::JsonLines;
    options.WithExtras = true;
    // The forest plot's intervals: the noncentral t whatever the method of
    // the extras in the CSV.
    options.Extras.Method = stats::CiMethod::NoncentralT;
    table_text::StringSource source(input);
    table_text::StringSink sink;
    const table_text::TableResult result = table_text::ProcessTable(source, sink, options);
    val out = val::object();
    SetTableResult(out, result);
    out.set("lines", Text(sink.Text())); // JSON Lines are valid UTF-8 whatever the input
    return out;
}

// The CSV talvern-cli writes for the table and options, byte for byte (a
// table's own bytes pass through as they are, UTF-8 or not): {error, rows,
// counts, disagreeing, bytes: Uint8Array}.
val TableCsv(const std::string &input, const val &page) {
    const table_text::TableOptions options = TableOptionsOf(page);
    table_text::StringSource source(input);
    table_text::StringSink sink;
    const table_text::TableResult result = table_text::ProcessTable(source, sink, options);
    val out = val::object();
    SetTableResult(out, result);
    const std::string &bytes = sink.Text();
    // A copy: the view into the module's memory dies with `sink`.
    out.set("bytes", val::global("Uint8Array")
                         .new_(emscripten::typed_memory_view(bytes.size(),
                                                             reinterpret_cast<const unsigned char *>(bytes.data())))
                         .call<val>("slice"));
    return out;
}

// "d = 0.67, 95% CI [0.03, 1.30]", the report line, for a row's d.
std::string ReportD(double d, double lower, double upper, double level) {
    return number_text::ApaLine({.Symbol = "d", .Value = d, .Lower = lower, .Upper = upper, .Level = level});
}

} // namespace
} // namespace talvern::web

EMSCRIPTEN_BINDINGS(talvern) {
    emscripten::function("entryLabels", &talvern::web::EntryLabels);
    emscripten::function("statistics", &talvern::web::Statistics);
    emscripten::function("calculate", &talvern::web::CalculateTexts);
    emscripten::function("intervals", &talvern::web::Intervals);
    emscripten::function("curves", &talvern::web::Curves);
    emscripten::function("format", &talvern::web::Format);
    emscripten::function("tableKeys", &talvern::web::TableKeys);
    emscripten::function("tableHeader", &talvern::web::TableHeader);
    emscripten::function("tableChoices", &talvern::web::TableChoices);
    emscripten::function("tableRows", &talvern::web::ShownRows);
    emscripten::function("tableCsv", &talvern::web::TableCsv);
    emscripten::function("reportD", &talvern::web::ReportD);
}
