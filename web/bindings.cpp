// The page's way into the library: the calculator's entries in, the
// window's texts out, and the numbers the intervals and the picture need;
// a table of studies is bindings_table.cpp's. Every statistic and every text comes from stats/, number_text/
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
#include "table_text/row_writer.h"
#include "table_text/single_comparison.h"
#include "table_text/table.h"
#include "web/bindings_text.h"
#include "web/rule_notes.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::web {
namespace {

using emscripten::val;

constexpr std::string_view kIntervalMask = "+#.000";
constexpr std::string_view kProbabilityMask = "#.000";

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

// The numbers needed to treat of Cohen's d and its interval at `percent`,
// as talvern-cli's text of one comparison says them with --nnt (and --cer
// when `cer` is not blank): {available, message: why none, lines: [{label,
// value}]}.
val NntTexts(const val &array, double percent, bool windowRules, const std::string &cer) {
    val out = val::object();
    out.set("lines", val::array());
    std::optional<double> rate;
    if (!number_text::IsBlank(cer)) {
        const number_text::ParsedNumber n = number_text::ReadNumber(cer);
        if (n.Error || !(n.Value > 0.0 && n.Value < 1.0)) {
            out.set("available", false);
            out.set("message", Text("The control event rate must be a number between 0 and 1 (0.2)."));
            return out;
        }
        rate = n.Value;
    }
    const Calculation c = Calculate(Entries(array), RulesOf(windowRules));
    const double level = percent / 100.0;
    const bool available = !c.Refused && c.Outcome.Kind == stats::CalcKind::Complete && level > 0.0 && level < 1.0;
    out.set("available", available);
    out.set("message", Text(""));
    if (!available) return out;
    const stats::ExtrasCalculator calculator({.Method = stats::CiMethod::NoncentralT,
                                              .Level = level,
                                              .Factor = table_text::DefaultCorrection(c.Rules),
                                              .Nnt = true,
                                              .Cer = rate});
    const stats::Extras x = calculator.Compute(c.Outcome.Sizes, c.Comparison.Control.N, c.Comparison.Experimental.N);
    val lines = val::array();
    for (const table_text::LabelledText &line : table_text::NntLines(x, calculator.Options())) {
        val l = val::object();
        l.set("label", Text(line.Label));
        l.set("value", Text(line.Value));
        lines.call<void>("push", l);
    }
    out.set("lines", lines);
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

} // namespace
} // namespace talvern::web

EMSCRIPTEN_BINDINGS(talvern) {
    emscripten::function("entryLabels", &talvern::web::EntryLabels);
    emscripten::function("statistics", &talvern::web::Statistics);
    emscripten::function("calculate", &talvern::web::CalculateTexts);
    emscripten::function("intervals", &talvern::web::Intervals);
    emscripten::function("curves", &talvern::web::Curves);
    emscripten::function("nnt", &talvern::web::NntTexts);
    emscripten::function("format", &talvern::web::Format);
}
