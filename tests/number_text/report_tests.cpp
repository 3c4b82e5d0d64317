// The one-line APA report of a statistic and its interval.

#include "number_text/report.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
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

TEST(PooledLine, ModelEstimateHeterogeneityAndPrediction) {
    using talvern::number_text::PooledLine;
    using talvern::stats::PoolModel;
    using talvern::stats::PoolResult;
    using talvern::stats::PoolTest;
    const auto result = [](PoolModel model, PoolTest test, std::optional<double> tau2, double p) {
        PoolResult r;
        r.Model = model;
        r.Test = test;
        r.K = 12;
        r.Valid = true;
        r.Estimate = 0.4512;
        r.CiLower = 0.2987;
        r.CiUpper = 0.6049;
        r.Pval = p;
        r.Tau2 = tau2;
        r.I2 = 40.6;
        r.Q = 18.526;
        r.QDf = 11;
        if (tau2) {
            r.PiLower = 0.0512;
            r.PiUpper = 0.8466;
        }
        return r;
    };
    struct Case {
        PoolResult In;
        const char *Expected;
    };
    const std::vector<Case> cases = {
        {result(PoolModel::REML, PoolTest::Z, 0.0314, 1e-5),
         "Random-effects meta-analysis (REML), k = 12: g = 0.45, 95% CI [0.30, 0.60], p < .001; tau\u00b2 = 0.031, "
         "I\u00b2 = 41%; 95% prediction interval [0.05, 0.85]"},
        // tau2 at its boundary is 0, not "0.000"
        {result(PoolModel::DL, PoolTest::Knha, 0.0, 0.0342),
         "Random-effects meta-analysis (DL, Hartung-Knapp), k = 12: g = 0.45, 95% CI [0.30, 0.60], p = .034; "
         "tau\u00b2 = 0, I\u00b2 = 41%; 95% prediction interval [0.05, 0.85]"},
        // a fixed-effect model: Q instead of tau2, no prediction interval
        {result(PoolModel::FE, PoolTest::Z, std::nullopt, 0.9996),
         "Fixed-effect meta-analysis, k = 12: g = 0.45, 95% CI [0.30, 0.60], p > .999; Q(11) = 18.53, I\u00b2 = 41%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PooledLine(c.In, "g", 0.95), c.Expected);
}

TEST(PooledDetails, QTau2IntervalEggerAndTrimFill) {
    using talvern::number_text::PooledDetails;
    using namespace talvern::stats;
    PoolResult r;
    r.Valid = true;
    r.Q = 33.412;
    r.QDf = 11;
    r.QPval = 0.00045;
    r.Tau2CiLower = 0.0;
    r.Tau2CiUpper = 0.6203;
    r.I2CiLower = 0.0;
    r.I2CiUpper = 91.6;
    EggerResult z{true, 1.2349, 0.2189, std::nullopt, false};
    EggerResult t{true, -1.2349, 0.2361, 13.0, false};
    TrimFillResult filled;
    filled.Valid = true;
    filled.K0 = 2;
    filled.Filled.Estimate = 0.1912;
    filled.Filled.CiLower = 0.0123;
    filled.Filled.CiUpper = 0.3702;
    TrimFillResult none;
    none.Valid = true;
    none.FilledSide = Side::Right;
    EXPECT_EQ(PooledDetails(r, &z, &filled, "g", 0.9),
              "Q(11) = 33.41, p < .001; tau\u00b2 90% CI [0, 0.620], I\u00b2 90% CI [0%, 92%]; Egger's test z = 1.23, "
              "p = .219; trim-and-fill: 2 studies filled on the left, g = 0.19, 90% CI [0.01, 0.37]");
    const std::string withT = PooledDetails(r, &t, &none, "g", 0.95);
    EXPECT_TRUE(withT.ends_with("; Egger's test t(13) = -1.23, p = .236; trim-and-fill: no study filled on the right"))
        << withT;
    // Nothing but what there is: no Q at k = 1, no test below three studies.
    EXPECT_EQ(PooledDetails(PoolResult{}, nullptr, nullptr, "g", 0.95), "");
}

} // namespace
