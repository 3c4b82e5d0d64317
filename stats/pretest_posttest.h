#pragma once

// Two groups each measured before and after (pretest-posttest-control), the
// difference of their changes standardized by the pooled pretest SD
// (Morris 2008, d_ppc2), with the control group first as elsewhere:
//   d_ppc2 = c_p [(post_e - pre_e) - (post_c - pre_c)] / SD_pre,
//   SD_pre = sqrt(((n_e - 1) sd_pre_e^2 + (n_c - 1) sd_pre_c^2) / (n_e + n_c - 2)),
//   c_p = 1 - 3 / (4 (n_e + n_c - 2) - 1),
// and its variance (Morris 2008, eq. 25), with the common pretest-posttest
// correlation r for rho and d_ppc2 for delta:
//   var = 2 c_p^2 (1 - r) (n_e + n_c) / (n_e n_c) (n_e + n_c - 2) / (n_e + n_c - 4)
//         (1 + d^2 / (2 (1 - r) (n_e + n_c) / (n_e n_c))) - d^2.
// Beside it, the difference of the two groups' raw-score standardized mean
// changes (SMCR, table_text's paired design: each group's change over its own
// pretest SD, J-corrected) as metafor's documentation of Morris (2008) forms
// it: yi = yi_e - yi_c, vi = vi_e + vi_c.
//
// Morris SB (2008). Estimating effect sizes from pretest-posttest-control
// group designs. Organizational Research Methods 11(2):364-386.

#include "stats/design_notes.h"

#include <cstdint>
#include <string_view>

namespace talvern::stats {

// One group's pretest and posttest summaries and its size.
struct PrePostGroup {
    double PreMean = 0.0;
    double PreSD = 0.0;
    double PostMean = 0.0;
    double PostSD = 0.0;
    std::int64_t N = 0;
};

struct PrePostControlOutcome {
    bool Computed = false;
    std::string_view Message; // meaningful when refused

    double PooledPretestSD = 0.0;
    double ChangeDifference = 0.0; // (post_e - pre_e) - (post_c - pre_c)
    double D = 0.0;                // the change difference over the pooled pretest SD, uncorrected
    double Correction = 0.0;       // c_p
    double Dppc2 = 0.0;            // c_p D
    double Variance = 0.0;         // eq. 25 at Dppc2; NaN for 4 subjects in all
    MetaEstimate SmcrDifference;   // absent where either group's SMCR is (2 subjects)
};

// Means finite, SDs finite and > 0, each group at least 2, -1 < r < 1.
//
//   PrePostControl({30, 5, 32, 5, 20}, {30, 5, 36, 5, 20}, 0.5).D == 0.8
[[nodiscard]] PrePostControlOutcome PrePostControl(const PrePostGroup &control, const PrePostGroup &experimental,
                                                   double r) noexcept;

} // namespace talvern::stats
