#include "stats/normal_probability.h"

#include "stats/portable_math/portable_math.h"
#include "stats/quiet_policy.h"

#include <boost/math/special_functions/erf.hpp>

#include <algorithm>
#include <cmath>

namespace talvern::stats {

double NormalProbability(double x) noexcept {
    // The constants and the order of the operations are part of the result:
    // published tables of effect sizes were made with exactly these.
    const double a = std::fabs(x);
    const double t = 1.0 / (1.0 + 0.2316419 * a);
    const double e = portable::Exp((-0.5 * a) * a);
    const double density = 0.39894228 * e;
    const double poly =
        t * (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + 1.330274429 * t))));
    const double q = density * poly;
    return x > 0 ? 1.0 - q : q;
}

double NormalQuantile(double p) noexcept {
    return -std::sqrt(2.0) * boost::math::erfc_inv(2.0 * p, QuietDoublePolicy());
}

double CommonLanguageEffectSize(GroupSummary control, GroupSummary experimental) noexcept {
    const double hi = std::max(control.Mean, experimental.Mean);
    const double lo = std::min(control.Mean, experimental.Mean);
    const double s = std::sqrt(control.SD * control.SD + experimental.SD * experimental.SD);
    const double z = (hi - lo) / s;
    return NormalProbability(z);
}

} // namespace talvern::stats
