// Reads one question per line on standard input and writes the library's
// answer, for the agreement test with R. A line is a kind and its entries,
// separated by blanks (DESIGN is 1 for two groups, 2 for paired data):
//   power DESIGN SIDES ALPHA D N1 N2
//   sizes DESIGN SIDES ALPHA D POWER RATIO
//   detect DESIGN SIDES ALPHA N1 N2 POWER
// each answered by d n1 n2 power df critical_t ncp; or "refused" and the
// message. Numbers are written as the shortest text that reads back as the
// same double.

#include "stats/power.h"
#include "tests/drivers/line_driver.h"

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

std::string Write(const stats::PlanAnswer &a) {
    if (!a.Found) return "refused\t" + std::string(a.Message);
    std::string line;
    for (const double value : {a.D, static_cast<double>(a.N1), static_cast<double>(a.N2), a.Power, a.Df, a.CriticalT,
                               a.Ncp})
        line += (line.empty() ? "" : "\t") + Number(value);
    return line;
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
    throw std::runtime_error("unknown kind: " + kind);
}

} // namespace

int main() {
    return talvern::test_driver::RunLines(Compute);
}
