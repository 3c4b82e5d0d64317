#pragma once

// Cohen's d from a point-biserial correlation: the correlation of group
// membership (experimental = 1, control = 0) with the outcome, as a study
// reports it. Through the t it implies (the t test of two groups and the test
// of r are the same test):
//   t = r sqrt(N - 2) / sqrt(1 - r^2),  d = t sqrt(1/n1 + 1/n2)
// (Rosenthal 1994; Borenstein et al. 2009, ch. 7 for the sizes). With only
// the total N the groups are taken as equal, n1 = n2 = N / 2, and a note
// says so. yi and vi are those of escalc's SMD from that t (exact bias
// correction on N - 2 df), and d's interval follows from t's noncentral
// distribution on N - 2 df.
//
// Rosenthal R (1994). Parametric measures of effect size. In Cooper H,
// Hedges LV (eds), The Handbook of Research Synthesis, 231-244. Russell Sage.
// Borenstein M, Hedges LV, Higgins JPT, Rothstein HR (2009). Introduction to
// Meta-Analysis. Wiley.

#include "stats/design_intervals.h"
#include "stats/design_notes.h"

#include <cstdint>
#include <string_view>

namespace talvern::stats {

struct PointBiserialOutcome {
    bool Computed = false;
    DesignItem Item = DesignItem::RPb; // meaningful when refused
    std::string_view Message;          // meaningful when refused

    double N1 = 0.0; // the sizes used: N / 2 each when only N was given
    double N2 = 0.0;
    double T = 0.0;
    double Df = 0.0; // N - 2
    double D = 0.0;
    MetaEstimate Smd;       // yi = J(N - 2) d, vi = 1/n1 + 1/n2 + yi^2 / (2N)
    NoncentralTPivot Pivot; // d's interval
    DesignNotes Notes;
};

// r strictly between -1 and 1; each size at least 2.
//
//   DFromPointBiserial(0.6, 10, 10).T == 0.6 * std::sqrt(18.0) / 0.8
[[nodiscard]] PointBiserialOutcome DFromPointBiserial(double r, std::int64_t n1, std::int64_t n2) noexcept;

// r with only the total size (at least 4): equal groups assumed.
//
//   DFromPointBiserialTotal(0.6, 20).D == 0.6 * std::sqrt(18.0) / 0.8 * std::sqrt(0.2)
[[nodiscard]] PointBiserialOutcome DFromPointBiserialTotal(double r, std::int64_t n) noexcept;

} // namespace talvern::stats
