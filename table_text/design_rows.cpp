/*
 * Computes one table row given in a design other than two groups of means: paired measures, a
 * point-biserial r, a two-by-two table or reported odds ratio, or pretest-posttest-control groups.
 * ComputeDesignRow first finds which design's cells the row holds and refuses a row that marks
 * two; a row that marks none goes to the two-group path (ComputeSourcedRow, then Groups). For a
 * marked design the cells are read as numbers, FromDesign takes the first complete input of that
 * design in kDesignInputs, checks its sizes and counts as whole numbers, and lets the matching
 * library call fill the row's sizes and the DesignValues numbers. Both paths end with the report
 * line and yi and vi of the chosen measure, and the size_t results are the key of the cell at
 * fault, or kKeyCount when no cell is blamed.
 */
#include "table_text/design_rows.h"

#include "number_text/entries.h"
#include "number_text/number_text.h"
#include "number_text/report.h"
#include "stats/checked_int.h"
#include "stats/design_intervals.h"
#include "stats/pretest_posttest.h"
#include "table_text/refusal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvern::table_text {
namespace {

using stats::CalcKind;
using stats::DesignItem;
using stats::Measure;

// Marks a number the row does not have: ComputeDesignRow fills every DesignValues number with it
// first, and SetReport writes a line only when its value is finite.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Evaluated at compile time for the constants below; a key that is not in kInputColumns would give
// kKeyCount.
constexpr std::size_t Key(std::string_view key) noexcept {
    return KeyIndex(key);
}
constexpr std::size_t kM1 = Key("m1"), kSD1 = Key("sd1"), kN1 = Key("n1"), kM2 = Key("m2"), kSD2 = Key("sd2"),
                      kN2 = Key("n2"), kCiLevel = Key("ci_level"), kN = Key("n"), kR = Key("r"),
                      kMeanDiff = Key("mean_diff"), kSDDiff = Key("sd_diff"), kTPaired = Key("t_paired"),
                      kRPb = Key("r_pb"), kEvents1 = Key("events1"), kEvents2 = Key("events2"),
                      kOddsRatio = Key("odds_ratio"), kOrLower = Key("or_ci_lower"), kOrUpper = Key("or_ci_upper"),
                      kTPos = Key("tpos"), kTNeg = Key("tneg"), kCPos = Key("cpos"), kCNeg = Key("cneg");
constexpr std::size_t kM1Pre = Key("m1_pre"), kSD1Pre = Key("sd1_pre"), kM1Post = Key("m1_post"),
                      kSD1Post = Key("sd1_post"), kM2Pre = Key("m2_pre"), kSD2Pre = Key("sd2_pre"),
                      kM2Post = Key("m2_post"), kSD2Post = Key("sd2_post");
// Because KeyIndex gives kKeyCount for an unknown key, these two checks keep the last key of each
// group from indexing past the cell arrays.
static_assert(kCNeg < kKeyCount && kSD2Post < kKeyCount);

// The pretest-posttest-control cells (besides n1, n2 and r).
constexpr std::array<std::size_t, 8> kPrePostKeys = {kM1Pre, kSD1Pre, kM1Post, kSD1Post,
                                                     kM2Pre, kSD2Pre, kM2Post, kSD2Post};

// The columns that only another design has.
constexpr std::array<std::size_t, 23> kDesignKeys = {
    kN,    kR,    kMeanDiff, kSDDiff, kTPaired, kRPb,    kEvents1, kEvents2, kOddsRatio, kOrLower, kOrUpper, kTPos,
    kTNeg, kCPos, kCNeg,     kM1Pre,  kSD1Pre,  kM1Post, kSD1Post, kM2Pre,   kSD2Pre,    kM2Post,  kSD2Post};

// One way a design's row may be given: its name (the row's source) and the
// columns it needs.
enum class Design { Paired, PointBiserial, TwoByTwo, PrePost };
// Input tells apart the inputs of one design, such as events against counts, which take different
// paths in FromDesign, KeyOf and TwoByTwo.
enum class Input { Events, Counts, OddsRatio, RPb, RPbTotal, PairedSummaries, PairedDifferences, TPaired, PrePost };
// Needs has room for 11 keys, but only the first Count are used; Complete, Lacking and WholeCells
// all stop at Count, so the zero-filled rest is never read.
struct DesignInput {
    Design Of;
    Input Id;
    std::string_view Name;
    std::array<std::size_t, 11> Needs;
    std::size_t Count;
};
// Order matters: FromDesign takes the first complete input of the row's design, so a row with both
// events and counts is read from the events, and paired summaries win over differences, which win
// over a paired t.
constexpr std::array<DesignInput, 9> kDesignInputs = {{
    {Design::TwoByTwo, Input::Events, "events", {kEvents1, kN1, kEvents2, kN2}, 4},
    {Design::TwoByTwo, Input::Counts, "counts", {kCPos, kCNeg, kTPos, kTNeg}, 4},
    {Design::TwoByTwo, Input::OddsRatio, "odds_ratio", {kOddsRatio, kOrLower, kOrUpper}, 3},
    {Design::PointBiserial, Input::RPb, "r_pb", {kRPb, kN1, kN2}, 3},
    {Design::PointBiserial, Input::RPbTotal, "r_pb_n", {kRPb, kN}, 2},
    {Design::Paired, Input::PairedSummaries, "paired_summaries", {kM1, kSD1, kM2, kSD2, kN}, 5},
    {Design::Paired, Input::PairedDifferences, "paired_differences", {kMeanDiff, kSDDiff, kN}, 3},
    {Design::Paired, Input::TPaired, "t_paired", {kTPaired, kN}, 2},
    {Design::PrePost,
     Input::PrePost,
     "pretest_posttest",
     {kM1Pre, kSD1Pre, kM1Post, kSD1Post, kN1, kM2Pre, kSD2Pre, kM2Post, kSD2Post, kN2, kR},
     11},
}};

// These names go into DesignValues::Design, and SetReport compares against them to pick its line;
// the last return is reached only for a value outside the enum.
constexpr std::string_view DesignName(Design design) noexcept {
    switch (design) {
    case Design::Paired: return "paired";
    case Design::PointBiserial: return "point_biserial";
    case Design::TwoByTwo: return "two_by_two";
    case Design::PrePost: return "pretest_posttest";
    }
    return {};
}

// True when any of the eight pretest or posttest cells is present; used both to mark that design
// and to keep n or r from marking a paired row.
bool AnyPrePost(const std::array<bool, kKeyCount> &present) noexcept {
    return std::any_of(kPrePostKeys.begin(), kPrePostKeys.end(), [&](std::size_t key) { return present[key]; });
}

// The cells that make a row another design's: a two-by-two table's events or
// odds ratio, a point-biserial r, or a paired input (the differences, a
// paired t, or n or r without n1, n2, r_pb and the pretest-posttest cells), or
// a pretest or posttest cell. A row of two groups with a column n or r beside
// them stays two groups.
bool Marks(Design design, const std::array<bool, kKeyCount> &present) noexcept {
    switch (design) {
    case Design::TwoByTwo:
        return present[kEvents1] || present[kEvents2] || present[kOddsRatio] || present[kOrLower] ||
               present[kOrUpper] || present[kTPos] || present[kTNeg] || present[kCPos] || present[kCNeg];
    case Design::PointBiserial: return present[kRPb];
    case Design::PrePost: return AnyPrePost(present);
    // n or r alone mark a paired row only when no n1, n2, r_pb or pretest-posttest cell is there
    // to account for them; a row with m1 to n2 and an r beside them marks no design and stays two
    // groups.
    case Design::Paired:
        return present[kMeanDiff] || present[kSDDiff] || present[kTPaired] ||
               ((present[kN] || present[kR]) && !present[kRPb] && !present[kN1] && !present[kN2] &&
                !AnyPrePost(present));
    }
    return false;
}

// Only the first Count keys of Needs are checked; a row may complete several inputs at once, and
// the order of kDesignInputs decides between them.
bool Complete(const DesignInput &input, const std::array<bool, kKeyCount> &present) noexcept {
    return std::all_of(input.Needs.begin(), input.Needs.begin() + static_cast<std::ptrdiff_t>(input.Count),
                       [&](std::size_t key) { return present[key]; });
}

// A row's cells as numbers; Present says which are not missing.
struct Cells {
    // Key 0, the id, is never set, so it always reads as not present.
    std::array<bool, kKeyCount> Present{};
    std::array<double, kKeyCount> Value{};
    // Gives a value only for a present cell, which lets the paired calls take r as optional.
    [[nodiscard]] std::optional<double> Optional(std::size_t key) const {
        return Present[key] ? std::optional<double>(Value[key]) : std::nullopt;
    }
};

// The six entries take the library's labels and every other column its own Label, so a message
// names a cell the same way either way.
std::string_view Label(std::size_t key) noexcept {
    const InputColumn &column = kInputColumns[key];
    return column.Entry ? stats::EntryLabel(*column.Entry) : column.Label;
}

// Names the column as the header has it when --map names are given, else by its key, so that notes
// and Lacking messages match what the user wrote.
std::string_view ColumnName(std::size_t key, const SourceOptions &sources) {
    return sources.Names != nullptr ? std::string_view((*sources.Names)[key]) : kInputColumns[key].Key;
}

// Reads every cell that is not missing; refuses the first that is no number.
std::size_t ReadCells(const KeyTexts &texts, Cells &cells, std::string &message, RowResult &row) {
    // Starts at 1 to skip the id; stops at the first cell that is no number, leaving later cells
    // unread, and the refusal blames that one key.
    for (std::size_t key = 1; key < kKeyCount; ++key) {
        cells.Present[key] = !number_text::IsMissing(texts[key]);
        if (!cells.Present[key]) continue;
        const number_text::ParsedNumber number = number_text::ReadNumber(texts[key]);
        if (number.Error) return RefuseCell(row, message, Label(key), *number.Error, key);
        cells.Value[key] = number.Value;
    }
    return kKeyCount;
}

// A size or a count: a whole number within 64 bits.
std::optional<std::int64_t> Whole(double value) noexcept {
    // The bound keeps the cast inside the int64 range (its maximum is about 9.22e18), and the
    // negated comparison also rejects NaN; 20.0 gives 20, while 20.5 or 1e19 give nothing.
    if (!(std::abs(value) < 9.2e18) || value != std::trunc(value)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// "No Complete Source: t_paired needs n." for each input the row began.
std::string Lacking(Design design, const Cells &cells, const SourceOptions &sources) {
    std::string text = "No Complete Source:";
    for (const DesignInput &input : kDesignInputs) {
        if (input.Of != design) continue;
        std::string needs;
        bool begun = false;
        for (std::size_t i = 0; i < input.Count; ++i) {
            const std::size_t key = input.Needs[i];
            // A shared size (n, n1, n2) does not count as beginning an input, since several inputs
            // need it; a row with t_paired and no n gives "No Complete Source: t_paired needs n."
            // without listing paired_summaries.
            begun = begun || (cells.Present[key] && key != kN1 && key != kN2 && key != kN);
            if (!cells.Present[key]) needs += (needs.empty() ? "" : ", ") + std::string(ColumnName(key, sources));
        }
        // The first input listed follows the colon after a space, each later one follows a
        // semicolon.
        if (begun) text += (text.back() == ':' ? " " : "; ") + std::string(input.Name) + " needs " + needs;
    }
    return text + '.';
}

// The key of a library entry at fault.
std::size_t KeyOf(DesignItem item, const DesignInput &input) noexcept {
    // For counts the library saw events and sizes made from the four counts, so a fault is laid on
    // a count: events on the positive ones, and a size on the negative count that was added to
    // make it.
    if (input.Id == Input::Counts) {
        // The counts stand for the events and the sizes (their sums).
        switch (item) {
        case DesignItem::Events1: return kCPos;
        case DesignItem::Events2: return kTPos;
        case DesignItem::N1: return kCNeg;
        case DesignItem::N2: return kTNeg;
        default: break;
        }
    }
    switch (item) {
    case DesignItem::M1: return kM1;
    case DesignItem::SD1: return kSD1;
    case DesignItem::M2: return kM2;
    case DesignItem::SD2: return kSD2;
    case DesignItem::N: return kN;
    // The library's R is r_pb in the point-biserial design and the paired r in the others.
    case DesignItem::R: return input.Of == Design::PointBiserial ? kRPb : kR;
    case DesignItem::MeanDiff: return kMeanDiff;
    case DesignItem::SDDiff: return kSDDiff;
    case DesignItem::TPaired: return kTPaired;
    case DesignItem::N1: return kN1;
    case DesignItem::N2: return kN2;
    case DesignItem::RPb: return kRPb;
    case DesignItem::Events1: return kEvents1;
    case DesignItem::Events2: return kEvents2;
    case DesignItem::OddsRatio: return kOddsRatio;
    case DesignItem::OrCiLower: return kOrLower;
    case DesignItem::OrCiUpper: return kOrUpper;
    case DesignItem::Level: return kCiLevel;
    }
    // kKeyCount here means no single cell is blamed.
    return kKeyCount;
}

void AddNotes(const stats::DesignNotes &notes, std::string &message) {
    // Walks the note values from 0 through ReportedOddsRatioOnly in enum order and appends the
    // text of each present one, with a space between texts.
    for (unsigned n = 0; n <= static_cast<unsigned>(stats::DesignNote::ReportedOddsRatioOnly); ++n) {
        const auto note = static_cast<stats::DesignNote>(n);
        if (!notes.Has(note)) continue;
        message += message.empty() ? "" : " ";
        message += stats::DesignNoteText(note);
    }
}

// Needs each interval's upper slot to sit right after its lower slot in DesignNumber; callers pass
// the lower one.
void SetInterval(DesignValues &design, DesignNumber lower, stats::Interval interval) noexcept {
    design[lower] = interval.Lower;
    design[static_cast<DesignNumber>(static_cast<std::size_t>(lower) + 1)] = interval.Upper;
}

// A paired d and its bias-corrected form, each with its interval.
void SetPaired(DesignValues &design, DesignNumber d, const stats::PairedStatistic &statistic, double correction,
               double level) {
    if (!statistic.Present) return;
    // Slots are laid out from d: d at offset 0, its lower and upper limits at 1 and 2, the
    // corrected d at 3 and its limits at 4 and 5.
    const auto at = [&](std::size_t offset) { return static_cast<DesignNumber>(static_cast<std::size_t>(d) + offset); };
    design[d] = statistic.D;
    // A non-finite correction leaves the corrected d and its interval at kNone.
    if (std::isfinite(correction)) design[at(3)] = statistic.Corrected;
    if (!statistic.HasInterval) return;
    // The interval of the noncentrality of the t pivot at its df is scaled to d by the pivot's
    // factor; the corrected interval scales that one again by the correction.
    const stats::Interval lambda = stats::NoncentralityInterval(statistic.Pivot.T, statistic.Pivot.Df, level);
    const stats::Interval interval = stats::ScaleCI(lambda, statistic.Pivot.Factor);
    SetInterval(design, at(1), interval);
    if (std::isfinite(correction)) SetInterval(design, at(4), stats::ScaleCI(interval, correction));
}

// Integer cells of an input, read as whole numbers; the key of the first
// that is not one, or kKeyCount.
std::size_t WholeCells(const DesignInput &input, const Cells &cells, std::array<std::int64_t, kKeyCount> &whole) {
    // Only sizes, events and the four counts must be whole; means, SDs, r and the rest are skipped
    // and their slots in whole stay 0.
    for (std::size_t i = 0; i < input.Count; ++i) {
        const std::size_t key = input.Needs[i];
        const bool count = key == kTPos || key == kTNeg || key == kCPos || key == kCNeg;
        if (key != kN && key != kN1 && key != kN2 && key != kEvents1 && key != kEvents2 && !count) continue;
        const std::optional<std::int64_t> value = Whole(cells.Value[key]);
        // Returns the first key that fails, in Needs order, so that the refusal names it.
        if (!value) return key;
        whole[key] = *value;
    }
    return kKeyCount;
}

// Gives each design's outcome one shape for FromDesign; Item and Message matter only when Ok is
// false.
struct Computed {
    bool Ok = false;
    DesignItem Item = DesignItem::N;
    std::string_view Message;
    stats::DesignEstimates Estimates{};
    stats::DesignNotes Notes;
};

// Works for any outcome type with Computed, Item, Message and Notes members that
// stats::EstimatesOf accepts.
template <typename Outcome> Computed Summary(const Outcome &outcome) {
    return {outcome.Computed, outcome.Item, outcome.Message, stats::EstimatesOf(outcome), outcome.Notes};
}

Computed Paired(const DesignInput &input, const Cells &c, const std::array<std::int64_t, kKeyCount> &w,
                const DesignOptions &options, DesignValues &design, RowResult &row) {
    // r is optional for all three paired inputs and is passed on as the row gives it.
    const std::optional<double> r = c.Optional(kR);
    stats::PairedOutcome outcome;
    if (input.Id == Input::PairedSummaries) {
        outcome = stats::PairedFromSummaries({c.Value[kM1], c.Value[kSD1], c.Value[kM2], c.Value[kSD2], w[kN], r});
    } else if (input.Id == Input::PairedDifferences) {
        outcome = stats::PairedFromDifferences(c.Value[kMeanDiff], c.Value[kSDDiff], w[kN], r);
    } else {
        outcome = stats::PairedFromT(c.Value[kTPaired], w[kN], r);
    }
    // On refusal nothing is written; Summary carries the library's item and message up for
    // FromDesign to refuse with.
    if (!outcome.Computed) return Summary(outcome);
    if (outcome.MeanDiff) row.Sizes.MeanDiff = *outcome.MeanDiff;
    // The interval of the mean difference is set only when the outcome has both the mean and the
    // SD of the differences.
    if (outcome.MeanDiff && outcome.SDDiff) {
        SetInterval(design, DesignNumber::MeanDiffLower,
                    stats::PairedMeanDifferenceCI(*outcome.MeanDiff, *outcome.SDDiff, outcome.N, options.Level));
    }
    // dz, drm and dav each fill their own block of six slots; one the outcome lacks leaves its
    // block at kNone.
    SetPaired(design, DesignNumber::Dz, outcome.Dz, outcome.Correction, options.Level);
    SetPaired(design, DesignNumber::Drm, outcome.Drm, outcome.Correction, options.Level);
    SetPaired(design, DesignNumber::Dav, outcome.Dav, outcome.Correction, options.Level);
    return Summary(outcome);
}

// Two groups measured before and after: of the eight statistics the pooled
// pretest SD, the difference of the changes, that over the pooled pretest SD
// (cohen_d), Morris's d_ppc2 (unbiased_d) and its standard error
// (unbiased_d_sd); the difference of the groups' SMCR as yi and vi.
std::string_view PrePost(const Cells &c, const std::array<std::int64_t, kKeyCount> &w,
                         stats::DesignEstimates &estimates, RowResult &row) {
    const stats::PrePostControlOutcome o = stats::PrePostControl(
        {c.Value[kM1Pre], c.Value[kSD1Pre], c.Value[kM1Post], c.Value[kSD1Post], w[kN1]},
        {c.Value[kM2Pre], c.Value[kSD2Pre], c.Value[kM2Post], c.Value[kSD2Post], w[kN2]}, c.Value[kR]);
    // Returns the library's message on refusal and an empty view on success; FromDesign tells the
    // two apart by emptiness.
    if (!o.Computed) return o.Message;
    row.Sizes.PooledSD = o.PooledPretestSD;
    row.Sizes.MeanDiff = o.ChangeDifference;
    row.Sizes.CohenD = o.D;
    row.Sizes.UnbiasedD = o.Dppc2;
    // The variance is kept as its square root, the SD of the unbiased d; SetReport squares it
    // again for a Wald interval.
    row.Sizes.UnbiasedDSD = std::sqrt(o.Variance);
    // Only SMCR is set, so a request for any other measure is refused in SetMeasure.
    estimates[static_cast<std::size_t>(Measure::SMCR)] = o.SmcrDifference;
    return {};
}

// Cohen's d with its interval, and the r (BESD) and CLES intervals that
// follow from it (the CLES only where the row has the CLES: not from a t, F,
// p or d).
void SetDIntervals(DesignValues &design, stats::Interval d, bool cles) {
    // The r (BESD) and CLES intervals are both derived from d's interval.
    SetInterval(design, DesignNumber::DLower, d);
    SetInterval(design, DesignNumber::RBesdLower, stats::RBesdCI(d));
    if (cles) SetInterval(design, DesignNumber::ClesLower, stats::ClesCI(d));
}

Computed PointBiserial(const DesignInput &input, const Cells &c, const std::array<std::int64_t, kKeyCount> &w,
                       const DesignOptions &options, DesignValues &design, RowResult &row) {
    // r_pb takes both group sizes, r_pb_n only the total n.
    const stats::PointBiserialOutcome outcome = input.Id == Input::RPb
                                                    ? stats::DFromPointBiserial(c.Value[kRPb], w[kN1], w[kN2])
                                                    : stats::DFromPointBiserialTotal(c.Value[kRPb], w[kN]);
    if (!outcome.Computed) return Summary(outcome);
    row.Sizes.CohenD = outcome.D;
    // Only d's interval is set here; no BESD or CLES interval comes with it.
    const stats::Interval lambda = stats::NoncentralityInterval(outcome.Pivot.T, outcome.Pivot.Df, options.Level);
    SetInterval(design, DesignNumber::DLower, stats::ScaleCI(lambda, outcome.Pivot.Factor));
    return Summary(outcome);
}

Computed TwoByTwo(const DesignInput &input, const Cells &c, const std::array<std::int64_t, kKeyCount> &w,
                  const DesignOptions &options) {
    // Counts arrive here as events and sizes already, since CountsAsEvents wrote them into those
    // same slots.
    if (input.Id == Input::Events || input.Id == Input::Counts)
        return Summary(stats::FromTwoByTwo(w[kEvents1], w[kN1], w[kEvents2], w[kN2]));
    double level = options.ReportedLevel;
    // A row's own ci_level overrides the reported level from the options; one that LevelFraction
    // cannot read becomes NaN and is passed on as it is.
    if (c.Present[kCiLevel]) level = LevelFraction(c.Value[kCiLevel]).value_or(kNone);
    return Summary(stats::FromReportedOddsRatio(c.Value[kOddsRatio], c.Value[kOrLower], c.Value[kOrUpper], level));
}

// The estimates of a row of two groups (or of a study's t, F, p or d): SMD
// from Cohen's d and the sizes, as escalc gives it; SMDH and SMD1 as well
// where the row has both groups' means and SDs as given; and the intervals.
stats::DesignEstimates Groups(const KeyTexts &texts, const DesignOptions &options, const RowResult &row,
                              DesignValues &design) {
    stats::DesignEstimates estimates{};
    // Rows that are not Complete get no estimates and no intervals.
    if (row.Kind != CalcKind::Complete) return estimates;
    const auto number = [&](std::size_t key) { return number_text::ReadNumber(texts[key]).Value; };
    // n1 and n2 are read again from the texts and cast, since this path has no Cells.
    const auto n1 = static_cast<std::int64_t>(number(kN1));
    const auto n2 = static_cast<std::int64_t>(number(kN2));
    // SMD's yi and vi are the unbiased d and its variance that options.Smd computes from the row's
    // sizes.
    const stats::Extras x = options.Smd.Compute(row.Sizes, n1, n2);
    estimates[static_cast<std::size_t>(Measure::SMD)] = {true, x.UnbiasedD, x.UnbiasedDVar};
    // CLES intervals come only for a row whose level is Group, not for one from a t, F, p or d.
    SetDIntervals(design, x.CohenDCI, row.Level == SourceLevel::Group);
    // The standardizers and the mean-difference intervals are computed only when the row's source
    // is kMeanSDSource and there is no second source; any other row keeps just SMD.
    if (row.Source != kMeanSDSource || !row.SecondSource.empty()) return estimates;
    const stats::GroupSummary control{number(kM1), number(kSD1), n1};
    const stats::GroupSummary experimental{number(kM2), number(kSD2), n2};
    const stats::StandardizersOutcome outcome = stats::StandardizersFromGroups(control, experimental);
    if (!outcome.Computed) return estimates;
    // The outcome's estimates replace the whole set built above.
    estimates = stats::EstimatesOf(outcome);
    const stats::MeanDifferenceIntervals mean = stats::MeanDifferenceCIs(control, experimental, options.Level);
    SetInterval(design, DesignNumber::MeanDiffLower, mean.Student);
    SetInterval(design, DesignNumber::WelchLower, mean.Welch);
    SetInterval(design, DesignNumber::GlassLower, stats::GlassDeltaCI(row.Sizes.GlassDelta, n1, n2, options.Level));
    return estimates;
}

// The design name of a row of two groups, which DesignName does not give.
constexpr std::string_view kGroups = "groups";

// The row's line for a paper, from the numbers it has (none where it has
// not the statistic).
void SetReport(const stats::DesignEstimates &estimates, const DesignOptions &options, const RowResult &row,
               DesignValues &design) {
    // Writes a line only when a report is asked for and only for a Complete row.
    if (!options.Report || row.Kind != CalcKind::Complete) return;
    // The default is Cohen's d with its interval; groups and point-biserial rows keep it.
    number_text::ReportedStatistic line{
        "d", row.Sizes.CohenD, design[DesignNumber::DLower], design[DesignNumber::DUpper], options.Level, false};
    if (design.Design == DesignName(Design::Paired)) {
        line = {"d_z",
                design[DesignNumber::Dz],
                design[DesignNumber::DzLower],
                design[DesignNumber::DzUpper],
                options.Level,
                false};
    } else if (design.Design == DesignName(Design::PrePost)) {
        // The pretest-posttest d has no interval among the DesignValues numbers, so its line uses
        // a Wald interval from its SE.
        const double se = row.Sizes.UnbiasedDSD;
        const stats::Interval wald = stats::WaldInterval(row.Sizes.UnbiasedD, se * se, options.Level);
        line = {"d_ppc2", row.Sizes.UnbiasedD, wald.Lower, wald.Upper, options.Level, false};
    } else if (design.Design == DesignName(Design::TwoByTwo)) {
        // The OR line exponentiates the log odds ratio and both ends of its Wald interval; a yi of
        // ln 3 gives an OR of 3.
        const stats::MetaEstimate &log = estimates[static_cast<std::size_t>(Measure::OR)];
        const stats::Interval ratio = stats::ExpCI(stats::WaldInterval(log.Yi, log.Vi, options.Level));
        line = {"OR", log.Present ? stats::portable::Exp(log.Yi) : kNone, ratio.Lower, ratio.Upper, options.Level,
                false};
    }
    // A line without a finite value, as when the log odds ratio is absent, leaves Report empty.
    if (std::isfinite(line.Value)) design.Report = number_text::ApaLine(line);
}

// "SMCC, SMCR"
std::string MeasureNames(const stats::DesignEstimates &estimates) {
    std::string names;
    // Lists the present measures in MeasureTable order, or "none", for the refusal in SetMeasure.
    for (const stats::MeasureInfo &info : stats::MeasureTable()) {
        if (!estimates[static_cast<std::size_t>(info.Id)].Present) continue;
        names += (names.empty() ? "" : ", ") + std::string(info.Name);
    }
    return names.empty() ? "none" : names;
}

// yi and vi from the measure ChooseMeasure picks; a refusal when there is none.
std::size_t SetMeasure(const stats::DesignEstimates &estimates, const DesignOptions &options, DesignValues &design,
                       std::string &message, RowResult &row) {
    const std::optional<Measure> chosen = stats::ChooseMeasure(options.Requested, estimates);
    // With no measure requested, a design that gives none is not refused: a note is added and yi
    // and vi stay kNone.
    if (!chosen && !options.Asked) {
        message += message.empty() ? "" : " ";
        message += "No Measure: yi and vi left out.";
        return kKeyCount;
    }
    // A requested measure the design lacks refuses the row and lists what it does give, e.g. SMD
    // asked of a pretest-posttest row, which has only SMCR.
    if (!chosen) {
        const std::string_view requested = stats::MeasureTable()[static_cast<std::size_t>(options.Requested)].Name;
        return Refuse(row, message,
                      "The " + std::string(design.Design) + " Design Gives No " + std::string(requested) +
                          " (it gives " + MeasureNames(estimates) + ").",
                      kKeyCount);
    }
    const stats::MetaEstimate &estimate = estimates[static_cast<std::size_t>(*chosen)];
    design.Measure = stats::MeasureTable()[static_cast<std::size_t>(*chosen)].Name;
    design[DesignNumber::Yi] = estimate.Yi;
    design[DesignNumber::Vi] = estimate.Vi;
    // The interval is the Wald interval of yi with variance vi at the main level.
    SetInterval(design, DesignNumber::YiLower, stats::WaldInterval(estimate.Yi, estimate.Vi, options.Level));
    return kKeyCount;
}

// A two-by-two table's counts as its events and sizes: events1 = cpos, n1 =
// cpos + cneg, events2 = tpos, n2 = tpos + tneg, with a note that says so.
// The key of a count that cannot be one, or kKeyCount.
std::size_t CountsAsEvents(const SourceOptions &sources, std::array<std::int64_t, kKeyCount> &w, std::string &message) {
    // Checked before any sum, so a negative count is blamed on itself.
    for (const std::size_t key : {kCPos, kCNeg, kTPos, kTNeg}) {
        if (w[key] < 0) {
            message = std::string(Label(key)) + " Must Be 0 or More.";
            return key;
        }
    }
    // Events are the positive counts and sizes are positive plus negative: cpos 4 and cneg 16 give
    // events1 = 4 and n1 = 20.
    w[kEvents1] = w[kCPos];
    w[kEvents2] = w[kTPos];
    for (const auto [positive, negative, size] : {std::array{kCPos, kCNeg, kN1}, std::array{kTPos, kTNeg, kN2}}) {
        // A sum that leaves the 64-bit range is blamed on its negative count.
        if (!stats::detail::CheckedAdd(w[positive], w[negative], w[size])) {
            message = std::string(Label(negative)) + " Is Too Large: the Counts' Sum Leaves the 64-bit Range.";
            return negative;
        }
    }
    const auto name = [&](std::size_t key) { return std::string(ColumnName(key, sources)); };
    // The note replaces message, which ComputeDesignRow has cleared; the names follow the --map
    // headers.
    message = "Sizes from the counts: n1 = " + name(kCPos) + " + " + name(kCNeg) + " = " + std::to_string(w[kN1]) +
              ", n2 = " + name(kTPos) + " + " + name(kTNeg) + " = " + std::to_string(w[kN2]) + ".";
    return kKeyCount;
}

// A row of another design: its input, the library's outcome and its columns.
std::size_t FromDesign(Design design, const Cells &cells, const SourceOptions &sources, const DesignOptions &options,
                       DesignValues &values, std::string &message, RowResult &row) {
    // The first complete input of the design wins, in kDesignInputs order.
    const DesignInput *input = nullptr;
    for (const DesignInput &candidate : kDesignInputs) {
        if (candidate.Of == design && Complete(candidate, cells.Present)) {
            input = &candidate;
            break;
        }
    }
    // With no complete input the row is refused without blaming one cell, and the message lists
    // what each begun input lacks.
    if (input == nullptr) return Refuse(row, message, Lacking(design, cells, sources), kKeyCount);
    // row.Source is set before the whole-number check, so it holds the input's name even when that
    // check refuses.
    row.Source = input->Name;
    std::array<std::int64_t, kKeyCount> whole{};
    if (const std::size_t key = WholeCells(*input, cells, whole); key != kKeyCount)
        return Refuse(row, message, std::string(Label(key)) + " Must Be a Whole Number.", key);

    if (input->Id == Input::Counts) {
        // A count refusal sets Rejected directly, keeping the message CountsAsEvents wrote rather
        // than going through Refuse.
        if (const std::size_t key = CountsAsEvents(sources, whole, message); key != kKeyCount) {
            row.Kind = CalcKind::Rejected;
            return key;
        }
    }
    // All eight sizes start at kNone, so only those the design fills carry a number.
    row.Sizes = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    Computed computed;
    switch (design) {
    case Design::Paired: computed = Paired(*input, cells, whole, options, values, row); break;
    case Design::PointBiserial: computed = PointBiserial(*input, cells, whole, options, values, row); break;
    case Design::TwoByTwo: computed = TwoByTwo(*input, cells, whole, options); break;
    // PrePost gives no item to blame, so its refusal names no key, and on success only Ok is set;
    // its notes stay empty.
    case Design::PrePost: {
        const std::string_view refusal = PrePost(cells, whole, computed.Estimates, row);
        if (!refusal.empty()) return Refuse(row, message, refusal, kKeyCount);
        computed.Ok = true;
        break;
    }
    }
    // The library's item is mapped back to the row's cell; KeyOf gives kKeyCount when no cell
    // fits.
    if (!computed.Ok) return Refuse(row, message, computed.Message, KeyOf(computed.Item, *input));
    row.Kind = CalcKind::Complete;
    SetReport(computed.Estimates, options, row, values);
    // Notes come after the count note that CountsAsEvents may have put in message.
    AddNotes(computed.Notes, message);
    return SetMeasure(computed.Estimates, options, values, message, row);
}

} // namespace

// With no measure requested, SMD is the default and Asked is false, which makes a missing measure
// a note rather than a refusal.
DesignOptions::DesignOptions(std::optional<stats::Measure> requested, double level, double reportedLevel)
    : Requested(requested.value_or(Measure::SMD)), Asked(requested.has_value()), Level(level),
      ReportedLevel(reportedLevel), Smd({stats::CiMethod::NoncentralT, level, stats::Correction::Exact}) {}

// True when any column that only another design has is present, n or r included, though Marks
// alone would not count them beside n1 and n2.
bool HasDesignColumn(const std::array<bool, kKeyCount> &present) noexcept {
    return std::any_of(kDesignKeys.begin(), kDesignKeys.end(), [&](std::size_t key) { return present[key]; });
}

// True when the row has every cell of at least one design input.
bool HasDesignInput(const std::array<bool, kKeyCount> &present) noexcept {
    return std::any_of(kDesignInputs.begin(), kDesignInputs.end(),
                       [&](const DesignInput &input) { return Complete(input, present); });
}

std::size_t ComputeDesignRow(const KeyTexts &texts, const SourceOptions &sources, const DesignOptions &options,
                             const stats::ExtrasCalculator *calculator, stats::Extras &extras, DesignValues &design,
                             std::string &message, RowResult &row) {
    // Every result field is reset first, so no number from an earlier row survives a refusal.
    design.Design = {};
    design.Measure = {};
    design.Numbers.fill(kNone);
    design.Report.clear();
    std::array<bool, kKeyCount> present{};
    // The id column, key 0, is never counted as present.
    for (std::size_t key = 1; key < kKeyCount; ++key)
        present[key] = !number_text::IsMissing(texts[key]);
    std::optional<Design> marked;
    // Each design that marks the row is checked in this order; a second one refuses it and names
    // both, e.g. events1 with r_pb gives two_by_two and point_biserial.
    for (const Design d : {Design::TwoByTwo, Design::PointBiserial, Design::Paired, Design::PrePost}) {
        if (!Marks(d, present)) continue;
        if (marked) {
            // Cleared first, so no earlier note stays beside the refusal.
            message.clear();
            return Refuse(row, message,
                          "Cells of Two Designs: " + std::string(DesignName(*marked)) + " and " +
                              std::string(DesignName(d)) + "; Give One.",
                          kKeyCount);
        }
        marked = d;
    }
    if (!marked) {
        // A row that marks no design is read as two groups, or a study's t, F, p or d, by the
        // sourced path.
        const std::size_t blame = ComputeSourcedRow(texts, sources, calculator, extras, message, row);
        if (row.Kind == CalcKind::Rejected) return blame;
        design.Design = kGroups;
        const stats::DesignEstimates estimates = Groups(texts, options, row, design);
        SetReport(estimates, options, row, design);
        if (row.Kind != CalcKind::Complete) return kKeyCount; // a partial row has no yi
        // A note on sources that disagree stays; a refusal replaces it.
        std::string refusal;
        const std::size_t key = SetMeasure(estimates, options, design, refusal, row);
        if (row.Kind == CalcKind::Rejected) message = refusal;
        return key;
    }
    // A design row starts with an empty message, so any note or refusal in it is its own.
    message.clear();
    design.Design = DesignName(*marked);
    Cells cells;
    if (const std::size_t key = ReadCells(texts, cells, message, row); key != kKeyCount) return key;
    return FromDesign(*marked, cells, sources, options, design, message, row);
}

} // namespace talvern::table_text
