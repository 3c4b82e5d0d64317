// Arms of a trial combined into one group on the page (stats/combined_arms.h),
// each arm's mean, SD and size read as talvern-cli's --arm reads them, and
// the group written as talvern-cli writes it (table_text/plan_text.h). The
// page puts the group's numbers into the calculator's entries.

#include "number_text/number_text.h"
#include "stats/combined_arms.h"
#include "stats/group_summary.h"
#include "table_text/plan_text.h"
#include "web/bindings_text.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace talvern::web {
namespace {

using emscripten::val;

// The mean, SD and size of an arm, or the first of them that is not a
// number (size: not a whole number).
struct ArmRead {
    stats::GroupSummary Arm;
    int Fault = -1; // 0 the mean, 1 the SD, 2 the size
};

ArmRead ReadArm(const val &cells) {
    ArmRead read;
    std::array<double, 3> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const val cell = cells[i];
        const std::string text = cell.isString() ? cell.as<std::string>() : std::string();
        const number_text::ParsedNumber n = number_text::ReadNumber(text);
        const bool whole = i != 2 || (std::fabs(n.Value) <= 9e15 && n.Value == std::floor(n.Value));
        if (n.Error || number_text::IsBlank(text) || !whole) {
            read.Fault = static_cast<int>(i);
            return read;
        }
        numbers[i] = n.Value;
    }
    read.Arm = {numbers[0], numbers[1], static_cast<std::int64_t>(numbers[2])};
    return read;
}

bool Blank(const val &cells) {
    for (std::size_t i = 0; i < 3; ++i) {
        const val cell = cells[i];
        if (cell.isString() && !number_text::IsBlank(cell.as<std::string>())) return false;
    }
    return true;
}

// arms: [[m, sd, n], ...] as texts, blank arms left out. {computed, arm and
// cell at fault (-1 if none), message, text: talvern-cli's "m: ..", "sd: ..",
// "n: .." lines, m, sd, n: the group's numbers as talvern-cli writes them}.
val CombineArmsTexts(const val &arms) {
    val out = val::object();
    out.set("arm", -1);
    out.set("cell", -1);
    std::vector<stats::GroupSummary> read;
    const auto count = arms["length"].as<std::size_t>();
    for (std::size_t a = 0; a < count; ++a) {
        if (Blank(arms[a])) continue;
        const ArmRead arm = ReadArm(arms[a]);
        if (arm.Fault >= 0) {
            out.set("computed", false);
            out.set("arm", static_cast<int>(a));
            out.set("cell", arm.Fault);
            out.set("message", Text(arm.Fault == 2 ? "An arm's size must be a whole number."
                                                   : "An arm's mean and SD must be numbers."));
            return out;
        }
        read.push_back(arm.Arm);
    }
    if (read.size() < 2) {
        out.set("computed", false);
        out.set("message", Text("Give two or more arms to combine."));
        return out;
    }
    const stats::CombinedArms combined = stats::CombineArms(read);
    out.set("computed", combined.Computed);
    out.set("message", Text(combined.Message));
    if (!combined.Computed) return out;
    const std::string text = table_text::CombinedArmsText(combined.Group, table_text::PlanForm::Text);
    out.set("text", Text(text));
    // The values of the "name: value" lines, in the order m, sd, n.
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        values.push_back(line.substr(line.find(": ") + 2));
        start = end + 1;
    }
    out.set("m", Text(values.at(0)));
    out.set("sd", Text(values.at(1)));
    out.set("n", Text(values.at(2)));
    return out;
}

} // namespace
} // namespace talvern::web

EMSCRIPTEN_BINDINGS(talvern_arms) {
    emscripten::function("combineArms", &talvern::web::CombineArmsTexts);
}
