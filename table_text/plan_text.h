#pragma once

// A planning answer (stats/power.h), or arms combined into one group, as text: one row of the columns
//   design, sides, alpha, d, n1, n2, power, df, critical_t, ncp
// in CSV (a header line, then the row) or JSON Lines (one object), or as
// one "column: value" line each for reading. Numbers are the shortest text
// that reads back as the same double, the sizes and df whole numbers; n2 is
// empty (null) for paired data.

#include "stats/group_summary.h"
#include "stats/power.h"

#include <string>
#include <string_view>

namespace talvern::table_text {

enum class PlanForm { Text, Csv, JsonLines };

// The design's name in the output: "two_groups" or "paired".
[[nodiscard]] std::string_view PlanDesignName(stats::PlanDesign design) noexcept;

// For a found answer.
//
//   PlanAnswerText(stats::SizesFor({}, 0.5, 0.9, 1.0), PlanForm::Csv)
//       starts "design,sides,alpha,d,n1,n2,power,df,critical_t,ncp\ntwo_groups,2,0.05,0.5,86,86,"
[[nodiscard]] std::string PlanAnswerText(const stats::PlanAnswer &answer, PlanForm form);

// Arms combined into one group (stats/combined_arms.h) in the same forms,
// with the columns m, sd, n.
//
//   CombinedArmsText({11, 2.5, 40}, PlanForm::Csv) == "m,sd,n\n11,2.5,40\n"
[[nodiscard]] std::string CombinedArmsText(const stats::GroupSummary &group, PlanForm form);

} // namespace talvern::table_text
