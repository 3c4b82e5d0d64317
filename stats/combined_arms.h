#pragma once

// Two or more arms of a trial combined into one group (Cochrane Handbook,
// table 6.5.a): for two arms
//   N = N1 + N2,  M = (N1 M1 + N2 M2) / N,
//   SD = sqrt(((N1 - 1) SD1^2 + (N2 - 1) SD2^2 + N1 N2 / N (M1 - M2)^2) / (N - 1)),
// and more arms by combining them one after another (the result does not
// depend on the order: it is the SD of all the arms' subjects pooled).
//
// Higgins JPT, Li T, Deeks JJ (eds.) (2023). Chapter 6: Choosing effect
// measures and computing estimates of effect. In: Cochrane Handbook for
// Systematic Reviews of Interventions, version 6.4, section 6.5.2.10.

#include "stats/group_summary.h"

#include <span>
#include <string_view>

namespace talvern::stats {

struct CombinedArms {
    bool Computed = false;
    std::string_view Message; // meaningful when refused
    GroupSummary Group;
};

// Each arm's mean finite, SD finite and >= 0, size >= 1; at least one arm,
// and at least 2 subjects in all.
//
//   CombineArms(std::array{GroupSummary{10, 2, 20}, GroupSummary{12, 2, 20}}).Group.Mean == 11
[[nodiscard]] CombinedArms CombineArms(std::span<const GroupSummary> arms) noexcept;

} // namespace talvern::stats
