// The calculator's other designs: one comparison given as a table's cells
// (paired measures, a two-by-two table or a reported odds ratio, a
// point-biserial r, or two groups from what papers report), computed by the
// row code talvern-cli runs on a table (table_text::ComputeDesignRow), with
// its statistics, their intervals, the measure's yi and vi and the line for
// a paper, as texts. The page only places them.

#include "number_text/number_text.h"
#include "number_text/results.h"
#include "stats/design_intervals.h"
#include "stats/effect_sizes.h"
#include "stats/measures.h"
#include "stats/meta_analysis.h"
#include "stats/portable_math/portable_math.h"
#include "table_text/columns.h"
#include "table_text/design_rows.h"
#include "table_text/row_writer.h"
#include "table_text/single_comparison.h"
#include "table_text/sources.h"
#include "table_text/table.h"
#include "web/bindings_text.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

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
using table_text::DesignNumber;

// The designs the calculator offers besides the six entries, each with the
// table's keys it reads, in the order the page lays them out.
struct PageDesign {
    std::string_view Id;
    std::string_view Label;
    std::string_view Hint;
    std::vector<std::string_view> Keys;
};

const std::vector<PageDesign> &PageDesigns() {
    static const std::vector<PageDesign> designs = {
        {"reported",
         "Two groups, from what a paper reports",
         "Give each group's size and what the paper reports of it: a mean with its SD, SE or confidence interval, "
         "or a median with its quartiles or range; or, for the study, a t, F or p (with the direction of an F or p) "
         "or a d.",
         {"m1",   "sd1", "se1",      "ci1_lower", "ci1_upper", "median1",   "q1_1",      "q3_1", "min1", "max1",
          "n1",   "m2",  "sd2",      "se2",       "ci2_lower", "ci2_upper", "median2",   "q1_2", "q3_2", "min2",
          "max2", "n2",  "ci_level", "t",         "F",         "p",         "direction", "d"}},
        {"paired",
         "One group measured twice (paired)",
         "Give both measurements' means and SDs (the first as the control), the differences' mean and SD, or a paired "
         "t; with the number of pairs n and, if known, the correlation r of the two measurements.",
         {"m1", "sd1", "m2", "sd2", "n", "r", "mean_diff", "sd_diff", "t_paired"}},
        {"two_by_two",
         "Events in two groups (two-by-two table)",
         "Give each group's events and size, or its positive and negative outcomes (the sizes are then their sums), "
         "or a reported odds ratio with its confidence interval (at its level).",
         {"events1", "n1", "events2", "n2", "cpos", "cneg", "tpos", "tneg", "odds_ratio", "or_ci_lower", "or_ci_upper",
          "ci_level"}},
        {"pretest_posttest",
         "Two groups measured before and after (pretest-posttest-control)",
         "Give each group's pretest and posttest means and SDs and its size (the first as the control group), and the "
         "correlation r of the pretest and posttest scores.",
         {"m1_pre", "sd1_pre", "m1_post", "sd1_post", "n1", "m2_pre", "sd2_pre", "m2_post", "sd2_post", "n2", "r"}},
        {"point_biserial",
         "A correlation of group and outcome (point-biserial r)",
         "Give r (the experimental group coded 1) with both groups' sizes, or with the total n (equal groups are then "
         "assumed).",
         {"r_pb", "n1", "n2", "n"}},
    };
    return designs;
}

std::string_view KeyLabel(std::size_t key) {
    const table_text::InputColumn &column = table_text::kInputColumns[key];
    return column.Entry ? stats::EntryLabel(*column.Entry) : column.Label;
}

// [{id, label, hint, keys: [{key, label}]}]
val Designs() {
    val list = val::array();
    for (const PageDesign &design : PageDesigns()) {
        val d = val::object();
        d.set("id", Text(design.Id));
        d.set("label", Text(design.Label));
        d.set("hint", Text(design.Hint));
        val keys = val::array();
        for (const std::string_view key : design.Keys) {
            val k = val::object();
            k.set("key", Text(key));
            k.set("label", Text(KeyLabel(table_text::KeyIndex(key))));
            keys.call<void>("push", k);
        }
        d.set("keys", keys);
        list.call<void>("push", d);
    }
    return list;
}

// [{name, holds, reference}]: the measures yi and vi may hold, by metafor's names.
val Measures() {
    val list = val::array();
    for (const stats::MeasureInfo &info : stats::MeasureTable()) {
        val m = val::object();
        m.set("name", Text(info.Name));
        m.set("holds", Text(info.Holds));
        m.set("reference", Text(info.Reference));
        list.call<void>("push", m);
    }
    return list;
}

// One comparison's cells by key, held for the row's texts to point into.
struct RowCells {
    std::array<std::string, table_text::kKeyCount> Storage;
    table_text::KeyTexts Texts{};

    explicit RowCells(const val &cells) {
        const auto count = cells["length"].as<std::size_t>();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t key = table_text::KeyIndex(cells[i][0].as<std::string>());
            if (key == table_text::kKeyCount) continue;
            Storage[key] = cells[i][1].as<std::string>();
        }
        for (std::size_t key = 0; key < table_text::kKeyCount; ++key)
            Texts[key] = Storage[key];
    }
};

// A row computed as talvern-cli computes a table's row with the designs'
// columns, for `measure` (none: talvern-cli's default).
struct DesignRow {
    stats::Extras Extras;
    table_text::DesignValues Values;
    std::string Message;
    table_text::RowResult Row;
    std::size_t Blame = table_text::kKeyCount;
};

void ComputeRow(const RowCells &cells, std::optional<stats::Measure> measure, double level, DesignRow &out) {
    table_text::DesignOptions options(measure, level, table_text::TableOptions{}.MeanCiLevel);
    options.Report = true;
    const table_text::SourceOptions sources;
    // The extras of the table with -x: the noncentral t and the exact
    // correction, the research rules' default.
    const stats::ExtrasCalculator calculator(
        {.Method = stats::CiMethod::NoncentralT, .Level = level, .Factor = stats::Correction::Exact});
    out.Blame = table_text::ComputeDesignRow(cells.Texts, sources, options, &calculator, out.Extras, out.Values,
                                             out.Message, out.Row);
}

constexpr std::string_view kEffectMask = "+#.000";
constexpr std::string_view kMeanMask = "+#.00";
constexpr std::string_view kRatioMask = "#.000";
constexpr std::string_view kVarianceMask = "#.0000";

std::string IntervalText(double lower, double upper, std::string_view mask) {
    if (!std::isfinite(lower) || !std::isfinite(upper)) return "";
    return "[" + number_text::FormatByMask(lower, mask) + ", " + number_text::FormatByMask(upper, mask) + "]";
}

// {label, column, value, interval, number}: a statistic shown, by
// talvern-cli's column name, `number` the value itself.
void Push(val &list, std::string_view label, std::string_view column, double value, double lower, double upper,
          std::string_view mask) {
    if (!std::isfinite(value)) return;
    val s = val::object();
    s.set("label", Text(label));
    s.set("column", Text(column));
    s.set("value", Text(number_text::FormatByMask(value, mask)));
    s.set("interval", Text(IntervalText(lower, upper, mask)));
    s.set("number", value);
    list.call<void>("push", s);
}

// The eight statistics the row fills, with the intervals the designs'
// columns give them.
void PushEight(val &list, const DesignRow &r) {
    const table_text::DesignValues &v = r.Values;
    for (const number_text::Statistic &statistic : number_text::kStatistics) {
        if (!number_text::Fills(r.Row.Kind, statistic)) continue;
        if (r.Row.Level != table_text::SourceLevel::Group && !table_text::StudyFills(statistic.Value)) continue;
        double lower = NAN;
        double upper = NAN;
        const auto bounds = [&](DesignNumber low, DesignNumber high) {
            lower = v[low];
            upper = v[high];
        };
        if (statistic.Value == &stats::EffectSizes::MeanDiff)
            bounds(DesignNumber::MeanDiffLower, DesignNumber::MeanDiffUpper);
        if (statistic.Value == &stats::EffectSizes::GlassDelta)
            bounds(DesignNumber::GlassLower, DesignNumber::GlassUpper);
        if (statistic.Value == &stats::EffectSizes::CohenD) bounds(DesignNumber::DLower, DesignNumber::DUpper);
        if (statistic.Value == &stats::EffectSizes::RBESD) bounds(DesignNumber::RBesdLower, DesignNumber::RBesdUpper);
        if (statistic.Value == &stats::EffectSizes::CLES) bounds(DesignNumber::ClesLower, DesignNumber::ClesUpper);
        if (statistic.Value == &stats::EffectSizes::UnbiasedD && r.Row.Extra != nullptr) {
            lower = r.Row.Extra->UnbiasedDCI.Lower;
            upper = r.Row.Extra->UnbiasedDCI.Upper;
        }
        Push(list, statistic.Label, statistic.Column, r.Row.Sizes.*statistic.Value, lower, upper,
             table_text::StatisticMask(statistic, number_text::Rules::Research));
    }
    if (std::isfinite(v[DesignNumber::WelchLower])) {
        val s = val::object();
        s.set("label", Text("Mean difference, Welch's interval"));
        s.set("column", Text(table_text::DesignColumnName(DesignNumber::WelchLower)));
        s.set("value", Text(number_text::FormatByMask(r.Row.Sizes.MeanDiff, kMeanMask)));
        s.set("interval", Text(IntervalText(v[DesignNumber::WelchLower], v[DesignNumber::WelchUpper], kMeanMask)));
        s.set("number", r.Row.Sizes.MeanDiff);
        list.call<void>("push", s);
    }
}

// The paired design's d_z, d_rm, d_av and their bias-corrected forms.
void PushPaired(val &list, const table_text::DesignValues &v) {
    struct Paired {
        std::string_view Label;
        DesignNumber Value;
    };
    constexpr std::array<Paired, 6> kPaired{{{"d_z (differences' SD)", DesignNumber::Dz},
                                             {"g_z (d_z, bias-corrected)", DesignNumber::Gz},
                                             {"d_rm (repeated measures)", DesignNumber::Drm},
                                             {"g_rm (d_rm, bias-corrected)", DesignNumber::Grm},
                                             {"d_av (average SD)", DesignNumber::Dav},
                                             {"g_av (d_av, bias-corrected)", DesignNumber::Gav}}};
    for (const Paired &p : kPaired) {
        const auto at = static_cast<std::size_t>(p.Value);
        Push(list, p.Label, table_text::DesignColumnName(p.Value), v.Numbers[at], v.Numbers[at + 1], v.Numbers[at + 2],
             kEffectMask);
    }
}

// A two-by-two table's odds ratio, risk ratio and risk difference, each as
// talvern-cli gives it with --measure OR, RR or RD; the ratios on their own
// scale (exp of the log's estimate and bounds).
void PushTwoByTwo(val &list, const RowCells &cells, double level) {
    struct Ratio {
        stats::Measure Id;
        std::string_view Label;
        bool Logarithm;
    };
    constexpr std::array<Ratio, 3> kRatios{{{stats::Measure::OR, "Odds ratio", true},
                                            {stats::Measure::RR, "Risk ratio", true},
                                            {stats::Measure::RD, "Risk difference", false}}};
    for (const Ratio &ratio : kRatios) {
        DesignRow r;
        ComputeRow(cells, ratio.Id, level, r);
        if (r.Row.Kind == stats::CalcKind::Rejected) continue;
        const table_text::DesignValues &v = r.Values;
        stats::Interval bounds{v[DesignNumber::YiLower], v[DesignNumber::YiUpper]};
        double value = v[DesignNumber::Yi];
        if (ratio.Logarithm) {
            value = stats::portable::Exp(value);
            bounds = stats::ExpCI(bounds);
        }
        Push(list, ratio.Label, stats::MeasureTable()[static_cast<std::size_t>(ratio.Id)].Name, value, bounds.Lower,
             bounds.Upper, ratio.Logarithm ? kRatioMask : kEffectMask);
    }
}

// One comparison of another design: {refused, key: the cell at fault or "",
// message, kind, source, design, measure, yi, vi, yiInterval, report,
// statistics: [{label, column, value, interval, number}]}.
val DesignRowTexts(const val &cellsByKey, const std::string &measureName, double percent) {
    const RowCells cells(cellsByKey);
    const double level = table_text::LevelFraction(percent).value_or(0.95);
    const std::optional<stats::Measure> measure = stats::MeasureByName(measureName);
    DesignRow r;
    ComputeRow(cells, measure, level, r);
    val out = val::object();
    const bool refused = r.Row.Kind == stats::CalcKind::Rejected;
    out.set("refused", refused);
    out.set("key", Text(refused && r.Blame < table_text::kKeyCount ? table_text::kInputColumns[r.Blame].Key : ""));
    out.set("message", Text(r.Message));
    out.set("kind", Text(table_text::KindName(r.Row.Kind)));
    out.set("source", Text(r.Row.Source));
    out.set("design", Text(r.Values.Design));
    out.set("measure", Text(r.Values.Measure));
    const table_text::DesignValues &v = r.Values;
    const bool estimate = !refused && std::isfinite(v[DesignNumber::Yi]);
    out.set("yi", Text(estimate ? number_text::FormatByMask(v[DesignNumber::Yi], kEffectMask) : ""));
    out.set("vi", Text(estimate ? number_text::FormatByMask(v[DesignNumber::Vi], kVarianceMask) : ""));
    out.set("yiInterval",
            Text(estimate ? IntervalText(v[DesignNumber::YiLower], v[DesignNumber::YiUpper], kEffectMask) : ""));
    out.set("report", Text(refused ? "" : v.Report));
    out.set("level", Text(Percent(level)));
    val statistics = val::array();
    if (!refused) {
        PushEight(statistics, r);
        PushPaired(statistics, v);
        if (v.Design == "two_by_two") PushTwoByTwo(statistics, cells, level);
    }
    out.set("statistics", statistics);
    return out;
}

} // namespace
} // namespace talvern::web

EMSCRIPTEN_BINDINGS(talvern_designs) {
    emscripten::function("designs", &talvern::web::Designs);
    emscripten::function("measures", &talvern::web::Measures);
    emscripten::function("designRow", &talvern::web::DesignRowTexts);
}
