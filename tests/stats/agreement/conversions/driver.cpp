// Reads one conversion per line on standard input and writes its results, for
// the agreement test with R. A line is a kind and its entries, separated by
// blanks:
//   se MEAN SE N             ci LOWER UPPER LEVEL N
//   range MIN MEDIAN MAX N   iqr Q1 MEDIAN Q3 N   five MIN Q1 MEDIAN Q3 MAX N
//   t T N1 N2   F F DIRECTION N1 N2   p P DIRECTION N1 N2   d D N1 N2
// "NA" is a missing entry (NaN). Each output line is tab-separated: for a
// group "mean sd", for a study "t d unbiased_d unbiased_d_sd yi vi" (yi and
// vi with the exact bias correction, as talvern-cli's --correction exact
// writes them), or "refused" and the message. Numbers are written as the
// shortest text that reads back as the same double.

#include "stats/conversions.h"
#include "stats/meta_analysis.h"
#include "tests/stats/agreement/drivers/line_driver.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace talvern;
using namespace talvern::test_driver;

std::string Write(const stats::GroupConversion &o) {
    if (!o.Converted) return "refused\t" + std::string(o.Message);
    return Number(o.Group.Mean) + '\t' + Number(o.Group.SD);
}

std::string Write(const stats::StudyConversion &o, std::int64_t n1, std::int64_t n2) {
    if (!o.Converted) return "refused\t" + std::string(o.Message);
    static const stats::ExtrasCalculator exact({stats::CiMethod::None, 0.95, stats::Correction::Exact});
    const stats::Extras x = exact.Compute(o.Sizes, n1, n2);
    return Number(o.T) + '\t' + Number(o.Sizes.CohenD) + '\t' + Number(o.Sizes.UnbiasedD) + '\t' +
           Number(o.Sizes.UnbiasedDSD) + '\t' + Number(x.UnbiasedD) + '\t' + Number(x.UnbiasedDVar);
}

std::string Convert(const std::vector<std::string> &f) {
    const auto need = [&](std::size_t count) {
        if (f.size() != count)
            throw std::runtime_error("expected " + std::to_string(count - 1) + " entries after " + f[0]);
    };
    const std::string &kind = f.at(0);
    if (kind == "se") {
        need(4);
        return Write(stats::GroupFromMeanSE(ReadDouble(f[1]), ReadDouble(f[2]), ReadSize(f[3])));
    }
    if (kind == "ci") {
        need(5);
        return Write(stats::GroupFromMeanCI(ReadDouble(f[1]), ReadDouble(f[2]), ReadDouble(f[3]), ReadSize(f[4])));
    }
    if (kind == "range") {
        need(5);
        return Write(stats::GroupFromMedianRange(ReadDouble(f[1]), ReadDouble(f[2]), ReadDouble(f[3]), ReadSize(f[4])));
    }
    if (kind == "iqr") {
        need(5);
        return Write(stats::GroupFromMedianIQR(ReadDouble(f[1]), ReadDouble(f[2]), ReadDouble(f[3]), ReadSize(f[4])));
    }
    if (kind == "five") {
        need(7);
        return Write(stats::GroupFromMedianIQRRange(ReadDouble(f[1]), ReadDouble(f[2]), ReadDouble(f[3]),
                                                    ReadDouble(f[4]), ReadDouble(f[5]), ReadSize(f[6])));
    }
    if (kind == "t" || kind == "d") {
        need(4);
        const std::int64_t n1 = ReadSize(f[2]);
        const std::int64_t n2 = ReadSize(f[3]);
        const double value = ReadDouble(f[1]);
        return Write(kind == "t" ? stats::StudyFromT(value, n1, n2) : stats::StudyFromD(value, n1, n2), n1, n2);
    }
    if (kind == "F" || kind == "p") {
        need(5);
        const std::int64_t n1 = ReadSize(f[3]);
        const std::int64_t n2 = ReadSize(f[4]);
        const double value = ReadDouble(f[1]);
        const double direction = ReadDouble(f[2]);
        return Write(kind == "F" ? stats::StudyFromF(value, direction, n1, n2)
                                 : stats::StudyFromP(value, direction, n1, n2),
                     n1, n2);
    }
    throw std::runtime_error("unknown kind: " + kind);
}

} // namespace

int main() {
    return talvern::test_driver::RunLines(Convert);
}
