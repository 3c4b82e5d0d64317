#pragma once

// Table rows of the designs beyond two independent groups: one group measured
// twice (or matched pairs), a point-biserial correlation, a two-by-two table
// and a reported odds ratio, read from their own columns (kInputColumns), and
// for every row of a table that has them, its design, the meta-analytic
// measure its yi and vi hold (metafor's names; stats/measures.h) and an
// interval for each statistic at the extras' level. The statistics are the
// library's; here are the cells, the choice of design and the columns.

#include "stats/measures.h"
#include "stats/meta_analysis.h"
#include "table_text/columns.h"
#include "table_text/row_writer.h"
#include "table_text/sources.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace talvern::table_text {

// The numbers a design row adds, in the order of their columns (after
// design and measure).
enum class DesignNumber : std::size_t {
    Yi,
    Vi,
    YiLower,
    YiUpper,
    MeanDiffLower, // Student's, or the paired t's
    MeanDiffUpper,
    WelchLower,
    WelchUpper,
    GlassLower,
    GlassUpper,
    DLower, // Cohen's d, by the noncentral t
    DUpper,
    RBesdLower,
    RBesdUpper,
    ClesLower,
    ClesUpper,
    Dz,
    DzLower,
    DzUpper,
    Gz,
    GzLower,
    GzUpper,
    Drm,
    DrmLower,
    DrmUpper,
    Grm,
    GrmLower,
    GrmUpper,
    Dav,
    DavLower,
    DavUpper,
    Gav,
    GavLower,
    GavUpper,
    Count,
};
inline constexpr std::size_t kDesignNumberCount = static_cast<std::size_t>(DesignNumber::Count);

// The columns a table with designs gets: design, measure, then the numbers.
inline constexpr std::array<std::string_view, kDesignNumberCount + 2> kDesignColumns = {
    "design",
    "measure",
    "yi",
    "vi",
    "yi_ci_lower",
    "yi_ci_upper",
    "mean_diff_ci_lower",
    "mean_diff_ci_upper",
    "mean_diff_welch_ci_lower",
    "mean_diff_welch_ci_upper",
    "glass_delta_ci_lower",
    "glass_delta_ci_upper",
    "d_ci_lower",
    "d_ci_upper",
    "r_besd_ci_lower",
    "r_besd_ci_upper",
    "cles_ci_lower",
    "cles_ci_upper",
    "d_z",
    "d_z_ci_lower",
    "d_z_ci_upper",
    "g_z",
    "g_z_ci_lower",
    "g_z_ci_upper",
    "d_rm",
    "d_rm_ci_lower",
    "d_rm_ci_upper",
    "g_rm",
    "g_rm_ci_lower",
    "g_rm_ci_upper",
    "d_av",
    "d_av_ci_lower",
    "d_av_ci_upper",
    "g_av",
    "g_av_ci_lower",
    "g_av_ci_upper",
};
// With --report apa, a last column: each Complete row's line for a paper.
inline constexpr std::string_view kReportColumn = "report";

// A name for each number, in the enum's order.
[[nodiscard]] constexpr std::string_view DesignColumnName(DesignNumber n) noexcept {
    return kDesignColumns[static_cast<std::size_t>(n) + 2];
}
static_assert(DesignColumnName(DesignNumber::Yi) == "yi" && DesignColumnName(DesignNumber::DLower) == "d_ci_lower" &&
              DesignColumnName(DesignNumber::Dz) == "d_z" &&
              DesignColumnName(DesignNumber::GavUpper) == "g_av_ci_upper");

// A row's design columns; numbers it has not are NaN (written empty).
struct DesignValues {
    std::string_view Design;  // "groups", "paired", "point_biserial", "two_by_two", "odds_ratio"; empty when refused
    std::string_view Measure; // metafor's name of what yi and vi hold
    std::array<double, kDesignNumberCount> Numbers{};
    std::string Report; // the row's line for a paper, when asked for
    [[nodiscard]] double &operator[](DesignNumber n) noexcept { return Numbers[static_cast<std::size_t>(n)]; }
    [[nodiscard]] double operator[](DesignNumber n) const noexcept { return Numbers[static_cast<std::size_t>(n)]; }
};

struct DesignOptions {
    // `requested` none: SMD, and a row with no measure at all keeps its
    // statistics, with yi and vi left out and a note.
    DesignOptions(std::optional<stats::Measure> requested, double level, double reportedLevel);
    stats::Measure Requested; // --measure; SMD keeps a mixed table on the d scale
    bool Asked;               // a row that cannot give Requested is refused
    double Level;             // of the intervals written
    double ReportedLevel;     // of a reported odds ratio's interval, for a row without ci_level
    // Cohen's d's interval and escalc's SMD from a row of two groups (or a
    // study's t, F, p or d): the noncentral t, the exact correction.
    stats::ExtrasCalculator Smd;
    // Each row's line for a paper (number_text::ApaLine): Cohen's d for two
    // groups and an r_pb, d_z for a paired row, the odds ratio for a
    // two-by-two table, each with its interval.
    bool Report = false;
};

// Whether a header with the keys marked in `present` has a column of another
// design (a table then gets the design columns), and whether it has every
// column of at least one of their inputs (it is then readable without means
// and SDs).
[[nodiscard]] bool HasDesignColumn(const std::array<bool, kKeyCount> &present) noexcept;
[[nodiscard]] bool HasDesignInput(const std::array<bool, kKeyCount> &present) noexcept;

// As ComputeSourcedRow, for a table with the design columns: a row with
// cells of another design is that design's (refused, naming its column,
// where they are incomplete or out of range, or where two designs' cells
// meet); any other row is computed by ComputeSourcedRow, as two groups. Then
// yi and vi take the measure stats::ChooseMeasure picks for `options`, and a
// row whose design cannot give a measure that was asked for is refused,
// naming its design and the measures it has. `design` must outlive the row.
[[nodiscard]] std::size_t ComputeDesignRow(const KeyTexts &texts, const SourceOptions &sources,
                                           const DesignOptions &options, const stats::ExtrasCalculator *calculator,
                                           stats::Extras &extras, DesignValues &design, std::string &message,
                                           RowResult &row);

} // namespace talvern::table_text
