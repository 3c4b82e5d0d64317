#pragma once

// One group measured twice, or matched pairs: standardized mean differences
// of the second measurement minus the first.
//
//   d_z  = mean difference / SD of the differences;
//   d_rm = d_z sqrt(2 (1 - r)) (Morris & DeShon 2002): the change
//          in the units of the measurements' own SD, for equal SDs;
//   d_av = mean difference / ((sd1 + sd2) / 2) (Cumming 2012; Lakens 2013).
// Each has its bias-corrected form, times J(n - 1) (the exact factor, as
// metafor uses), and an interval from the paired t's noncentral
// distribution on n - 1 df: exact for d_z, and for d_rm and d_av with r and
// the SDs taken as known (Algina & Keselman 2003).
// For meta-analysis, yi and vi as metafor's escalc gives them:
//   SMCC (change-score standardized): yi = J(n - 1) d_z, vi = 1/n + yi^2 / (2n);
//   SMCR (raw-score standardized by the first SD; Becker 1988):
//        yi = J(n - 1) (m2 - m1) / sd1, vi = 2 (1 - r) / n + yi^2 / (2n).
// An r is never guessed: without one, what needs it is left out and a note
// says so. Every function is total: a result, or the entry at fault.
//
// Morris SB, DeShon RP (2002). Combining effect size estimates in
// meta-analysis with repeated measures and independent-groups designs.
// Psychological Methods 7(1):105-125.
// Cumming G (2012). Understanding the New Statistics. Routledge.
// Lakens D (2013). Calculating and reporting effect sizes to facilitate
// cumulative science. Frontiers in Psychology 4:863.
// Algina J, Keselman HJ (2003). Approximate confidence intervals for effect
// sizes. Educational and Psychological Measurement 63(4):537-553.
// Becker BJ (1988). Synthesizing standardized mean-change measures. British
// Journal of Mathematical and Statistical Psychology 41(2):257-278.

#include "stats/design_intervals.h"
#include "stats/design_notes.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace talvern::stats {

// One standardized difference of a paired design.
struct PairedStatistic {
    bool Present = false;
    double D = 0.0;         // uncorrected
    double Corrected = 0.0; // D times the outcome's Correction; meaningful when that is finite
    bool HasInterval = false;
    NoncentralTPivot Pivot; // D's interval; the corrected form's is Correction times it
};

struct PairedOutcome {
    bool Computed = false;
    DesignItem Item = DesignItem::N; // meaningful when refused
    std::string_view Message;        // meaningful when refused

    std::int64_t N = 0;             // pairs
    std::optional<double> MeanDiff; // second minus first; unknown from a paired t alone
    std::optional<double> SDDiff;
    double T = 0.0;          // the paired t, mean difference / (SD of the differences / sqrt(n))
    double Df = 0.0;         // n - 1
    double Correction = 0.0; // J(n - 1); NaN for 2 pairs
    PairedStatistic Dz;
    PairedStatistic Drm;
    PairedStatistic Dav;
    MetaEstimate Smcc;
    MetaEstimate Smcr;
    DesignNotes Notes;
};

// Both measurements' summaries: means, SDs (> 0), the pairs (n >= 2) and,
// if known, the correlation r of the two measurements (-1 <= r <= 1).
struct PairedSummaries {
    double M1 = 0.0;
    double SD1 = 0.0;
    double M2 = 0.0;
    double SD2 = 0.0;
    std::int64_t N = 0;
    std::optional<double> R;
};

//   PairedFromSummaries({10, 2, 11, 2, 20, 0.5}).Dz.D == 0.5
[[nodiscard]] PairedOutcome PairedFromSummaries(const PairedSummaries &entries) noexcept;

// The mean and SD (> 0) of the differences (second minus first) of n >= 2
// pairs, and r if known (for d_rm). d_av and SMCR need the two SDs and are
// left out.
//
//   PairedFromDifferences(1, 2, 20, std::nullopt).Dz.D == 0.5
[[nodiscard]] PairedOutcome PairedFromDifferences(double meanDiff, double sdDiff, std::int64_t n,
                                                  std::optional<double> r) noexcept;

// A paired t (sign = direction) on n >= 2 pairs: d_z = t / sqrt(n); r if
// known, for d_rm.
//
//   PairedFromT(3, 9, std::nullopt).Dz.D == 1
[[nodiscard]] PairedOutcome PairedFromT(double t, std::int64_t n, std::optional<double> r) noexcept;

} // namespace talvern::stats
