#include "stats/pretest_posttest.h"

#include "stats/paired.h"

#include <cmath>
#include <limits>

namespace talvern::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr std::string_view kMeanMessage = "Pretest and Posttest Means Must Be Finite Numbers.";
constexpr std::string_view kSDMessage = "Pretest and Posttest SDs Must Be Finite and > 0.";
constexpr std::string_view kNMessage = "Each Group Must Have at Least 2 Subjects.";
constexpr std::string_view kRMessage = "Pretest-Posttest r Must Be Above -1 and Below 1.";
constexpr std::string_view kOutOfRangeMessage = "Entries Must Be Within a Double's Range After Conversion.";

std::string_view GroupFault(const PrePostGroup &g) noexcept {
    if (!std::isfinite(g.PreMean) || !std::isfinite(g.PostMean)) return kMeanMessage;
    const auto positive = [](double sd) { return std::isfinite(sd) && sd > 0.0; };
    if (!positive(g.PreSD) || !positive(g.PostSD)) return kSDMessage;
    if (g.N < 2) return kNMessage;
    return {};
}

PrePostControlOutcome Refuse(std::string_view message) noexcept {
    PrePostControlOutcome o;
    o.Message = message;
    return o;
}

// The group's SMCR (its change over its pretest SD), as the paired design
// computes it.
MetaEstimate Smcr(const PrePostGroup &g, double r) noexcept {
    const PairedOutcome o = PairedFromSummaries({g.PreMean, g.PreSD, g.PostMean, g.PostSD, g.N, r});
    return o.Computed ? o.Smcr : MetaEstimate{};
}

} // namespace

PrePostControlOutcome PrePostControl(const PrePostGroup &control, const PrePostGroup &experimental, double r) noexcept {
    for (const PrePostGroup *g : {&control, &experimental}) {
        if (const auto fault = GroupFault(*g); !fault.empty()) return Refuse(fault);
    }
    if (!(r > -1.0 && r < 1.0)) return Refuse(kRMessage);

    const double nc = static_cast<double>(control.N);
    const double ne = static_cast<double>(experimental.N);
    const double df = nc + ne - 2.0;
    // In units of the larger pretest SD, so that tiny or huge SDs keep their squares.
    const double unit = std::fmax(control.PreSD, experimental.PreSD);
    const double a = control.PreSD / unit;
    const double b = experimental.PreSD / unit;
    const double pooled = unit * std::sqrt(((nc - 1.0) * a * a + (ne - 1.0) * b * b) / df);
    const double change = (experimental.PostMean - experimental.PreMean) - (control.PostMean - control.PreMean);

    PrePostControlOutcome o;
    o.PooledPretestSD = pooled;
    o.ChangeDifference = change;
    o.D = change / pooled;
    if (!std::isfinite(o.D)) return Refuse(kOutOfRangeMessage);
    o.Computed = true;
    o.Correction = 1.0 - 3.0 / (4.0 * df - 1.0);
    o.Dppc2 = o.Correction * o.D;
    const double scale = 2.0 * (1.0 - r) * (nc + ne) / (nc * ne);
    const double d2 = o.Dppc2 * o.Dppc2;
    o.Variance = df > 2.0 ? o.Correction * o.Correction * scale * (df / (df - 2.0)) * (1.0 + d2 / scale) - d2 : kNaN;

    const MetaEstimate c = Smcr(control, r);
    const MetaEstimate e = Smcr(experimental, r);
    if (c.Present && e.Present) o.SmcrDifference = {true, e.Yi - c.Yi, e.Vi + c.Vi};
    return o;
}

} // namespace talvern::stats
