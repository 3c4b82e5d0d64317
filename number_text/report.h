#pragma once

// The line a paper needs for one statistic and its confidence interval, in
// APA style (Publication Manual of the American Psychological Association,
// 7th ed., sections 6.36 and 6.44): two decimals; no leading zero for a
// statistic that cannot exceed 1 in size (a correlation, a proportion); the
// interval as "95% CI [lower, upper]".

#include "stats/pooling.h"

#include <string>
#include <string_view>

namespace talvern::number_text {

struct ReportedStatistic {
    std::string_view Symbol; // "d", "g", "r", "OR", ...
    double Value = 0.0;
    double Lower = 0.0; // the interval; NaN bounds leave it out
    double Upper = 0.0;
    double Level = 0.95;    // a fraction: 0.95 is written "95%"
    bool AtMostOne = false; // |value| <= 1 always: written without the leading zero
};

//   ApaLine({"d", 0.6667, 0.0305, 1.2958, 0.95, false}) == "d = 0.67, 95% CI [0.03, 1.30]"
//   ApaLine({"r", 0.45, 0.12, 0.68, 0.9, true}) == "r = .45, 90% CI [.12, .68]"
[[nodiscard]] std::string ApaLine(const ReportedStatistic &statistic);

// A pooled result as a reader wants it: the model, k, the estimate with its
// interval and p; tau2 and I2 (random effects) or Q and I2 (fixed effect);
// and the prediction interval. APA's two decimals, p to three without the
// leading zero ("p < .001"), tau2 to three decimals, I2 in whole percent.
//
//   PooledLine(result, "g", 0.95) == "Random-effects meta-analysis (REML), k = 12: g = 0.45, 95% CI [0.30, 0.60], "
//                                    "p < .001; tau² = 0.031, I² = 41%; 95% prediction interval [0.05, 0.85]"
[[nodiscard]] std::string PooledLine(const stats::PoolResult &result, std::string_view symbol, double level);

// What follows a pooled line under --format text: Q's test, the intervals of
// tau2 and I2, Egger's test and trim-and-fill, each where there is one.
//
//   PooledDetails(result, &egger, &filled, "g", 0.95) == "Q(11) = 33.41, p < .001; tau\u00b2 95% CI [0.051, 0.620], "
//       "I\u00b2 95% CI [44%, 92%]; Egger's test z = 1.23, p = .219; trim-and-fill: 2 studies filled on the left, "
//       "g = 0.19, 95% CI [0.01, 0.37]"
[[nodiscard]] std::string PooledDetails(const stats::PoolResult &result, const stats::EggerResult *egger,
                                        const stats::TrimFillResult *trimFill, std::string_view symbol, double level);

// "p = .034", "p < .001", "p > .999"
[[nodiscard]] std::string ApaP(double p);

} // namespace talvern::number_text
