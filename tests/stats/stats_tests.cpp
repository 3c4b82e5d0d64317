/*
 * Tests the two-group effect-size calculator: which outcome kind a pair of group summaries yields
 * and which entry a rejection blames, plus the statistics of complete and partial outcomes against
 * worked values. It also covers the building blocks, each checked on its own: the bias-correction
 * factor with its table-to-formula switch, the normal-probability approximation, the
 * common-language effect size, labels and messages, and checked 64-bit arithmetic. The research
 * variant blames an out-of-range result on the entry that caused it, while the plain calculator
 * blames the SD in the denominator. The last tests check the drawn-curve overlap, U3 and CLES
 * against Simpson's-rule integration and against closed forms for equal SDs.
 */
#include "stats/checked_int.h"
#include "stats/effect_sizes.h"
#include "stats/normal_overlap.h"
#include "stats/normal_probability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using namespace talvern::stats;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The largest double and the full int64 range supply the overflow cases for means, SDs and group
// sizes.
constexpr double kMaxDouble = std::numeric_limits<double>::max();
constexpr std::int64_t kMaxSize = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinSize = std::numeric_limits<std::int64_t>::min();

// Half a unit in the last of `decimals` places: "agrees to the digits given".
double HalfUnit(int decimals) {
    // For 4 decimals this is 0.00005, so EXPECT_NEAR with it accepts any value that rounds to the
    // quoted figure.
    return 0.5 * std::pow(10.0, -decimals);
}

// Renders an outcome for failure output. Names are looked up by the enum's integer value, so this
// array's order has to match CalcKind's.
std::string Describe(const CalcOutcome &o) {
    static const char *const kinds[] = {"PooledSDOnly", "MeanDiffOnly", "Rejected", "Complete"};
    std::string text = kinds[static_cast<int>(o.Kind)];
    // Only rejections carry a message; it is quoted so an empty or odd message shows plainly.
    if (o.Kind == CalcKind::Rejected) text += " \"" + std::string(o.Message) + "\"";
    return text;
}

// ---------------------------------------------------------------------------
// Choosing the outcome

struct OutcomeCase {
    const char *name;
    // GroupSummary is initialised as {mean, SD, N}, the order the random test prints them in.
    GroupSummary control;
    GroupSummary experimental;
    CalcKind kind;
    InputItem item = InputItem::M1; // checked for Rejected only
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const OutcomeCase &c, std::ostream *os) {
    *os << c.name;
}

class OutcomeRules : public testing::TestWithParam<OutcomeCase> {};

// Checks the kind first, and for rejections only, that the blamed entry and its message agree with
// RejectionMessage.
TEST_P(OutcomeRules, ChoosesKindAndEntryAtFault) {
    const OutcomeCase &c = GetParam();
    const CalcOutcome outcome = CalculateEffectSizes(c.control, c.experimental);
    ASSERT_EQ(outcome.Kind, c.kind) << Describe(outcome);
    if (c.kind == CalcKind::Rejected) {
        EXPECT_EQ(outcome.Item, c.item);
        EXPECT_EQ(outcome.Message, RejectionMessage(c.item));
    }
}

using K = CalcKind;
using I = InputItem;

// Zero means an empty entry. Control entries are checked before experimental ones, a non-finite
// entry beats the ordinary checks, and an overflowing size blames the larger one. In df_just_fits,
// (int64 max - 1) + 3 - 2 is exactly the maximum, though n1 + n2 alone is two past it. 3037000499²
// = 9223372030926249001 fits, but 4e9 × 3e9 = 1.2e19 does not. In weighted_squares_overflow, 999 ×
// (1e154)² ≈ 1e311 exceeds the largest double.
const OutcomeCase kOutcomeCases[] = {
    {"everything_empty", {0, 0, 0}, {0, 0, 0}, K::Rejected, I::M1},
    {"means_empty_gives_pooled_sd", {0, 10, 20}, {0, 12, 25}, K::PooledSDOnly},
    {"negative_means_give_pooled_sd", {-5, 10, 20}, {-3, 12, 25}, K::PooledSDOnly},
    {"one_mean_positive_is_no_pooled_sd", {5, 10, 20}, {0, 12, 25}, K::Rejected, I::M2},
    {"pooled_sd_needs_three_subjects", {0, 10, 2}, {0, 12, 25}, K::Rejected, I::M1},
    {"sizes_empty_gives_mean_diff", {50, 10, 0}, {55, 0, 0}, K::MeanDiffOnly},
    {"sd2_empty_gives_mean_diff", {50, 10, 20}, {55, 0, 20}, K::MeanDiffOnly},
    {"n2_too_small_gives_mean_diff", {50, 10, 20}, {55, 10, 2}, K::MeanDiffOnly},
    {"negative_sd2_gives_mean_diff", {50, 10, 20}, {55, -1, 20}, K::MeanDiffOnly},
    {"mean_diff_needs_sd1", {50, 0, 20}, {55, 10, 20}, K::Rejected, I::SD1},
    {"mean_diff_needs_both_means", {50, 10, 20}, {0, 10, 20}, K::Rejected, I::M2},
    {"control_checks_come_first", {50, 10, 2}, {0, 0, 0}, K::Rejected, I::N1},
    {"negative_control_mean", {-5, 15, 20}, {110, 15, 20}, K::Rejected, I::M1},
    {"negative_experimental_mean", {100, 15, 20}, {-5, 15, 20}, K::Rejected, I::M2},
    {"experimental_sd_missing", {100, 15, 20}, {0, 0, 20}, K::Rejected, I::M2},
    {"n2_missing_with_m2_missing", {100, 15, 20}, {0, 15, 0}, K::Rejected, I::M2},
    {"negative_sizes", {0, 15, -20}, {0, 15, 20}, K::Rejected, I::M1},
    {"smallest_groups", {100, 15, 3}, {110, 15, 3}, K::Complete},
    {"worked_example", {100, 15, 20}, {110, 15, 20}, K::Complete},
    // Entries no calculator field can hold: refused, never a non-number.
    {"nan_control_mean", {kNaN, 15, 20}, {110, 15, 20}, K::Rejected, I::M1},
    {"nan_mean_in_pooled_case", {0, 15, 20}, {kNaN, 15, 20}, K::Rejected, I::M2},
    {"infinite_control_sd", {100, kInf, 20}, {110, 15, 20}, K::Rejected, I::SD1},
    {"minus_infinite_mean", {-kInf, 15, 20}, {-1, 15, 20}, K::Rejected, I::M1},
    {"nan_sd2_in_mean_diff_case", {50, 10, 0}, {55, kNaN, 0}, K::Rejected, I::SD2},
    {"non_finite_beats_ordinary_check", {0, 0, 0}, {0, -kInf, 0}, K::Rejected, I::SD2},
    {"sizes_sum_overflows_pooled", {0, 15, kMaxSize}, {0, 15, kMaxSize}, K::Rejected, I::N2},
    {"larger_size_is_blamed", {0, 15, kMaxSize}, {0, 15, 3}, K::Rejected, I::N1},
    {"df_just_fits", {0, 15, kMaxSize - 1}, {0, 15, 3}, K::PooledSDOnly},
    {"df_overflows", {0, 15, 4}, {0, 15, kMaxSize}, K::Rejected, I::N2},
    {"product_overflows", {100, 15, 4'000'000'000}, {110, 15, 3'000'000'000}, K::Rejected, I::N1},
    {"product_just_fits", {100, 15, 3'037'000'499}, {110, 15, 3'037'000'499}, K::Complete},
    {"lowest_size", {100, 15, kMinSize}, {110, 15, 20}, K::MeanDiffOnly},
    {"lowest_size_without_m2", {100, 15, kMinSize}, {0, 15, 20}, K::Rejected, I::N1},
    {"huge_sd1_square_overflows", {100, 1e200, 20}, {110, 15, 20}, K::Rejected, I::SD1},
    {"huge_sd2_square_overflows", {0, 15, 20}, {0, 1e200, 20}, K::Rejected, I::SD2},
    {"weighted_squares_overflow", {100, 1e154, 1000}, {110, 1e153, 20}, K::Rejected, I::SD1},
    {"tiny_sd1_overflows_glass", {1e300, 1e-300, 20}, {1e-300, 15, 20}, K::Rejected, I::SD1},
    {"tiny_sd1_in_mean_diff_case", {1e300, 1e-300, 20}, {1, 0, 20}, K::Rejected, I::SD1},
    {"tiny_sds_vanish_in_cles", {100, 1e-200, 20}, {100, 1e-201, 20}, K::Rejected, I::SD2},
    {"huge_mean_overflows_d_squared", {1, 1, 20}, {1e300, 1e145, 20}, K::Rejected, I::SD1},
    {"huge_means_still_complete", {1e300, 1e150, 20}, {2e300, 1e150, 20}, K::Complete},
    {"largest_means_overflow_pooled_sd", {kMaxDouble, 1e300, 20}, {kMaxDouble / 2, 1e300, 20}, K::Rejected, I::SD1},
};

// Names each generated test after its row, so a failure reads by case name.
INSTANTIATE_TEST_SUITE_P(, OutcomeRules, testing::ValuesIn(kOutcomeCases),
                         [](const testing::TestParamInfo<OutcomeCase> &row) { return std::string(row.param.name); });

TEST(Rejection, EachEntryHasItsExactMessage) {
    // With finite entries a missing SD2 or N2 always leaves the mean
    // difference to compute, so only entries no field can hold reach the
    // experimental group's last two messages.
    const struct {
        InputItem item;
        GroupSummary control, experimental;
        const char *message;
    } rows[] = {
        {I::M1, {-1, 15, 20}, {110, 15, 20}, "Mean of Control Group Must > 0."},
        {I::SD1, {100, 0, 20}, {110, 15, 20}, "Standard Deviation of Control Group Must > 0."},
        {I::N1, {100, 15, 2}, {0, 15, 20}, "Number of Subjects in Control Group Must > 2."},
        {I::M2, {100, 15, 20}, {0, 15, 20}, "Mean of Experimental Group Must > 0."},
        {I::SD2, {100, 15, 20}, {110, kNaN, 20}, "Standard Deviation of Experimental Group Must > 0."},
        {I::N2, {100, 15, 20}, {110, 15, kMaxSize}, "Number of Subjects in Experimental Group Must > 2."},
    };
    // Both the outcome and RejectionMessage must give the exact text for each entry.
    for (const auto &row : rows) {
        const CalcOutcome outcome = CalculateEffectSizes(row.control, row.experimental);
        ASSERT_EQ(outcome.Kind, K::Rejected) << row.message;
        EXPECT_EQ(outcome.Item, row.item) << row.message;
        EXPECT_EQ(outcome.Message, row.message);
        EXPECT_EQ(RejectionMessage(row.item), row.message);
    }
}

// ---------------------------------------------------------------------------
// The statistics

TEST(ResearchRules, BlameTheEntryThatTakesAResultOutOfRange) {
    // The window's rules blame the SD in the denominator (rows above); for
    // research data the entry that took the result there, in words of its own.
    const struct {
        // In the second row the means differ by 1.5e308 + 1e308 = 2.5e308, beyond the largest
        // double of about 1.8e308. In the last row a difference of about 1e10 over a control SD of
        // 1e-300 overflows Glass's delta.
        GroupSummary control;
        GroupSummary experimental;
        InputItem item;
        const char *message;
    } rows[] = {
        {{1e300, 1, 20},
         {1, 1, 20},
         I::M1,
         "Mean of Control Group Is Too Large: the Results Leave the Range of a Double."},
        {{-1e308, 1, 20},
         {1.5e308, 1, 20},
         I::M2,
         "Mean of Experimental Group Is Too Large: the Results Leave the Range of a Double."},
        {{1, 1e-300, 20},
         {2, 1e-300, 20},
         I::SD1,
         "Standard Deviation of Control Group Is Too Small: the Results Leave the Range of a Double."},
        {{1, 1, 20},
         {2, 1e200, 20},
         I::SD2,
         "Standard Deviation of Experimental Group Is Too Large: the Results Leave the Range of a Double."},
        {{1, 1e-300, 20},
         {1e10, 1, 20},
         I::SD1, // Glass's delta
         "Standard Deviation of Control Group Is Too Small: the Results Leave the Range of a Double."},
    };
    for (const auto &row : rows) {
        ResearchEntries entries{row.control, row.experimental, {}};
        // Present marks which entries were given; here all six are.
        entries.Present.fill(true);
        const CalcOutcome outcome = CalculateResearchEffectSizes(entries);
        EXPECT_EQ(outcome.Kind, CalcKind::Rejected) << row.message;
        EXPECT_EQ(outcome.Item, row.item) << row.message;
        EXPECT_EQ(outcome.Message, row.message);
    }
    // The mean difference alone (SD2 missing) overflows the same way.
    ResearchEntries partial{{-1e308, 1, 20}, {1.5e308, 0, 0}, {true, true, true, true, false, false}};
    // Present marks M1, SD1, N1 and M2 as given and SD2 and N2 as absent. The same 2.5e308
    // difference of the means still overflows, so M2 is blamed.
    EXPECT_EQ(CalculateResearchEffectSizes(partial).Item, I::M2);
}

TEST(EffectSizes, WorkedExampleAndItsMirror) {
    const CalcOutcome up = CalculateEffectSizes({100, 15, 20}, {110, 15, 20});
    ASSERT_EQ(up.Kind, K::Complete);
    const EffectSizes &s = up.Sizes;
    EXPECT_DOUBLE_EQ(s.PooledSD, 15.0);
    EXPECT_DOUBLE_EQ(s.MeanDiff, 10.0);
    EXPECT_NEAR(s.GlassDelta, 0.6667, HalfUnit(4));
    EXPECT_NEAR(s.CohenD, 0.6667, HalfUnit(4));
    EXPECT_NEAR(s.RBESD, 0.3162, HalfUnit(4));
    EXPECT_NEAR(s.UnbiasedD, 0.6534, HalfUnit(4));
    EXPECT_DOUBLE_EQ(s.UnbiasedD, s.CohenD * 0.9801); // df 38 from the table
    EXPECT_NEAR(s.UnbiasedDSD, 0.3246, HalfUnit(4));
    EXPECT_NEAR(s.CLES, 0.6813, HalfUnit(4));

    // Swapping the means flips the signed statistics and nothing else.
    const CalcOutcome down = CalculateEffectSizes({110, 15, 20}, {100, 15, 20});
    ASSERT_EQ(down.Kind, K::Complete);
    const EffectSizes &m = down.Sizes;
    EXPECT_EQ(m.MeanDiff, -s.MeanDiff);
    EXPECT_EQ(m.GlassDelta, -s.GlassDelta);
    EXPECT_EQ(m.CohenD, -s.CohenD);
    EXPECT_EQ(m.UnbiasedD, -s.UnbiasedD);
    EXPECT_EQ(m.PooledSD, s.PooledSD);
    EXPECT_EQ(m.RBESD, s.RBESD);
    EXPECT_EQ(m.UnbiasedDSD, s.UnbiasedDSD);
    EXPECT_EQ(m.CLES, s.CLES);
}

TEST(EffectSizes, PartialOutcomesFillTheirStatistics) {
    // Both means empty leaves only the pooled SD: sqrt((19·100 + 24·144) / 43) = sqrt(124.56) ≈
    // 11.1606, with 43 = 20 + 25 - 2.
    const CalcOutcome pooled = CalculateEffectSizes({0, 10, 20}, {0, 12, 25});
    ASSERT_EQ(pooled.Kind, K::PooledSDOnly);
    EXPECT_DOUBLE_EQ(pooled.Sizes.PooledSD, std::sqrt((19.0 * 100 + 24.0 * 144) / 43));
    EXPECT_NEAR(pooled.Sizes.PooledSD, 11.1606, HalfUnit(4));

    // Experimental SD and both sizes empty leave the mean difference 55 - 50 = 5 and Glass's delta
    // 5 / 10 = 0.5, which needs only the control SD.
    const CalcOutcome diff = CalculateEffectSizes({50, 10, 0}, {55, 0, 0});
    ASSERT_EQ(diff.Kind, K::MeanDiffOnly);
    EXPECT_DOUBLE_EQ(diff.Sizes.MeanDiff, 5.0);
    EXPECT_DOUBLE_EQ(diff.Sizes.GlassDelta, 0.5);
}

TEST(EffectSizes, EqualMeansAndUnequalSpreads) {
    // Equal groups give zero for the signed d statistics and an unbiased-d SD of sqrt((20 + 20) /
    // (20·20)). CLES is the approximation's value at 0, just under one half.
    const CalcOutcome equal = CalculateEffectSizes({100, 15, 20}, {100, 15, 20});
    ASSERT_EQ(equal.Kind, K::Complete);
    EXPECT_EQ(equal.Sizes.CohenD, 0.0);
    EXPECT_EQ(equal.Sizes.RBESD, 0.0);
    EXPECT_EQ(equal.Sizes.UnbiasedD, 0.0);
    EXPECT_NEAR(equal.Sizes.CLES, 0.49999999897, 1e-11);
    EXPECT_DOUBLE_EQ(equal.Sizes.UnbiasedDSD, std::sqrt(40.0 / 400.0));

    // With unequal SDs the pooled SD is sqrt((9·1 + 9·4) / 18) = sqrt(2.5) ≈ 1.5811. Glass's delta
    // divides by the control SD alone (1 / 1 = 1), and d = 1 / 1.5811 ≈ 0.6325.
    const CalcOutcome spread = CalculateEffectSizes({5, 1, 10}, {6, 2, 10});
    ASSERT_EQ(spread.Kind, K::Complete);
    EXPECT_NEAR(spread.Sizes.PooledSD, 1.5811, HalfUnit(4));
    EXPECT_DOUBLE_EQ(spread.Sizes.GlassDelta, 1.0);
    EXPECT_NEAR(spread.Sizes.CohenD, 0.6325, HalfUnit(4));
    EXPECT_NEAR(spread.Sizes.RBESD, 0.3015, HalfUnit(4));
    // RBESD is the same whichever mean is the larger.
    EXPECT_DOUBLE_EQ(CalculateEffectSizes({5, 1, 10}, {4, 2, 10}).Sizes.RBESD, spread.Sizes.RBESD);
}

// df = n1 + n2 - 2. So 3 + 3 gives 4, and 26 + 26 gives 50, the table's last entry. 26 + 27 gives
// 51, where the factor becomes 1 - 3 / (4·51 - 1) = 1 - 3/203.
TEST(EffectSizes, BiasCorrectionSwitchesFromTableToFormulaAfterDf50) {
    const struct {
        std::int64_t n1, n2;
        double factor;
    } rows[] = {
        {3, 3, 0.7979},              // df 4, the smallest the calculator reaches
        {26, 26, 0.9849},            // df 50, last table entry
        {26, 27, 1.0 - 3.0 / 203.0}, // df 51, first formula value
    };
    for (const auto &row : rows) {
        const CalcOutcome o = CalculateEffectSizes({100, 15, row.n1}, {110, 15, row.n2});
        ASSERT_EQ(o.Kind, K::Complete);
        // UnbiasedD must be exactly the factor times CohenD, not merely close.
        EXPECT_DOUBLE_EQ(o.Sizes.UnbiasedD, o.Sizes.CohenD * row.factor) << row.n1 << "+" << row.n2;
    }
}

TEST(EffectSizes, CompleteOutcomesAreFiniteAndInRange) {
    // Entries of every scale the arithmetic can meet: whatever is Complete is
    // finite and within the statistics' ranges.
    std::mt19937_64 rng(20261213);
    // A fixed seed keeps the 20000 draws repeatable. Values run over 10^-300 to 10^300 and sizes
    // from -5 to 4e9, so invalid sizes, product overflow and both kinds of double overflow all get
    // sampled.
    std::uniform_real_distribution<double> exponent(-300.0, 300.0);
    std::uniform_int_distribution<std::int64_t> size(-5, 4'000'000'000);
    auto value = [&] { return std::pow(10.0, exponent(rng)); };
    int complete = 0;
    for (int i = 0; i < 20000; ++i) {
        const GroupSummary c{value(), value(), size(rng)};
        const GroupSummary e{value(), value(), size(rng)};
        const CalcOutcome o = CalculateEffectSizes(c, e);
        // Every rejection must carry the standard message for the entry it blames. MeanDiffOnly
        // and PooledSDOnly outcomes are skipped.
        if (o.Kind == K::Rejected) {
            EXPECT_EQ(o.Message, RejectionMessage(o.Item));
            continue;
        }
        if (o.Kind != K::Complete) continue;
        ++complete;
        const EffectSizes &s = o.Sizes;
        for (double v : {s.PooledSD, s.MeanDiff, s.GlassDelta, s.CohenD, s.RBESD, s.UnbiasedD, s.UnbiasedDSD, s.CLES})
            ASSERT_TRUE(std::isfinite(v))
                << c.Mean << " " << c.SD << " " << c.N << " / " << e.Mean << " " << e.SD << " " << e.N;
        // The pooled SD is a weighted root mean square of the two SDs, so it lies between them;
        // the 1e-12 margin allows for rounding.
        EXPECT_GE(s.PooledSD, std::min(c.SD, e.SD) * (1 - 1e-12));
        EXPECT_LE(s.PooledSD, std::max(c.SD, e.SD) * (1 + 1e-12));
        EXPECT_GE(s.RBESD, 0.0);
        EXPECT_LE(s.RBESD, 1.0);
        // CLES depends on the absolute distance, so it stays at about one half or above. The 0.49
        // floor allows for the approximation's value just under 0.5 at zero.
        EXPECT_GE(s.CLES, 0.49);
        EXPECT_LE(s.CLES, 1.0);
    }
    EXPECT_GT(complete, 1000); // the sample reached the full calculation often enough
}

// ---------------------------------------------------------------------------
// Bias correction

TEST(BiasCorrection, TableEntriesFormulaAndEdges) {
    const struct {
        std::int64_t df;
        double factor;
        double tolerance;
    } rows[] = {
        {2, 0.5642, 0},       {3, 0.7236, 0},        {4, 0.7979, 0},         {5, 0.8408, 0},
        {10, 0.9228, 0},      {18, 0.9577, 0},       {25, 0.9697, 0},        {32, 0.9764, 0},
        {38, 0.9801, 0},      {50, 0.9849, 0},       {51, 0.985222, 5e-7},   {52, 0.985507, 5e-7},
        {60, 0.987448, 5e-7}, {100, 0.992481, 5e-7}, {kMaxSize / 4, 1.0, 0}, // 4 df - 1 is the largest value that fits
        {kMaxSize, 1.0, 0}, // 4 df - 1 no longer fits: still the right value
    };
    // A tolerance of 0 demands exact equality for table entries. Beyond df 50 the formula 1 - 3 /
    // (4 df - 1) applies, giving 0.985222 at 51 and 0.992481 at 100.
    for (const auto &row : rows)
        EXPECT_NEAR(BiasCorrectionFactor(row.df), row.factor, row.tolerance) << row.df;
    // At 51 the result must equal the formula bit for bit.
    EXPECT_EQ(BiasCorrectionFactor(51), 1.0 - 3.0 / 203.0);
    // Below 2 degrees of freedom, down to the int64 minimum, the factor is NaN.
    for (std::int64_t df : {std::int64_t{1}, std::int64_t{0}, std::int64_t{-7}, kMinSize})
        EXPECT_TRUE(std::isnan(BiasCorrectionFactor(df))) << df;
}

TEST(BiasCorrection, StdDevOfUnbiasedD) {
    // 3 and 3 subjects with the df-4 factor 0.7979 give 0.8484. A zero g reduces to sqrt((n1 + n2)
    // / (n1·n2)), and the sign of g makes no difference.
    EXPECT_NEAR(StdDevOfUnbiasedD(0.7979, 3, 3), 0.8484, HalfUnit(4));
    EXPECT_NEAR(StdDevOfUnbiasedD(0.9849, 26, 26), 0.2937, HalfUnit(4));
    EXPECT_DOUBLE_EQ(StdDevOfUnbiasedD(0.0, 20, 20), std::sqrt(40.0 / 400.0));
    EXPECT_EQ(StdDevOfUnbiasedD(-0.65, 20, 30), StdDevOfUnbiasedD(0.65, 20, 30));
    // Sizes whose product leaves the 64-bit range: finite, close to the limit 0.
    const double huge = StdDevOfUnbiasedD(1.0, kMaxSize, kMaxSize);
    EXPECT_TRUE(std::isfinite(huge));
    EXPECT_LT(huge, 1e-9);
}

// ---------------------------------------------------------------------------
// Normal probability and the common-language effect size

TEST(NormalProbability, KnownValues) {
    const struct {
        double x, p, tolerance;
    } rows[] = {
        {0, 0.49999999897, 5e-12}, {1, 0.8413447, 5e-8}, {-1, 0.1586553, 5e-8},
        {2, 0.9772499, 5e-8},      {3, 0.9986500, 5e-8}, {-3, 0.0013500, 5e-8},
    };
    // Tolerances of 5e-8 accept the approximation to seven decimals. At zero it gives
    // 0.49999999897, not exactly one half.
    for (const auto &row : rows)
        EXPECT_NEAR(NormalProbability(row.x), row.p, row.tolerance) << row.x;
    EXPECT_DOUBLE_EQ(NormalProbability(0.0), 0.39894228 * 1.253314136); // the density times the sum of the coefficients

    // Far tails: exactly 1 from about 8.3 on, and down to 0 on the left.
    for (double x : {8.3, 9.0, 40.0, 1e300, kInf})
        EXPECT_EQ(NormalProbability(x), 1.0) << x;
    // The left tail shrinks to tiny positive values, still above 0 at -30, and is exactly 0 by -40
    // and at minus infinity. NaN comes back as NaN.
    EXPECT_GT(NormalProbability(-30.0), 0.0);
    EXPECT_LT(NormalProbability(-30.0), 1e-190);
    EXPECT_EQ(NormalProbability(-40.0), 0.0);
    EXPECT_EQ(NormalProbability(-kInf), 0.0);
    EXPECT_TRUE(std::isnan(NormalProbability(kNaN)));
}

TEST(CommonLanguageEffectSize, DependsOnDistanceNotOrder) {
    // CLES is Φ of the mean distance over sqrt(SD1² + SD2²). 10 / sqrt(450) ≈ 0.4714 gives 0.6813,
    // and 2 / sqrt(8) ≈ 0.7071 gives 0.7603.
    EXPECT_NEAR(CommonLanguageEffectSize({100, 15, 20}, {110, 15, 20}), 0.6813, HalfUnit(4));
    EXPECT_EQ(CommonLanguageEffectSize({110, 15, 20}, {100, 15, 20}),
              CommonLanguageEffectSize({100, 15, 20}, {110, 15, 20}));
    // Sizes play no part: entries of 0 subjects still give a value.
    EXPECT_NEAR(CommonLanguageEffectSize({10, 2, 0}, {12, 2, 0}), 0.7603, HalfUnit(4));
    // Equal means give Φ(0) whatever the SDs.
    EXPECT_NEAR(CommonLanguageEffectSize({7, 3, 5}, {7, 4, 5}), 0.49999999897, 5e-12);
    EXPECT_EQ(CommonLanguageEffectSize({0, 1, 5}, {13, 1, 5}), 1.0); // z ~ 9.2
}

// ---------------------------------------------------------------------------
// Labels, messages and the parts the outcomes are built from

TEST(Labels, EachEntryAndItsRuleMessages) {
    const struct {
        InputItem item;
        const char *label;
    } labels[] = {
        {I::M1, "Mean of Control Group"},
        {I::SD1, "Standard Deviation of Control Group"},
        {I::N1, "Number of Subjects in Control Group"},
        {I::M2, "Mean of Experimental Group"},
        {I::SD2, "Standard Deviation of Experimental Group"},
        {I::N2, "Number of Subjects in Experimental Group"},
    };
    // Each entry has its own label, and each rule's message is built from that label.
    for (const auto &row : labels)
        EXPECT_EQ(EntryLabel(row.item), row.label);
    const struct {
        InputItem item;
        EntryRule rule;
        const char *message;
    } rules[] = {
        {I::M1, EntryRule::Missing, "Mean of Control Group Is Missing."},
        {I::SD2, EntryRule::NotPositive, "Standard Deviation of Experimental Group Must > 0."},
        {I::N1, EntryRule::NotWhole, "Number of Subjects in Control Group Must Be a Whole Number."},
        {I::N2, EntryRule::BelowTwo, "Number of Subjects in Experimental Group Must Be at Least 2."},
        {I::N2, EntryRule::TooLarge,
         "Number of Subjects in Experimental Group Is Too Large: the Sizes' Sum or Product Leaves the 64-bit Range."},
    };
    // The table tries each rule with one entry and checks its full message text.
    for (const auto &row : rules)
        EXPECT_EQ(RuleMessage(row.item, row.rule), row.message);
}

TEST(EffectSizes, TheDFamilyFromDAloneMatchesTheGroups) {
    // Groups whose d is 0.5: the d family set from d and the sizes alone
    // equals theirs, and nothing else is set.
    const CalcOutcome groups = CalculateEffectSizes({100, 16, 20}, {108, 16, 20});
    ASSERT_EQ(groups.Kind, K::Complete);
    // Fields SetDFamily does not touch keep their defaults, which the checks below expect to be 0.
    EffectSizes sizes;
    SetDFamily(sizes, groups.Sizes.CohenD, 20, 20);
    EXPECT_EQ(sizes.CohenD, 0.5);
    // 0.25 / 4.25 is d² / (d² + 4) for d = 0.5 and these equal sizes.
    EXPECT_NEAR(sizes.RBESD, std::sqrt(0.25 / 4.25), 1e-15);
    EXPECT_EQ(sizes.RBESD, groups.Sizes.RBESD);
    EXPECT_EQ(sizes.UnbiasedD, groups.Sizes.UnbiasedD);
    EXPECT_EQ(sizes.UnbiasedDSD, groups.Sizes.UnbiasedDSD);
    EXPECT_EQ(sizes.PooledSD, 0.0);
    EXPECT_EQ(sizes.MeanDiff, 0.0);
    EXPECT_EQ(sizes.CLES, 0.0);
}

// Each helper reports whether a + b, a - b or a × b fits in int64 and writes the result only then.
TEST(CheckedInt, FitsOrLeavesTheResultUntouched) {
    using namespace talvern::stats::detail;
    using Op = bool (*)(std::int64_t, std::int64_t, std::int64_t &) noexcept;
    // kMin × -1 and kMax + 1 each land one past the range. 3037000500² exceeds the int64 maximum,
    // while 3037000499² = 9223372030926249001 does not.
    const struct {
        const char *name;
        Op op;
        std::int64_t a, b;
        bool fits;
        std::int64_t result;
    } rows[] = {
        {"add", CheckedAdd, kMax - 1, 1, true, kMax},
        {"add", CheckedAdd, kMax, 1, false, 0},
        {"add", CheckedAdd, kMin, -1, false, 0},
        {"add", CheckedAdd, kMin, kMax, true, -1},
        {"sub", CheckedSub, kMin, 1, false, 0},
        {"sub", CheckedSub, kMin, -1, true, kMin + 1},
        {"sub", CheckedSub, kMax, -1, false, 0},
        {"sub", CheckedSub, 0, kMax, true, -kMax},
        {"mul", CheckedMul, -3, 4, true, -12},
        {"mul", CheckedMul, kMin, -1, false, 0},
        {"mul", CheckedMul, kMin, 1, true, kMin},
        {"mul", CheckedMul, kMin, 0, true, 0},
        {"mul", CheckedMul, 3037000500, 3037000500, false, 0},
        {"mul", CheckedMul, -3037000499, 3037000499, true, -9223372030926249001},
    };
    for (const auto &row : rows) {
        // out starts at 7, so any write on a failing operation shows up.
        std::int64_t out = 7;
        EXPECT_EQ(row.op(row.a, row.b, out), row.fits) << row.name << " " << row.a << " " << row.b;
        EXPECT_EQ(out, row.fits ? row.result : 7) << row.name << " " << row.a << " " << row.b;
    }
}

} // namespace

// The overlap, U3 and CLES of two curves against the curves themselves,
// integrated here by Simpson's rule on a fine grid.
TEST(DrawnCurvesOverlap, EqualsTheIntegratedCurves) {
    struct Case {
        NormalCurve Control, Experimental;
    };
    // The cases include swapped wide and narrow curves, nearly separated curves, SDs from 0.01 to
    // 100 and identical curves.
    const Case cases[] = {
        {{100, 5}, {100, 30}}, {{100, 30}, {100, 5}},  {{0, 1}, {0.5, 1}}, {{10, 2}, {4, 3}},
        {{0, 1}, {8, 1.0001}}, {{-3, 0.01}, {3, 100}}, {{5, 1}, {5, 1}},
    };
    for (const Case &c : cases) {
        const auto density = [](NormalCurve k, double x) {
            const double z = (x - k.Mean) / k.SD;
            return std::exp(-0.5 * z * z) / (k.SD * std::sqrt(2.0 * std::acos(-1.0)));
        };
        // Integrating over ±12 SD around both curves leaves negligible tail area outside the
        // range.
        const double low = std::min(c.Control.Mean - 12 * c.Control.SD, c.Experimental.Mean - 12 * c.Experimental.SD);
        const double high = std::max(c.Control.Mean + 12 * c.Control.SD, c.Experimental.Mean + 12 * c.Experimental.SD);
        // Simpson's rule needs an even step count. The weights are 1, 4, 2, …, 2, 4, 1, and the
        // sums are scaled by h / 3.
        const int steps = 2'000'000;
        const double h = (high - low) / steps;
        double shared = 0;
        double above = 0;
        for (int i = 0; i <= steps; ++i) {
            const double x = low + h * i;
            const double weight = (i == 0 || i == steps) ? 1 : (i % 2 ? 4 : 2);
            // Overlap is the area under the lower of the two densities, and U3 is the experimental
            // area above the control mean.
            shared += weight * std::min(density(c.Control, x), density(c.Experimental, x));
            if (x > c.Control.Mean) above += weight * density(c.Experimental, x);
        }
        const CurvesOverlap o = DrawnCurvesOverlap(c.Control, c.Experimental);
        SCOPED_TRACE(testing::Message() << c.Control.Mean << "/" << c.Control.SD << " vs " << c.Experimental.Mean << "/"
                                        << c.Experimental.SD);
        EXPECT_NEAR(o.Overlap, shared * h / 3, 1e-6);
        // The step at the control mean costs the sum one grid cell.
        EXPECT_NEAR(o.U3, above * h / 3, 1e-4);
        // The overlap is an area shared by two unit-area curves, so it must lie in [0, 1].
        EXPECT_GE(o.Overlap, 0.0);
        EXPECT_LE(o.Overlap, 1.0);
    }
}

TEST(DrawnCurvesOverlap, EqualSDsGiveWhatDGives) {
    for (const double d : {0.0, 0.2, -0.8, 3.5}) {
        const CurvesOverlap o = DrawnCurvesOverlap({50, 10}, {50 + 10 * d, 10});
        // With equal SDs each result follows from d alone: Overlap = 2Φ(-|d|/2), U3 = Φ(d) and
        // CLES = Φ(|d|/√2).
        EXPECT_NEAR(o.Overlap, 2 * NormalCdf(-std::fabs(d) / 2), 1e-14) << d;
        EXPECT_NEAR(o.U3, NormalCdf(d), 1e-14) << d;
        EXPECT_NEAR(o.Cles, NormalCdf(std::fabs(d) / std::sqrt(2.0)), 1e-14) << d;
    }
    // A zero control SD yields a NaN overlap.
    EXPECT_TRUE(std::isnan(DrawnCurvesOverlap({0, 0}, {1, 1}).Overlap));
}
