// Planning a study on the page: the three questions of stats/power.h (the
// sizes for a power, the power of sizes, the smallest d detectable) asked
// from the page's entries as talvern-cli's --plan asks them, each answer as
// talvern-cli writes it (table_text/plan_text.h), and the power over a range
// of sizes for the page's curve. The page only places them.

#include "number_text/number_text.h"
#include "stats/power.h"
#include "table_text/plan_text.h"
#include "web/bindings_text.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvern::web {
namespace {

using emscripten::val;

// A planning question's entries, read from the page: what a field holds is
// read as talvern-cli reads its option's value.
struct PlanEntries {
    std::string Question; // "n", "power" or "d", as --plan
    stats::PlanTest Test;
    double D = 0.0;
    double Power = 0.0;
    double Ratio = 1.0;
    std::int64_t N1 = 0;
    std::int64_t N2 = 0;
};

std::string FieldText(const val &fields, const char *name) {
    const val item = fields[name];
    return item.isString() ? item.as<std::string>() : std::string();
}

// The number a field holds, or none for a blank or what is not a number.
std::optional<double> NumberOf(const std::string &text) {
    const number_text::ParsedNumber n = number_text::ReadNumber(text);
    if (n.Error || number_text::IsBlank(text)) return std::nullopt;
    return n.Value;
}

std::optional<std::int64_t> SizeOf(const std::string &text) {
    const std::optional<double> n = NumberOf(text);
    if (!n || !(std::fabs(*n) <= 9e15) || *n != std::floor(*n)) return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

struct ReadResult {
    PlanEntries Entries;
    std::string Field;   // the field at fault, "" if none
    std::string Message; // why it is refused
};

// The fields a question reads, each checked in the page's order.
ReadResult ReadPlanEntries(const val &fields) {
    ReadResult r;
    PlanEntries &e = r.Entries;
    e.Question = FieldText(fields, "question");
    e.Test.Design = FieldText(fields, "design") == "paired" ? stats::PlanDesign::Paired : stats::PlanDesign::TwoGroups;
    e.Test.Sides = FieldText(fields, "sides") == "1" ? 1 : 2;
    const bool paired = e.Test.Design == stats::PlanDesign::Paired;
    const auto number = [&](const char *name, double &out) {
        if (!r.Field.empty()) return;
        const std::optional<double> n = NumberOf(FieldText(fields, name));
        if (n)
            out = *n;
        else
            r = {e, name, std::string(name) + " must be a number"};
    };
    const auto size = [&](const char *name, std::int64_t &out) {
        if (!r.Field.empty()) return;
        const std::optional<std::int64_t> n = SizeOf(FieldText(fields, name));
        if (n)
            out = *n;
        else
            r = {e, name, std::string(name) + " must be a whole number"};
    };
    number("alpha", e.Test.Alpha);
    if (e.Question != "d") number("d", e.D);
    if (e.Question != "power") number("power", e.Power);
    if (e.Question == "n" && !paired) number("ratio", e.Ratio);
    if (e.Question != "n") size("n1", e.N1);
    if (e.Question != "n" && !paired) size("n2", e.N2);
    return r;
}

stats::PlanAnswer Answer(const PlanEntries &e) {
    if (e.Question == "n") return stats::SizesFor(e.Test, e.D, e.Power, e.Ratio);
    if (e.Question == "power") return stats::PowerOf(e.Test, e.D, e.N1, e.N2);
    return stats::DetectableD(e.Test, e.N1, e.N2, e.Power);
}

// {refused, field, message, text: talvern-cli's text of the answer ("name:
// value" lines), answer: {design, sides, alpha, d, n1, n2, power, df,
// criticalT, ncp} as numbers}.
val Plan(const val &fields) {
    const ReadResult read = ReadPlanEntries(fields);
    val out = val::object();
    if (!read.Field.empty()) {
        out.set("refused", true);
        out.set("field", Text(read.Field));
        out.set("message", Text(read.Message));
        return out;
    }
    const stats::PlanAnswer a = Answer(read.Entries);
    out.set("refused", !a.Found);
    out.set("field", Text(""));
    out.set("message", Text(a.Message));
    if (!a.Found) return out;
    out.set("text", Text(table_text::PlanAnswerText(a, table_text::PlanForm::Text)));
    val answer = val::object();
    answer.set("design", Text(table_text::PlanDesignName(a.Test.Design)));
    answer.set("sides", a.Test.Sides);
    answer.set("alpha", a.Test.Alpha);
    answer.set("d", a.D);
    answer.set("n1", static_cast<double>(a.N1));
    answer.set("n2", static_cast<double>(a.N2));
    answer.set("power", a.Power);
    out.set("answer", answer);
    return out;
}

// The power of d over the first group's sizes from..to (at most `points`
// of them, evenly spread, whole), the second group's from the ratio n2 / n1
// as the sizes for a power take it: {n1: [...], n2: [...], power: [...]}.
val PowerCurve(const std::string &design, int sides, double alpha, double d, double ratio, double from, double to,
               int points) {
    const stats::PlanTest test{design == "paired" ? stats::PlanDesign::Paired : stats::PlanDesign::TwoGroups, sides,
                               alpha};
    val n1s = val::array();
    val n2s = val::array();
    val powers = val::array();
    const auto first = static_cast<std::int64_t>(std::max(2.0, std::ceil(from)));
    const auto last = static_cast<std::int64_t>(std::min(1e9, std::floor(to)));
    std::int64_t previous = 0;
    for (int i = 0; i < std::max(points, 2) && first <= last; ++i) {
        const double at =
            static_cast<double>(first) + static_cast<double>(last - first) * i / (std::max(points, 2) - 1);
        const auto n1 = static_cast<std::int64_t>(std::round(at));
        if (n1 == previous) continue;
        previous = n1;
        const std::int64_t n2 = test.Design == stats::PlanDesign::Paired ? 0 : stats::SecondGroupSize(n1, ratio);
        const stats::PlanAnswer a = stats::PowerOf(test, d, n1, n2);
        if (!a.Found) continue;
        n1s.call<void>("push", static_cast<double>(n1));
        n2s.call<void>("push", static_cast<double>(n2));
        powers.call<void>("push", a.Power);
    }
    val out = val::object();
    out.set("n1", n1s);
    out.set("n2", n2s);
    out.set("power", powers);
    return out;
}

} // namespace
} // namespace talvern::web

EMSCRIPTEN_BINDINGS(talvern_planning) {
    emscripten::function("plan", &talvern::web::Plan);
    emscripten::function("powerCurve", &talvern::web::PowerCurve);
}
