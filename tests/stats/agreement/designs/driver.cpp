// Reads one comparison per line on standard input and writes the library's
// statistics for it, for the agreement test with R. A line is a kind and its
// entries, separated by blanks ("NA" is a missing entry):
//   paired M1 SD1 M2 SD2 N R LEVEL      diff MEAN_DIFF SD_DIFF N R LEVEL
//   tpaired T N R LEVEL                 groups M1 SD1 N1 M2 SD2 N2 LEVEL
//   rpb R N1 N2 LEVEL                   rpbn R N LEVEL
//   table EVENTS1 N1 EVENTS2 N2 LEVEL   orci OR LOWER UPPER CI_LEVEL LEVEL
//   mixed MEASURE followed by any of the lines above: the measure chosen for
//         the row when MEASURE is asked for, its yi and vi ("none" if none)
// Each output line is tab-separated, "NA" where a statistic is left out, in
// the order of the columns named in Columns(); or "refused" and the message.
// A noncentral-t interval is the pivot's factor times the interval of the
// noncentrality, as talvern-cli computes it. Numbers are written as the
// shortest text that reads back as the same double.

#include "stats/design_intervals.h"
#include "stats/effect_sizes.h"
#include "stats/measures.h"
#include "stats/noncentral_t.h"
#include "stats/paired.h"
#include "stats/point_biserial.h"
#include "stats/standardizers.h"
#include "stats/two_by_two.h"
#include "tests/stats/agreement/drivers/line_driver.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace talvern;
using namespace talvern::test_driver;
using stats::Interval;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Row {
public:
    void Add(double value) { text_ += (text_.empty() ? "" : "\t") + Number(value); }
    void Add(Interval interval) {
        Add(interval.Lower);
        Add(interval.Upper);
    }
    void Add(const stats::MetaEstimate &m) {
        Add(m.Present ? m.Yi : kNaN);
        Add(m.Present ? m.Vi : kNaN);
    }
    [[nodiscard]] const std::string &Text() const { return text_; }

private:
    std::string text_;
};

constexpr Interval kNone{kNaN, kNaN};

Interval Noncentral(const stats::NoncentralTPivot &pivot, double level) {
    const auto ncp = talvern::stats::NoncentralityInterval(pivot.T, pivot.Df, level);
    return stats::ScaleCI({ncp.Lower, ncp.Upper}, pivot.Factor);
}

std::string Refused(std::string_view message) {
    return "refused\t" + std::string(message);
}

// d g d_lo d_hi g_lo g_hi
void AddPaired(Row &row, const stats::PairedStatistic &s, double correction, double level) {
    const Interval ci = s.HasInterval ? Noncentral(s.Pivot, level) : kNone;
    row.Add(s.Present ? s.D : kNaN);
    row.Add(s.Present ? s.Corrected : kNaN);
    row.Add(ci);
    row.Add(stats::ScaleCI(ci, correction));
}

// dz gz dz_lo dz_hi gz_lo gz_hi, the same for drm and dav, smcc yi vi,
// smcr yi vi, t, md_lo md_hi
std::string WritePaired(const stats::PairedOutcome &o, double level) {
    if (!o.Computed) return Refused(o.Message);
    Row row;
    AddPaired(row, o.Dz, o.Correction, level);
    AddPaired(row, o.Drm, o.Correction, level);
    AddPaired(row, o.Dav, o.Correction, level);
    row.Add(o.Smcc);
    row.Add(o.Smcr);
    row.Add(o.T);
    row.Add(o.MeanDiff && o.SDDiff ? stats::PairedMeanDifferenceCI(*o.MeanDiff, *o.SDDiff, o.N, level) : kNone);
    return row.Text();
}

// bonett smdh_yi smdh_vi glass smd1_yi smd1_vi student_lo student_hi welch_df
// welch_lo welch_hi glass_lo glass_hi d d_lo d_hi rbesd_lo rbesd_hi cles_lo cles_hi
// smd_yi smd_vi
std::string WriteGroups(const stats::GroupSummary &c, const stats::GroupSummary &e, double level) {
    const stats::StandardizersOutcome o = stats::StandardizersFromGroups(c, e);
    if (!o.Computed) return Refused(o.Message);
    Row row;
    row.Add(o.BonettD);
    row.Add(o.Smdh);
    row.Add(o.GlassDelta);
    row.Add(o.Smd1);
    const stats::MeanDifferenceIntervals m = stats::MeanDifferenceCIs(c, e, level);
    row.Add(m.Student);
    row.Add(m.WelchDf);
    row.Add(m.Welch);
    row.Add(stats::GlassDeltaCI(o.GlassDelta, c.N, e.N, level));
    stats::ResearchEntries entries{c, e, {true, true, true, true, true, true}};
    const stats::CalcOutcome d = stats::CalculateResearchEffectSizes(entries);
    const double n1 = static_cast<double>(c.N);
    const double n2 = static_cast<double>(e.N);
    const double factor = std::sqrt(1.0 / n1 + 1.0 / n2);
    const Interval dci = Noncentral({d.Sizes.CohenD / factor, n1 + n2 - 2.0, factor}, level);
    row.Add(d.Sizes.CohenD);
    row.Add(dci);
    row.Add(stats::RBesdCI(dci));
    row.Add(stats::ClesCI(dci));
    row.Add(o.Smd);
    return row.Text();
}

// t d yi vi d_lo d_hi
std::string WritePointBiserial(const stats::PointBiserialOutcome &o, double level) {
    if (!o.Computed) return Refused(o.Message);
    Row row;
    row.Add(o.T);
    row.Add(o.D);
    row.Add(o.Smd);
    row.Add(Noncentral(o.Pivot, level));
    return row.Text();
}

// or rr rd or2dl or2dn (yi vi each), lor_lo lor_hi or_lo or_hi
// or2dl_lo or2dl_hi or2dn_lo or2dn_hi rr_lo rr_hi rd_lo rd_hi
std::string WriteTable(const stats::TwoByTwoOutcome &o, double level) {
    if (!o.Computed) return Refused(o.Message);
    Row row;
    for (const stats::MetaEstimate *m : {&o.LogOddsRatio, &o.LogRiskRatio, &o.RiskDifference, &o.Or2dl, &o.Or2dn})
        row.Add(*m);
    const Interval lor = stats::WaldInterval(o.LogOddsRatio.Yi, o.LogOddsRatio.Vi, level);
    row.Add(lor);
    row.Add(stats::ExpCI(lor));
    row.Add(stats::WaldInterval(o.Or2dl.Yi, o.Or2dl.Vi, level));
    row.Add(stats::WaldInterval(o.Or2dn.Yi, o.Or2dn.Vi, level));
    const auto wald = [&](const stats::MetaEstimate &m) {
        return m.Present ? stats::WaldInterval(m.Yi, m.Vi, level) : kNone;
    };
    row.Add(stats::ExpCI(wald(o.LogRiskRatio)));
    row.Add(wald(o.RiskDifference));
    return row.Text();
}

void Need(const std::vector<std::string> &f, std::size_t count) {
    if (f.size() != count) throw std::runtime_error("expected " + std::to_string(count - 1) + " entries after " + f[0]);
}

stats::PairedOutcome Paired(const std::vector<std::string> &f) {
    const std::string &kind = f.at(0);
    if (kind == "paired") {
        Need(f, 8);
        return stats::PairedFromSummaries({ReadDouble(f[1]), ReadDouble(f[2]), ReadDouble(f[3]), ReadDouble(f[4]),
                                           ReadSize(f[5]), ReadOptional(f[6])});
    }
    if (kind == "diff") {
        Need(f, 6);
        return stats::PairedFromDifferences(ReadDouble(f[1]), ReadDouble(f[2]), ReadSize(f[3]), ReadOptional(f[4]));
    }
    Need(f, 5);
    return stats::PairedFromT(ReadDouble(f[1]), ReadSize(f[2]), ReadOptional(f[3]));
}

std::pair<stats::GroupSummary, stats::GroupSummary> Groups(const std::vector<std::string> &f) {
    Need(f, 8);
    return {{ReadDouble(f[1]), ReadDouble(f[2]), ReadSize(f[3])}, {ReadDouble(f[4]), ReadDouble(f[5]), ReadSize(f[6])}};
}

stats::PointBiserialOutcome PointBiserial(const std::vector<std::string> &f) {
    if (f.at(0) == "rpb") {
        Need(f, 5);
        return stats::DFromPointBiserial(ReadDouble(f[1]), ReadSize(f[2]), ReadSize(f[3]));
    }
    Need(f, 4);
    return stats::DFromPointBiserialTotal(ReadDouble(f[1]), ReadSize(f[2]));
}

stats::TwoByTwoOutcome Table(const std::vector<std::string> &f) {
    Need(f, 6);
    if (f.at(0) == "table") return stats::FromTwoByTwo(ReadSize(f[1]), ReadSize(f[2]), ReadSize(f[3]), ReadSize(f[4]));
    return stats::FromReportedOddsRatio(ReadDouble(f[1]), ReadDouble(f[2]), ReadDouble(f[3]), ReadDouble(f[4]));
}

bool IsPaired(const std::string &kind) {
    return kind == "paired" || kind == "diff" || kind == "tpaired";
}

stats::DesignEstimates Estimates(const std::vector<std::string> &f) {
    const std::string &kind = f.at(0);
    if (IsPaired(kind)) return stats::EstimatesOf(Paired(f));
    if (kind == "groups") {
        const auto [c, e] = Groups(f);
        return stats::EstimatesOf(stats::StandardizersFromGroups(c, e));
    }
    if (kind == "rpb" || kind == "rpbn") return stats::EstimatesOf(PointBiserial(f));
    if (kind == "table" || kind == "orci") return stats::EstimatesOf(Table(f));
    throw std::runtime_error("unknown kind: " + kind);
}

std::string Mixed(const std::vector<std::string> &f) {
    if (f.size() < 3) throw std::runtime_error("expected a measure and a line after mixed");
    const auto requested = stats::MeasureByName(f[1]);
    if (!requested) throw std::runtime_error("unknown measure: " + f[1]);
    const stats::DesignEstimates estimates = Estimates({f.begin() + 2, f.end()});
    const auto chosen = stats::ChooseMeasure(*requested, estimates);
    if (!chosen) return "none";
    const stats::MetaEstimate &m = estimates[static_cast<std::size_t>(*chosen)];
    return std::string(stats::MeasureTable()[static_cast<std::size_t>(*chosen)].Name) + '\t' + Number(m.Yi) + '\t' +
           Number(m.Vi);
}

std::string Compute(const std::vector<std::string> &f) {
    const std::string &kind = f.at(0);
    const double level = ReadDouble(f.back());
    if (kind == "mixed") return Mixed(f);
    if (IsPaired(kind)) return WritePaired(Paired(f), level);
    if (kind == "groups") {
        const auto [c, e] = Groups(f);
        return WriteGroups(c, e, level);
    }
    if (kind == "rpb" || kind == "rpbn") return WritePointBiserial(PointBiserial(f), level);
    if (kind == "table" || kind == "orci") return WriteTable(Table(f), level);
    throw std::runtime_error("unknown kind: " + kind);
}

} // namespace

int main() {
    return talvern::test_driver::RunLines(Compute);
}
