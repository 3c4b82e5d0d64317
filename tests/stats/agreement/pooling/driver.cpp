// Reads one meta-analysis per line on standard input and writes the
// library's pooling of it, for the agreement test with R. A line is
//   KIND MODEL TEST LEVEL K y1 .. yK v1 .. vK [g1 .. gK]
// with KIND one of
//   pool      estimate se statistic pval ci_lb ci_ub pi_lb pi_ub tau2
//             tau2_ci_lb tau2_ci_ub I2 I2_ci_lb I2_ci_ub H2 Q Q_pval
//             egger_statistic egger_pval trimfill_k0 trimfill_right
//             trimfill_estimate trimfill_ci_lb trimfill_ci_ub
//   l1o       for each study left out in turn: estimate se statistic pval
//             ci_lb ci_ub Q Q_pval tau2 I2 H2
//   subgroup  (with the groups' labels) Q_between Q_between_df
//             Q_between_pval, then each group's estimate and se
// Tab-separated, "NA" where a statistic is left out.

#include "stats/pooling.h"
#include "tests/stats/agreement/drivers/line_driver.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace talvern;
using namespace talvern::test_driver;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Row {
public:
    void Add(double value) { text_ += (text_.empty() ? "" : "\t") + Number(value); }
    void Add(std::optional<double> value) { Add(value.value_or(kNaN)); }
    [[nodiscard]] const std::string &Text() const { return text_; }

private:
    std::string text_;
};

struct Line {
    stats::PoolOptions Options;
    std::vector<double> Y, V;
    std::vector<std::string> Groups;
};

Line Read(const std::vector<std::string> &f) {
    if (f.size() < 5) throw std::runtime_error("too few words");
    Line line;
    const auto model = stats::ParseModel(f[1]);
    const auto test = stats::ParseTest(f[2]);
    if (!model || !test) throw std::runtime_error("unknown model or test");
    line.Options = {*model, *test, ReadDouble(f[3])};
    const auto k = static_cast<std::size_t>(ReadSize(f[4]));
    if (f.size() < 5 + 2 * k) throw std::runtime_error("too few studies");
    for (std::size_t i = 0; i < k; ++i) {
        line.Y.push_back(ReadDouble(f[5 + i]));
        line.V.push_back(ReadDouble(f[5 + k + i]));
        if (f.size() >= 5 + 3 * k) line.Groups.push_back(f[5 + 2 * k + i]);
    }
    return line;
}

void AddPooled(Row &row, const stats::PoolResult &r) {
    row.Add(r.Valid ? r.Estimate : kNaN);
    row.Add(r.Valid ? r.Se : kNaN);
    for (const auto &v : {r.Statistic, r.Pval, r.CiLower, r.CiUpper})
        row.Add(v);
}

std::string PoolLine(const Line &line) {
    Row row;
    const stats::PoolResult r = stats::Pool(line.Y, line.V, line.Options);
    AddPooled(row, r);
    for (const auto &v : {r.PiLower, r.PiUpper, r.Tau2, r.Tau2CiLower, r.Tau2CiUpper, r.I2, r.I2CiLower, r.I2CiUpper,
                          r.H2, r.Q, r.QPval})
        row.Add(v);
    const stats::EggerResult e = stats::Egger(line.Y, line.V, line.Options);
    row.Add(e.Valid ? e.Statistic : kNaN);
    row.Add(e.Valid ? e.Pval : kNaN);
    const stats::TrimFillResult t = stats::TrimFill(line.Y, line.V, line.Options);
    row.Add(t.Valid ? static_cast<double>(t.K0) : kNaN);
    row.Add(t.Valid ? (t.FilledSide == stats::Side::Right ? 1.0 : 0.0) : kNaN);
    row.Add(t.Valid ? t.Filled.Estimate : kNaN);
    row.Add(t.Valid ? t.Filled.CiLower : std::nullopt);
    row.Add(t.Valid ? t.Filled.CiUpper : std::nullopt);
    return row.Text();
}

std::string LeaveOneOutLine(const Line &line) {
    Row row;
    for (const stats::PoolResult &r : stats::LeaveOneOut(line.Y, line.V, line.Options)) {
        AddPooled(row, r);
        for (const auto &v : {r.Q, r.QPval, r.Tau2, r.I2, r.H2})
            row.Add(v);
    }
    return row.Text();
}

std::string SubgroupLine(const Line &line) {
    Row row;
    const stats::SubgroupAnalysis a = stats::PoolSubgroups(line.Y, line.V, line.Groups, line.Options);
    row.Add(a.QBetween);
    row.Add(a.QBetweenDf);
    row.Add(a.QBetweenPval);
    for (const stats::SubgroupResult &g : a.Groups) {
        row.Add(g.Result.Estimate);
        row.Add(g.Result.Se);
    }
    return row.Text();
}

std::string Compute(const std::vector<std::string> &fields) {
    const Line line = Read(fields);
    if (fields[0] == "pool") return PoolLine(line);
    if (fields[0] == "l1o") return LeaveOneOutLine(line);
    if (fields[0] == "subgroup") return SubgroupLine(line);
    throw std::runtime_error("unknown kind: " + fields[0]);
}

} // namespace

int main() {
    return talvern::test_driver::RunLines(Compute);
}
