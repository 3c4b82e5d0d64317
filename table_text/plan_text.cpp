#include "table_text/plan_text.h"

#include "number_text/float_chars.h"

#include <array>
#include <cmath>
#include <string>

namespace talvern::table_text {
namespace {

struct PlanColumn {
    std::string_view Name;
    std::string (*Value)(const stats::PlanAnswer &); // empty: no value (null)
};

std::string Number(double value) {
    if (!std::isfinite(value)) return {};
    std::array<char, 64> text{};
    const auto result = number_text::DoubleToCharsShortest(text.data(), text.data() + text.size(), value);
    return {text.data(), result.ptr};
}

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
    {"df", [](const stats::PlanAnswer &a) { return Number(a.Df); }},
    {"critical_t", [](const stats::PlanAnswer &a) { return Number(a.CriticalT); }},
    {"ncp", [](const stats::PlanAnswer &a) { return Number(a.Ncp); }},
}};

} // namespace

std::string_view PlanDesignName(stats::PlanDesign design) noexcept {
    return design == stats::PlanDesign::Paired ? "paired" : "two_groups";
}

std::string PlanAnswerText(const stats::PlanAnswer &answer, PlanForm form) {
    std::string text;
    if (form == PlanForm::Text) {
        for (const PlanColumn &column : kPlanColumns)
            text += std::string(column.Name) + ": " + column.Value(answer) + '\n';
        return text;
    }
    if (form == PlanForm::Csv) {
        std::string values;
        for (const PlanColumn &column : kPlanColumns) {
            const bool first = column.Name == kPlanColumns.front().Name;
            text += (first ? "" : ",") + std::string(column.Name);
            values += (first ? "" : ",") + column.Value(answer);
        }
        return text + '\n' + values + '\n';
    }
    // The design is the one text value; the others are numbers or null.
    for (const PlanColumn &column : kPlanColumns) {
        const bool first = column.Name == kPlanColumns.front().Name;
        const std::string value = column.Value(answer);
        text += (first ? "{\"" : ",\"") + std::string(column.Name) + "\":";
        text += value.empty() ? "null" : first ? '"' + value + '"' : value;
    }
    return text + "}\n";
}

} // namespace talvern::table_text
