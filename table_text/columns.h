#pragma once

// The columns a table of comparisons is read from, by key.

#include "stats/effect_sizes.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace talvern::table_text {

// The columns a table is read from, one row each: its key (the column's
// default name, and for an entry the option of a single comparison: --m1),
// the entry it fills (none: the id and the columns of the other sources, see
// table_text/sources.h) and, for those other columns, how a message names it (the
// six entries use the library's labels).
struct InputColumn {
    std::string_view Key;
    std::optional<stats::InputItem> Entry;
    std::string_view Label;
};
inline constexpr std::array<InputColumn, 52> kInputColumns = {{
    {"id", std::nullopt, {}},
    {"m1", stats::InputItem::M1, {}},
    {"sd1", stats::InputItem::SD1, {}},
    {"n1", stats::InputItem::N1, {}},
    {"m2", stats::InputItem::M2, {}},
    {"sd2", stats::InputItem::SD2, {}},
    {"n2", stats::InputItem::N2, {}},
    {"se1", std::nullopt, "Standard Error of Control Group Mean"},
    {"ci1_lower", std::nullopt, "Lower Limit of Control Group Mean's Interval"},
    {"ci1_upper", std::nullopt, "Upper Limit of Control Group Mean's Interval"},
    {"median1", std::nullopt, "Median of Control Group"},
    {"q1_1", std::nullopt, "First Quartile of Control Group"},
    {"q3_1", std::nullopt, "Third Quartile of Control Group"},
    {"min1", std::nullopt, "Minimum of Control Group"},
    {"max1", std::nullopt, "Maximum of Control Group"},
    {"se2", std::nullopt, "Standard Error of Experimental Group Mean"},
    {"ci2_lower", std::nullopt, "Lower Limit of Experimental Group Mean's Interval"},
    {"ci2_upper", std::nullopt, "Upper Limit of Experimental Group Mean's Interval"},
    {"median2", std::nullopt, "Median of Experimental Group"},
    {"q1_2", std::nullopt, "First Quartile of Experimental Group"},
    {"q3_2", std::nullopt, "Third Quartile of Experimental Group"},
    {"min2", std::nullopt, "Minimum of Experimental Group"},
    {"max2", std::nullopt, "Maximum of Experimental Group"},
    {"ci_level", std::nullopt, "Confidence Level of the Means' Intervals"},
    {"t", std::nullopt, "t"},
    {"F", std::nullopt, "F"},
    {"p", std::nullopt, "p"},
    {"direction", std::nullopt, "Direction"},
    {"d", std::nullopt, "Cohen's d"},
    // The other designs (table_text/design_rows.h): paired measures, a
    // point-biserial r, two-by-two tables, reported odds ratios and, below,
    // pretest-posttest-control groups.
    {"n", std::nullopt, "Number of Pairs or Subjects"},
    {"r", std::nullopt, "Correlation of the Two Measurements"},
    {"mean_diff", std::nullopt, "Mean of the Differences"},
    {"sd_diff", std::nullopt, "SD of the Differences"},
    {"t_paired", std::nullopt, "Paired t"},
    {"r_pb", std::nullopt, "Point-Biserial Correlation"},
    {"events1", std::nullopt, "Events in Control Group"},
    {"events2", std::nullopt, "Events in Experimental Group"},
    {"odds_ratio", std::nullopt, "Odds Ratio"},
    {"or_ci_lower", std::nullopt, "Lower Limit of the Odds Ratio's Interval"},
    {"or_ci_upper", std::nullopt, "Upper Limit of the Odds Ratio's Interval"},
    // A two-by-two table by its four counts (metafor's dat.bcg names them so):
    // the sizes are their sums.
    {"tpos", std::nullopt, "Positive Outcomes in Experimental Group"},
    {"tneg", std::nullopt, "Negative Outcomes in Experimental Group"},
    {"cpos", std::nullopt, "Positive Outcomes in Control Group"},
    {"cneg", std::nullopt, "Negative Outcomes in Control Group"},
    // Two groups each measured before and after (pretest-posttest-control),
    // with n1, n2 and r.
    {"m1_pre", std::nullopt, "Pretest Mean of Control Group"},
    {"sd1_pre", std::nullopt, "Pretest SD of Control Group"},
    {"m1_post", std::nullopt, "Posttest Mean of Control Group"},
    {"sd1_post", std::nullopt, "Posttest SD of Control Group"},
    {"m2_pre", std::nullopt, "Pretest Mean of Experimental Group"},
    {"sd2_pre", std::nullopt, "Pretest SD of Experimental Group"},
    {"m2_post", std::nullopt, "Posttest Mean of Experimental Group"},
    {"sd2_post", std::nullopt, "Posttest SD of Experimental Group"},
}};
inline constexpr std::size_t kKeyCount = kInputColumns.size();
using ColumnNames = std::array<std::string, kKeyCount>;

[[nodiscard]] ColumnNames DefaultColumnNames();
// Which keys --map named a column for; the others go by their own name.
using MappedKeys = std::array<bool, kKeyCount>;

// Whether a header's column `name` is the column `wanted`: one-letter names
// (t, F, p, d) exactly, so that a column D (a duration, say) is no reported
// d; longer names without regard to case.
[[nodiscard]] bool SameColumnName(std::string_view name, std::string_view wanted) noexcept;
// The position of `key` ("id", "m1", ...) in ColumnNames, or kKeyCount.
[[nodiscard]] constexpr std::size_t KeyIndex(std::string_view key) noexcept {
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (kInputColumns[i].Key == key) return i;
    }
    return kKeyCount;
}

// The key of one of the six entries: m1 for InputItem::M1, ... n2 for N2.
[[nodiscard]] constexpr std::size_t KeyOfEntry(stats::InputItem item) noexcept {
    return static_cast<std::size_t>(item) + 1;
}
static_assert(kInputColumns[KeyOfEntry(stats::InputItem::M1)].Entry == stats::InputItem::M1 &&
              kInputColumns[KeyOfEntry(stats::InputItem::N2)].Entry == stats::InputItem::N2);

} // namespace talvern::table_text
