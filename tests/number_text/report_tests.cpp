// The one-line APA report of a statistic and its interval.

#include "number_text/report.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using talvern::number_text::ApaLine;
using talvern::number_text::ReportedStatistic;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ApaLine, TwoDecimalsTheLevelAndTheLeadingZeroRule) {
    struct Case {
        ReportedStatistic In;
        const char *Expected;
    };
    const std::vector<Case> cases = {
        {{"d", 2.0 / 3.0, 0.0305, 1.2958, 0.95, false}, "d = 0.67, 95% CI [0.03, 1.30]"},
        {{"g", -0.456, -1.104, 0.192, 0.9, false}, "g = -0.46, 90% CI [-1.10, 0.19]"},
        {{"r", 0.45, 0.12, 0.68, 0.99, true}, "r = .45, 99% CI [.12, .68]"},
        {{"r", -0.45, -0.681, -0.004, 0.975, true}, "r = -.45, 97.5% CI [-.68, .00]"},
        // a bound that rounds to 1 keeps its digit; so does a d above 1
        {{"CLES", 0.9, 0.5, 0.998, 0.95, true}, "CLES = .90, 95% CI [.50, 1.00]"},
        {{"OR", 12.345, 3.2, 47.61, 0.8, false}, "OR = 12.35, 80% CI [3.20, 47.61]"},
        // no interval: the statistic alone
        {{"d_av", 0.5, kNaN, kNaN, 0.95, false}, "d_av = 0.50"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApaLine(c.In), c.Expected);
}

} // namespace
