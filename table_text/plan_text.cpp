/*
 * Renders a power-planning answer or one combined group as a single row of named values in
 * readable text, CSV or JSON Lines. kPlanColumns pairs each output column with a function that
 * formats it from a PlanAnswer; PlanAnswerText collects these into NamedValue entries and
 * NamedValuesText lays them out in the asked form. An empty value stands for no value: blank in
 * text and CSV, null in JSON.
 */
#include "table_text/plan_text.h"

#include "number_text/float_chars.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace talvern::table_text {
namespace {

struct PlanColumn {
    std::string_view Name;
    std::string (*Value)(const stats::PlanAnswer &); // empty: no value (null)
};

// Non-finite values such as NaN become empty, so JSON writes null; others are the shortest text
// that reads back as the same double.
std::string Number(double value) {
    if (!std::isfinite(value)) return {};
    std::array<char, 64> text{};
    const auto result = number_text::DoubleToCharsShortest(text.data(), text.data() + text.size(), value);
    return {text.data(), result.ptr};
}

// A size of zero or below is written as no value rather than as a number.
std::string Size(std::int64_t n) {
    return n > 0 ? std::to_string(n) : std::string();
}

constexpr std::array<PlanColumn, 10> kPlanColumns = {{
    {"design", [](const stats::PlanAnswer &a) { return std::string(PlanDesignName(a.Test.Design)); }},
    {"sides", [](const stats::PlanAnswer &a) { return std::to_string(a.Test.Sides); }},
    {"alpha", [](const stats::PlanAnswer &a) { return Number(a.Test.Alpha); }},
    {"d", [](const stats::PlanAnswer &a) { return Number(a.D); }},
    {"n1", [](const stats::PlanAnswer &a) { return Size(a.N1); }},
    {"n2", [](const stats::PlanAnswer &a) { return Size(a.N2); }},
    {"power", [](const stats::PlanAnswer &a) { return Number(a.Power); }},
    {"df", [](const stats::PlanAnswer &a) { return Size(static_cast<std::int64_t>(a.Df)); }},
    {"critical_t", [](const stats::PlanAnswer &a) { return Number(a.CriticalT); }},
    {"ncp", [](const stats::PlanAnswer &a) { return Number(a.Ncp); }},
}};

struct NamedValue {
    std::string_view Name;
    std::string Value; // empty: none (null)
    bool Quoted = false;
};

// One row of named values: "name: value" lines, CSV (header and row) or one
// JSON object.
std::string NamedValuesText(const std::vector<NamedValue> &values, PlanForm form) {
    std::string text;
    if (form == PlanForm::Text) {
        for (const NamedValue &v : values)
            text += std::string(v.Name) + ": " + v.Value + '\n';
        return text;
    }
    if (form == PlanForm::Csv) {
        std::string row;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Header and data line are built side by side so that their columns stay aligned.
            text += (i == 0 ? "" : ",") + std::string(values[i].Name);
            row += (i == 0 ? "" : ",") + values[i].Value;
        }
        return text + '\n' + row + '\n';
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const NamedValue &v = values[i];
        text += (i == 0 ? "{\"" : ",\"") + std::string(v.Name) + "\":";
        // Empty values become null, Quoted ones are wrapped in quotes, and the rest are written
        // bare as numbers.
        text += v.Value.empty() ? "null" : v.Quoted ? '"' + v.Value + '"' : v.Value;
    }
    return text + "}\n";
}

} // namespace

std::string_view PlanDesignName(stats::PlanDesign design) noexcept {
    return design == stats::PlanDesign::Paired ? "paired" : "two_groups";
}

std::string PlanAnswerText(const stats::PlanAnswer &answer, PlanForm form) {
    std::vector<NamedValue> values;
    for (const PlanColumn &column : kPlanColumns)
        values.push_back({column.Name, column.Value(answer)});
    // Relies on the design being the first entry of kPlanColumns.
    values.front().Quoted = true; // the design, the one text value
    return NamedValuesText(values, form);
}

std::string CombinedArmsText(const stats::GroupSummary &group, PlanForm form) {
    // Size blanks an n of zero or below here too.
    const std::vector<NamedValue> values = {{"m", Number(group.Mean)}, {"sd", Number(group.SD)}, {"n", Size(group.N)}};
    return NamedValuesText(values, form);
}

} // namespace talvern::table_text
