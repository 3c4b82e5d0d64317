#pragma once

// Two independent groups' mean difference standardized three ways, for a
// meta-analysis to choose from (the variances may differ: the last two do not
// pool). Group 1 is the control group, group 2 the experimental one; every
// difference is experimental minus control.
//
//   Cohen's d = (m2 - m1) / pooled SD, and yi, vi as escalc gives them for
//   SMD (Hedges 1981): yi = J(n1 + n2 - 2) d, vi = 1/n1 + 1/n2 + yi^2 / (2 (n1 + n2));
//   Bonett's d = (m2 - m1) / sqrt((sd1^2 + sd2^2) / 2), and yi, vi as
//   metafor's escalc gives them for SMDH (Bonett 2008):
//     yi = J(n1 + n2 - 2) d,
//     vi = J^2 [yi^2 (sd1^4/(n1 - 1) + sd2^4/(n2 - 1)) / (2 (sd1^2 + sd2^2)^2)
//               + (sd1^2/(n1 - 1) + sd2^2/(n2 - 1)) / ((sd1^2 + sd2^2) / 2)];
//   Glass's delta = (m2 - m1) / sd1, and yi, vi as escalc gives them for
//   SMD1 (Glass 1976; Hedges 1981): yi = J(n1 - 1) delta,
//     vi = 1/n1 + 1/n2 + yi^2 / (2 n1).
// J is the exact bias-correction factor (ExactBiasCorrection).
//
// Bonett DG (2008). Confidence intervals for standardized linear contrasts
// of means. Psychological Methods 13(2):99-109.
// Glass GV (1976). Primary, secondary, and meta-analysis of research.
// Educational Researcher 5(10):3-8.
// Hedges LV (1981). Distribution theory for Glass's estimator of effect size
// and related estimators. Journal of Educational Statistics 6(2):107-128.

#include "stats/design_notes.h"
#include "stats/group_summary.h"

#include <string_view>

namespace talvern::stats {

struct StandardizersOutcome {
    bool Computed = false;
    DesignItem Item = DesignItem::M1; // meaningful when refused
    std::string_view Message;         // meaningful when refused

    double CohenD = 0.0;
    MetaEstimate Smd;
    double BonettD = 0.0;
    MetaEstimate Smdh;
    double GlassDelta = 0.0;
    MetaEstimate Smd1; // left out (with a note) for a control group of 2
    DesignNotes Notes;
};

// Both groups' means, SDs (> 0) and sizes (>= 2).
//
//   StandardizersFromGroups({10, 2, 20}, {11, 4, 20}).GlassDelta == 0.5
[[nodiscard]] StandardizersOutcome StandardizersFromGroups(GroupSummary control, GroupSummary experimental) noexcept;

} // namespace talvern::stats
