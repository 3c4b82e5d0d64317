// Reads one question per line on standard input and writes the library's
// answer, for the agreement test with R. A line is a kind and its entries,
// separated by blanks (DESIGN is 1 for two groups, 2 for paired data):
//   power DESIGN SIDES ALPHA D N1 N2
//   sizes DESIGN SIDES ALPHA D POWER RATIO
//   detect DESIGN SIDES ALPHA N1 N2 POWER
// each answered by d n1 n2 power df critical_t ncp;
//   nnt D CER LOWER UPPER               (D's interval LOWER to UPPER)
// answered by nnt_kk and its limits at d's upper and lower limit, then the
// same of Furukawa's;
//   ppc PRE_M1 PRE_SD1 POST_M1 POST_SD1 N1 PRE_M2 PRE_SD2 POST_M2 POST_SD2 N2 R
// answered by d c_p d_ppc2 variance smcr_yi smcr_vi;
//   arms M SD N [M SD N ...]            answered by the combined mean, SD, n;
// or "refused" and the message. Numbers are written as the shortest text that reads back as the
// same double.

#include "stats/combined_arms.h"
#include "stats/number_needed_to_treat.h"
#include "stats/power.h"
#include "stats/pretest_posttest.h"
#include "tests/stats/agreement/drivers/line_driver.h"

#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace talvern;
using namespace talvern::test_driver;

void Need(const std::vector<std::string> &f, std::size_t count) {
    if (f.size() != count) throw std::runtime_error("expected " + std::to_string(count - 1) + " entries after " + f[0]);
}

stats::PlanTest Test(const std::vector<std::string> &f) {
    const std::int64_t design = ReadSize(f.at(1));
    if (design != 1 && design != 2) throw std::runtime_error("design is 1 or 2");
    return {design == 1 ? stats::PlanDesign::TwoGroups : stats::PlanDesign::Paired, static_cast<int>(ReadSize(f.at(2))),
            ReadDouble(f.at(3))};
}

std::string Line(std::initializer_list<double> values) {
    std::string line;
    for (const double value : values)
        line += (line.empty() ? "" : "\t") + Number(value);
    return line;
}

std::string Write(const stats::PlanAnswer &a) {
    if (!a.Found) return "refused\t" + std::string(a.Message);
    return Line({a.D, static_cast<double>(a.N1), static_cast<double>(a.N2), a.Power, a.Df, a.CriticalT, a.Ncp});
}

std::string Nnt(const std::vector<std::string> &f) {
    Need(f, 5);
    const double d = ReadDouble(f[1]);
    const double cer = ReadDouble(f[2]);
    const auto kk = stats::NntKraemerKupferInterval(ReadDouble(f[3]), ReadDouble(f[4]));
    const auto fu = stats::NntFurukawaInterval(ReadDouble(f[3]), ReadDouble(f[4]), cer);
    return Line(
        {stats::NntKraemerKupfer(d), kk.AtUpper, kk.AtLower, stats::NntFurukawa(d, cer), fu.AtUpper, fu.AtLower});
}

std::string PrePost(const std::vector<std::string> &f) {
    Need(f, 12);
    const auto group = [&](std::size_t at) {
        return stats::PrePostGroup{ReadDouble(f[at]), ReadDouble(f[at + 1]), ReadDouble(f[at + 2]),
                                   ReadDouble(f[at + 3]), ReadSize(f[at + 4])};
    };
    const auto o = stats::PrePostControl(group(1), group(6), ReadDouble(f[11]));
    if (!o.Computed) return "refused\t" + std::string(o.Message);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return Line({o.D, o.Correction, o.Dppc2, o.Variance, o.SmcrDifference.Present ? o.SmcrDifference.Yi : nan,
                 o.SmcrDifference.Present ? o.SmcrDifference.Vi : nan});
}

std::string Arms(const std::vector<std::string> &f) {
    if (f.size() % 3 != 1) throw std::runtime_error("arms are given as M SD N");
    std::vector<stats::GroupSummary> arms;
    for (std::size_t i = 1; i < f.size(); i += 3)
        arms.push_back({ReadDouble(f[i]), ReadDouble(f[i + 1]), ReadSize(f[i + 2])});
    const auto c = stats::CombineArms(arms);
    if (!c.Computed) return "refused\t" + std::string(c.Message);
    return Line({c.Group.Mean, c.Group.SD, static_cast<double>(c.Group.N)});
}

std::string Compute(const std::vector<std::string> &f) {
    const std::string &kind = f.at(0);
    if (kind == "power") {
        Need(f, 7);
        return Write(stats::PowerOf(Test(f), ReadDouble(f[4]), ReadSize(f[5]), ReadSize(f[6])));
    }
    if (kind == "sizes") {
        Need(f, 7);
        return Write(stats::SizesFor(Test(f), ReadDouble(f[4]), ReadDouble(f[5]), ReadDouble(f[6])));
    }
    if (kind == "detect") {
        Need(f, 7);
        return Write(stats::DetectableD(Test(f), ReadSize(f[4]), ReadSize(f[5]), ReadDouble(f[6])));
    }
    if (kind == "nnt") return Nnt(f);
    if (kind == "ppc") return PrePost(f);
    if (kind == "arms") return Arms(f);
    throw std::runtime_error("unknown kind: " + kind);
}

} // namespace

int main() {
    return talvern::test_driver::RunLines(Compute);
}
