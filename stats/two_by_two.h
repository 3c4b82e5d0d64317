#pragma once

// Two-by-two tables: events out of each group's size, experimental against
// control (group 1 is the control group, group 2 the experimental one), and
// an odds ratio reported with its confidence interval. yi and vi as metafor's
// escalc gives them, with the experimental group in escalc's first row:
//   OR    log odds ratio, vi = 1/a + 1/b + 1/c + 1/d (Woolf 1955);
//   RR    log risk ratio, vi = 1/a - 1/n2 + 1/c - 1/n1 (Katz et al. 1978);
//   RD    p2 - p1, vi = p2 (1 - p2)/n2 + p1 (1 - p1)/n1;
//   OR2DL d by the logit method, sqrt(3)/pi times the log odds ratio, vi
//         times 3/pi^2 (Hasselblad & Hedges 1995);
//   OR2DN d under normal distributions, the log odds ratio / 1.65, vi / 1.65^2
//         (Cox 1970; Sanchez-Meca et al. 2003).
// A table with a zero cell has 1/2 added to each of its four cells first
// (escalc's default), and a note says so; the sizes grow by 1 with it.
//
// Woolf B (1955). On estimating the relation between blood group and
// disease. Annals of Human Genetics 19(4):251-253.
// Katz D, Baptista J, Azen SP, Pike MC (1978). Obtaining confidence intervals
// for the risk ratio in cohort studies. Biometrics 34(3):469-474.
// Hasselblad V, Hedges LV (1995). Meta-analysis of screening and diagnostic
// tests. Psychological Bulletin 117(1):167-178.
// Cox DR (1970). The Analysis of Binary Data. Methuen.
// Sanchez-Meca J, Marin-Martinez F, Chacon-Moscoso S (2003). Effect-size
// indices for dichotomized outcomes in meta-analysis. Psychological Methods
// 8(4):448-467.

#include "stats/design_notes.h"

#include <cstdint>
#include <string_view>

namespace talvern::stats {

struct TwoByTwoOutcome {
    bool Computed = false;
    DesignItem Item = DesignItem::Events1; // meaningful when refused
    std::string_view Message;              // meaningful when refused

    MetaEstimate LogOddsRatio;
    MetaEstimate LogRiskRatio;   // from a table only
    MetaEstimate RiskDifference; // from a table only
    MetaEstimate Or2dl;
    MetaEstimate Or2dn;
    DesignNotes Notes;
};

// Events (0 <= events <= n) out of each group's size (n >= 1).
//
//   FromTwoByTwo(10, 20, 15, 20).LogOddsRatio.Yi == std::log(3.0)
[[nodiscard]] TwoByTwoOutcome FromTwoByTwo(std::int64_t events1, std::int64_t n1, std::int64_t events2,
                                           std::int64_t n2) noexcept;

// A reported odds ratio (> 0) with its confidence interval at `level` (a
// fraction strictly between 0 and 1; 0 < lower < upper): the SE of the log
// odds ratio is (ln upper - ln lower) / (2 z), z the normal critical value of
// the level. The risk ratio and difference need the table: left out, with a
// note.
//
//   FromReportedOddsRatio(2, 1, 4, 0.95).LogOddsRatio.Vi ~= 0.12507
[[nodiscard]] TwoByTwoOutcome FromReportedOddsRatio(double oddsRatio, double lower, double upper,
                                                    double level) noexcept;

} // namespace talvern::stats
