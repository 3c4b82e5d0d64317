// The page's pooling of a table, for its worker: the table read by
// talvern-cli's own code (table_text::ReadStudies) and its studies pooled and
// written by table_text::WritePooled, so that the page's pooled CSV is
// talvern-cli's --pool bytes and its line for a paper talvern-cli's
// --report apa text.

#include "stats/normal_probability.h"
#include "stats/pooling.h"
#include "table_text/pooled_table.h"
#include "web/bindings_text.h"
#include "web/table_reading.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace talvern::web {
namespace {

using emscripten::val;

constexpr std::array kModels{stats::PoolModel::FE, stats::PoolModel::DL, stats::PoolModel::REML, stats::PoolModel::PM,
                             stats::PoolModel::ML, stats::PoolModel::HE, stats::PoolModel::SJ,   stats::PoolModel::EB};
constexpr std::array kTests{stats::PoolTest::Z, stats::PoolTest::Knha, stats::PoolTest::Adhoc};

// talvern-cli's names for --pool and --pool-test, and the library's defaults:
// {models: ["FE", "DL", "REML", ...], tests: ["z", "knha", "adhoc"],
// modelDefault, testDefault}.
val PoolChoices() {
    const stats::PoolOptions defaults;
    val models = val::array();
    for (const stats::PoolModel model : kModels)
        models.call<void>("push", Text(stats::ModelName(model)));
    val tests = val::array();
    for (const stats::PoolTest test : kTests)
        tests.call<void>("push", Text(stats::TestName(test)));
    val out = val::object();
    out.set("models", models);
    out.set("tests", tests);
    out.set("modelDefault", Text(stats::ModelName(defaults.Model)));
    out.set("testDefault", Text(stats::TestName(defaults.Test)));
    return out;
}

// talvern-cli's pooling options from the page's {model, test, subgroup: a
// column's name or ""}, at the table's confidence level.
table_text::PoolTableOptions PoolOptionsOf(const val &pool, const table_text::TableOptions &table) {
    table_text::PoolTableOptions options;
    options.Pool.Model = stats::ParseModel(pool["model"].as<std::string>()).value_or(options.Pool.Model);
    options.Pool.Test = stats::ParseTest(pool["test"].as<std::string>()).value_or(options.Pool.Test);
    options.Pool.Level = table.Extras.Level;
    const auto subgroup = pool["subgroup"].as<std::string>();
    if (!subgroup.empty()) options.Subgroup = subgroup;
    return options;
}

// The most studies whose leave-one-out poolings the page computes (k poolings
// of k - 1 studies each), and the most points its funnel plot draws.
constexpr std::size_t kLeaveOneOutMaxStudies = 2000;
constexpr std::size_t kFunnelMaxStudies = 10000;

val Numbers(const std::vector<double> &values) {
    val out = val::array();
    for (const double value : values)
        out.call<void>("push", value);
    return out;
}

// The points of the funnel plot: {yi, se: the studies pooled; filledYi,
// filledSe: those trim-and-fill adds; contours: [{percent, z}], the normal
// quantiles of the 90, 95 and 99% regions around 0}.
val Funnel(const table_text::PooledStudies &studies, const table_text::PoolTableOptions &options,
           const stats::PoolResult &pooled) {
    std::vector<double> yi, vi, se;
    for (const std::size_t i : pooled.Included) {
        yi.push_back(studies.Yi[i]);
        vi.push_back(studies.Vi[i]);
        se.push_back(std::sqrt(studies.Vi[i]));
    }
    val out = val::object();
    out.set("yi", Numbers(yi));
    out.set("se", Numbers(se));
    const stats::TrimFillResult filled = stats::TrimFill(yi, vi, options.Pool, options.TrimFill);
    std::vector<double> filledSe;
    for (const double v : filled.FilledVi)
        filledSe.push_back(std::sqrt(v));
    out.set("filledYi", Numbers(filled.Valid ? filled.FilledYi : std::vector<double>{}));
    out.set("filledSe", Numbers(filled.Valid ? filledSe : std::vector<double>{}));
    val contours = val::array();
    for (const double percent : {90.0, 95.0, 99.0}) {
        val contour = val::object();
        contour.set("percent", percent);
        contour.set("z", stats::NormalQuantile(1.0 - (1.0 - percent / 100.0) / 2.0));
        contours.call<void>("push", contour);
    }
    out.set("contours", contours);
    return out;
}

val Lines(const std::vector<std::string> &lines) {
    val out = val::array();
    for (const std::string &line : lines)
        out.call<void>("push", Text(line));
    return out;
}

// The table `reader` gives pooled under the page's table options and
// pooling's: {error: why the table cannot be pooled, valid: the whole table
// gave a result, csv: talvern-cli's --pool CSV, jsonl: the same records as
// JSON Lines, apa: its --report apa text, text: its --format text, notes:
// what it says on standard error, a line each; leaveOneOut: the JSON Lines
// of --leave-one-out, absent beyond kLeaveOneOutMaxStudies studies pooled;
// funnel: the funnel plot's points (Funnel), absent beyond kFunnelMaxStudies;
// studies: how many studies are pooled; limits: {leaveOneOut, funnel}, those
// two limits}.
val PoolTable(val reader, const val &page, const val &pool) {
    table_text::TableOptions table = TableOptionsOf(page);
    // What is said is talvern-cli's; the extras belong to the rows' CSV alone.
    table.Words = {};
    table.ReportApa = false;
    table.WithExtras = false;
    table_text::PoolTableOptions options = PoolOptionsOf(pool, table);
    JsSource source(std::move(reader));
    const table_text::PooledStudies studies = table_text::ReadStudies(source, table, options);
    val out = val::object();
    val limits = val::object();
    limits.set("leaveOneOut", static_cast<double>(kLeaveOneOutMaxStudies));
    limits.set("funnel", static_cast<double>(kFunnelMaxStudies));
    out.set("limits", limits);
    out.set("error", Text(studies.Error));
    if (!studies.Error.empty()) return out;
    const table_text::PooledOutput csv = table_text::WritePooled(studies, options, table_text::PooledForm::Csv);
    out.set("valid", csv.Valid);
    out.set("csv", Text(csv.Text));
    out.set("notes", Lines(csv.Notes));
    out.set("jsonl", Text(table_text::WritePooled(studies, options, table_text::PooledForm::JsonLines).Text));
    out.set("apa", Text(table_text::WritePooled(studies, options, table_text::PooledForm::Apa).Text));
    out.set("text", Text(table_text::WritePooled(studies, options, table_text::PooledForm::Text).Text));
    const stats::PoolResult pooled = stats::Pool(studies.Yi, studies.Vi, options.Pool);
    const std::size_t k = pooled.Included.size();
    out.set("studies", static_cast<double>(k));
    if (k <= kFunnelMaxStudies) out.set("funnel", Funnel(studies, options, pooled));
    options.LeaveOneOut = true;
    if (k <= kLeaveOneOutMaxStudies) {
        out.set("leaveOneOut", Text(table_text::WritePooled(studies, options, table_text::PooledForm::JsonLines).Text));
    }
    return out;
}

} // namespace
} // namespace talvern::web

EMSCRIPTEN_BINDINGS(talvern_pooling) {
    emscripten::function("poolChoices", &talvern::web::PoolChoices);
    emscripten::function("poolTable", &talvern::web::PoolTable);
}
