#include "stats/conversions.h"
#include "stats/student_t.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using namespace talvern::stats;
using I = ConversionItem;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kHugeSize = std::int64_t{1} << 62;

// Expected values are exact, from printed tables to the digits given, or
// computed independently in R; `tolerance` is relative.
void ExpectNear(double actual, double expected, double tolerance) {
    EXPECT_NEAR(actual, expected, tolerance * std::fmax(1.0, std::fabs(expected)));
}

// One row of a group conversion's table: either the mean and SD it gives, or
// the entry at fault with its message.
struct GroupRow {
    const char *name;
    GroupConversion outcome;
    double mean = 0.0;
    double sd = 0.0;
    double tolerance = 1e-14;
    I item = I::N;
    const char *message = nullptr; // null: converted
};

void CheckGroupRows(std::initializer_list<GroupRow> rows, std::int64_t (*sizeOf)(const GroupRow &)) {
    for (const GroupRow &row : rows) {
        SCOPED_TRACE(row.name);
        const GroupConversion &o = row.outcome;
        if (row.message == nullptr) {
            ASSERT_TRUE(o.Converted) << o.Message;
            EXPECT_TRUE(o.Message.empty());
            ExpectNear(o.Group.Mean, row.mean, row.tolerance);
            ExpectNear(o.Group.SD, row.sd, row.tolerance);
            EXPECT_EQ(o.Group.N, sizeOf(row));
        } else {
            ASSERT_FALSE(o.Converted);
            EXPECT_EQ(o.Item, row.item);
            EXPECT_EQ(o.Message, row.message);
            EXPECT_EQ(o.Group.Mean, 0.0);
            EXPECT_EQ(o.Group.SD, 0.0);
        }
    }
}

std::int64_t SizeOfName(const GroupRow &row) {
    // Each converted row's name ends with its size after "_n".
    const std::string name = row.name;
    return std::stoll(name.substr(name.rfind("_n") + 2));
}

// ---------------------------------------------------------------------------
// Standard error

TEST(Conversions, SDFromStandardError) {
    const char *se = "Standard Error of the Mean Must Be Finite and > 0.";
    CheckGroupRows(
        {
            {"typical_n25", GroupFromMeanSE(12.5, 2, 25), 12.5, 10},
            {"smallest_size_n2", GroupFromMeanSE(7, 3, 2), 7, 3 * std::sqrt(2.0)},
            {"negative_mean_passes_n16", GroupFromMeanSE(-4.25, 0.5, 16), -4.25, 2},
            {"negative_se", GroupFromMeanSE(10, -2, 25), 0, 0, 0, I::SE, se},
            {"zero_se", GroupFromMeanSE(10, 0, 25), 0, 0, 0, I::SE, se},
            {"missing_se", GroupFromMeanSE(10, kNaN, 25), 0, 0, 0, I::SE, se},
            {"missing_mean", GroupFromMeanSE(kNaN, 2, 25), 0, 0, 0, I::Mean, "Mean Must Be a Finite Number."},
            {"one_subject", GroupFromMeanSE(10, 2, 1), 0, 0, 0, I::N, "Number of Subjects Must Be at Least 2."},
            {"sd_overflows", GroupFromMeanSE(10, 1e308, 4), 0, 0, 0, I::SE,
             "Entries Must Be Within a Double's Range After Conversion."},
        },
        SizeOfName);
}

// ---------------------------------------------------------------------------
// Confidence interval of a mean. The t quantiles are the printed table's, to
// four decimals: t(0.975; 24) = 2.0639, t(0.975; 1) = 12.7062, t(0.95; 9) =
// 1.8331; for a very large sample the normal 1.959964.

TEST(Conversions, MeanAndSDFromConfidenceInterval) {
    const char *upper = "Upper Confidence Limit Must Be Finite and Above the Lower Limit.";
    const char *level = "Confidence Level Must Be Between 0 and 1.";
    CheckGroupRows(
        {
            {"typical_95_n25", GroupFromMeanCI(3, 7, 0.95, 25), 5, 5 * 4 / (2 * 2.0639), 5e-5},
            {"smallest_size_n2", GroupFromMeanCI(8, 12, 0.95, 2), 10, std::sqrt(2.0) * 4 / (2 * 12.7062), 5e-5},
            {"level_90_n10", GroupFromMeanCI(-1, 1, 0.90, 10), 0, std::sqrt(10.0) * 2 / (2 * 1.8331), 5e-5},
            {"negative_interval_n25", GroupFromMeanCI(-7, -3, 0.95, 25), -5, 5 * 4 / (2 * 2.0639), 5e-5},
            {"large_sample_tends_to_z_n1000000000000", GroupFromMeanCI(0.9, 1.1, 0.95, 1'000'000'000'000), 1,
             1e6 * 0.2 / (2 * 1.959964), 1e-6},
            {"upper_below_lower", GroupFromMeanCI(7, 3, 0.95, 25), 0, 0, 0, I::CiUpper, upper},
            {"empty_interval", GroupFromMeanCI(5, 5, 0.95, 25), 0, 0, 0, I::CiUpper, upper},
            {"missing_upper", GroupFromMeanCI(3, kNaN, 0.95, 25), 0, 0, 0, I::CiUpper, upper},
            {"missing_lower", GroupFromMeanCI(kNaN, 7, 0.95, 25), 0, 0, 0, I::CiLower,
             "Lower Confidence Limit Must Be a Finite Number."},
            {"level_as_percent", GroupFromMeanCI(3, 7, 95, 25), 0, 0, 0, I::Level, level},
            {"level_one", GroupFromMeanCI(3, 7, 1, 25), 0, 0, 0, I::Level, level},
            {"level_zero", GroupFromMeanCI(3, 7, 0, 25), 0, 0, 0, I::Level, level},
            {"level_missing", GroupFromMeanCI(3, 7, kNaN, 25), 0, 0, 0, I::Level, level},
            {"one_subject", GroupFromMeanCI(3, 7, 0.95, 1), 0, 0, 0, I::N, "Number of Subjects Must Be at Least 2."},
            {"width_overflows", GroupFromMeanCI(-1e308, 1e308, 0.95, 25), 0, 0, 0, I::CiUpper,
             "Entries Must Be Within a Double's Range After Conversion."},
        },
        SizeOfName);
}

// ---------------------------------------------------------------------------
// Median with range and/or quartiles.
//
// For n = 6 both normal quantiles in Wan et al.'s divisors are round:
// xi(6) = 2 Phi^-1(5.625 / 6.25) = 2 Phi^-1(0.9) and
// eta(6) = 2 Phi^-1(4.375 / 6.25) = 2 Phi^-1(0.7).
constexpr double kXi6 = 2 * 1.2815515655446004;
constexpr double kEta6 = 2 * 0.52440051270804067;

TEST(Conversions, MeanAndSDFromMedianRange) {
    CheckGroupRows(
        {
            // metaBLUE's documented example (minimum 1, median 4, maximum 10,
            // n 30): Luo et al.'s mean 4.356748 and Wan et al.'s SD 2.205578.
            {"published_example_n30", GroupFromMedianRange(1, 4, 10, 30), 4.356748, 2.205578, 1e-6},
            {"symmetric_mean_is_median_n6", GroupFromMedianRange(2, 5, 8, 6), 5, 6 / kXi6, 1e-14},
            {"smallest_size_negative_values_n2", GroupFromMedianRange(-9, -6, -3, 2), -6, 6 / (2 * 0.58945579784977853),
             1e-12}, // 2 Phi^-1(1.625 / 2.25)
            {"median_below_min", GroupFromMedianRange(2, 1, 8, 6), 0, 0, 0, I::Median,
             "Median Must Not Be Below the Minimum."},
            {"max_below_median", GroupFromMedianRange(2, 5, 4, 6), 0, 0, 0, I::Max,
             "Maximum Must Not Be Below the Median."},
            {"no_spread", GroupFromMedianRange(5, 5, 5, 6), 0, 0, 0, I::Max, "Maximum Must Be Above the Minimum."},
            {"missing_min", GroupFromMedianRange(kNaN, 5, 8, 6), 0, 0, 0, I::Min, "Minimum Must Be a Finite Number."},
            {"infinite_max", GroupFromMedianRange(2, 5, kInf, 6), 0, 0, 0, I::Max, "Maximum Must Be a Finite Number."},
            {"one_subject", GroupFromMedianRange(2, 5, 8, 1), 0, 0, 0, I::N, "Number of Subjects Must Be at Least 2."},
        },
        SizeOfName);
}

TEST(Conversions, MeanAndSDFromMedianIQR) {
    CheckGroupRows(
        {
            {"symmetric_mean_is_median_n6", GroupFromMedianIQR(4, 5, 6, 6), 5, 2 / kEta6, 1e-14},
            // Skewed: Luo et al.'s weights 0.7 + 0.39/6 on the mid-quartile range.
            {"skewed_n6", GroupFromMedianIQR(4, 5, 10, 6), (0.7 + 0.065) * 7 + (0.3 - 0.065) * 5, 6 / kEta6, 1e-14},
            // A huge sample: eta tends to 2 Phi^-1(0.75), so the SD to IQR / 1.34898.
            {"large_sample_n1000000000000", GroupFromMedianIQR(-1, 0, 1, 1'000'000'000'000), 0,
             2 / (2 * 0.67448975019608171), 1e-10},
            {"smallest_size_n2", GroupFromMedianIQR(4, 5, 6, 2), 5, 2 / (2 * 0.28221614706250819), 1e-12},
            {"median_below_q1", GroupFromMedianIQR(4, 3, 6, 6), 0, 0, 0, I::Median,
             "Median Must Not Be Below the First Quartile."},
            {"q3_below_median", GroupFromMedianIQR(4, 5, 4.5, 6), 0, 0, 0, I::Q3,
             "Third Quartile Must Not Be Below the Median."},
            {"equal_quartiles", GroupFromMedianIQR(5, 5, 5, 6), 0, 0, 0, I::Q3,
             "Third Quartile Must Be Above the First Quartile."},
            {"missing_q1", GroupFromMedianIQR(kNaN, 5, 6, 6), 0, 0, 0, I::Q1,
             "First Quartile Must Be a Finite Number."},
            {"missing_median", GroupFromMedianIQR(4, kNaN, 6, 6), 0, 0, 0, I::Median,
             "Median Must Be a Finite Number."},
            {"missing_q3", GroupFromMedianIQR(4, 5, kNaN, 6), 0, 0, 0, I::Q3,
             "Third Quartile Must Be a Finite Number."},
            {"no_subjects", GroupFromMedianIQR(4, 5, 6, 0), 0, 0, 0, I::N, "Number of Subjects Must Be at Least 2."},
        },
        SizeOfName);
}

TEST(Conversions, MeanAndSDFromMedianIQRAndRange) {
    // Shi et al.'s weight on the range for n = 6, and Luo et al.'s two.
    const double w = 1 / (1 + 0.07 * std::pow(6.0, 0.6));
    const double w1 = 2.2 / (2.2 + std::pow(6.0, 0.75));
    const double w2 = 0.7 - 0.72 / std::pow(6.0, 0.55);
    CheckGroupRows(
        {
            {"symmetric_n6", GroupFromMedianIQRRange(1, 4, 5, 6, 9, 6), 5, w * 8 / kXi6 + (1 - w) * 2 / kEta6, 1e-14},
            {"skewed_n6", GroupFromMedianIQRRange(0, 4, 5, 10, 20, 6), w1 * 10 + w2 * 7 + (1 - w1 - w2) * 5,
             w * 20 / kXi6 + (1 - w) * 6 / kEta6, 1e-14},
            {"equal_quartiles_leave_the_range_n6", GroupFromMedianIQRRange(1, 5, 5, 5, 9, 6), 5, w * 8 / kXi6, 1e-14},
            {"smallest_size_n2", GroupFromMedianIQRRange(1, 4, 5, 6, 9, 2), 5,
             8 / (1 + 0.07 * std::pow(2.0, 0.6)) / (2 * 0.58945579784977853) +
                 (1 - 1 / (1 + 0.07 * std::pow(2.0, 0.6))) * 2 / (2 * 0.28221614706250819),
             1e-12},
            {"q1_below_min", GroupFromMedianIQRRange(1, 0, 5, 6, 9, 6), 0, 0, 0, I::Q1,
             "First Quartile Must Not Be Below the Minimum."},
            {"median_below_q1", GroupFromMedianIQRRange(1, 4, 3, 6, 9, 6), 0, 0, 0, I::Median,
             "Median Must Not Be Below the First Quartile."},
            {"q3_below_median", GroupFromMedianIQRRange(1, 4, 5, 4.9, 9, 6), 0, 0, 0, I::Q3,
             "Third Quartile Must Not Be Below the Median."},
            {"max_below_q3", GroupFromMedianIQRRange(1, 4, 5, 6, 5.5, 6), 0, 0, 0, I::Max,
             "Maximum Must Not Be Below the Third Quartile."},
            {"all_equal", GroupFromMedianIQRRange(5, 5, 5, 5, 5, 6), 0, 0, 0, I::Max,
             "Maximum Must Be Above the Minimum."},
            {"first_fault_wins", GroupFromMedianIQRRange(kNaN, 4, 3, 6, 9, 1), 0, 0, 0, I::Min,
             "Minimum Must Be a Finite Number."},
            {"one_subject", GroupFromMedianIQRRange(1, 4, 5, 6, 9, 1), 0, 0, 0, I::N,
             "Number of Subjects Must Be at Least 2."},
        },
        SizeOfName);
}

// ---------------------------------------------------------------------------
// Study-level statistics

enum class Source { T, F, P, D };

struct StudyRow {
    const char *name;
    Source source;
    double statistic;
    double direction;
    std::int64_t n1, n2;
    double t = 0.0; // expected t ...
    double d = 0.0; // ... and Cohen's d
    double tolerance = 1e-14;
    I item = I::N1;
    const char *message = nullptr; // null: converted
};

StudyConversion Convert(const StudyRow &row) {
    switch (row.source) {
    case Source::T: return StudyFromT(row.statistic, row.n1, row.n2);
    case Source::F: return StudyFromF(row.statistic, row.direction, row.n1, row.n2);
    case Source::P: return StudyFromP(row.statistic, row.direction, row.n1, row.n2);
    case Source::D: return StudyFromD(row.statistic, row.n1, row.n2);
    }
    return {};
}

// sqrt(1/20 + 1/20): d per unit of t for two groups of 20.
const double k20 = std::sqrt(0.1);
// Student's t quantiles from R's qt(): t(0.975; 38), t(0.9995; 38), t(0.975; 2).
constexpr double kT38 = 2.0243941639119698;
constexpr double kT38Small = 3.5656780715802339;
constexpr double kT2 = 4.3026527297494637;

const StudyRow kStudyRows[] = {
    {"t_typical", Source::T, 2, 0, 20, 20, 2, 2 * k20},
    {"t_negative_unequal_sizes", Source::T, -2.5, 0, 10, 15, -2.5, -2.5 * std::sqrt(1.0 / 10 + 1.0 / 15)},
    {"t_smallest_sizes", Source::T, 1, 0, 2, 2, 1, 1},
    {"f_typical", Source::F, 4, 1, 20, 20, 2, 2 * k20},
    {"f_negative_direction", Source::F, 4, -1, 20, 20, -2, -2 * k20},
    {"f_zero_has_no_sign", Source::F, 0, -1, 20, 20, 0, 0},
    {"f_smallest_sizes", Source::F, 9, -1, 2, 2, -3, -3},
    {"p_typical", Source::P, 0.05, 1, 20, 20, kT38, kT38 *k20, 1e-13},
    {"p_negative_direction", Source::P, 0.05, -1, 20, 20, -kT38, -kT38 *k20, 1e-13},
    {"p_small_keeps_its_digits", Source::P, 0.001, 1, 20, 20, kT38Small, kT38Small *k20, 1e-13},
    {"p_one_is_no_difference", Source::P, 1, -1, 20, 20, 0, 0},
    {"p_smallest_sizes", Source::P, 0.05, 1, 2, 2, kT2, kT2, 1e-13},
    {"d_typical", Source::D, 0.5, 0, 20, 20, 0.5 / k20, 0.5},
    {"d_negative_smallest_sizes", Source::D, -0.8, 0, 2, 2, -0.8, -0.8},

    {"t_missing", Source::T, kNaN, 0, 20, 20, 0, 0, 0, I::T, "t Must Be a Finite Number."},
    {"f_negative", Source::F, -4, 1, 20, 20, 0, 0, 0, I::F, "F Must Be Finite and Not Negative."},
    {"f_missing", Source::F, kNaN, 1, 20, 20, 0, 0, 0, I::F, "F Must Be Finite and Not Negative."},
    {"f_without_direction", Source::F, 4, kNaN, 20, 20, 0, 0, 0, I::Direction, "Direction Must Be 1 or -1."},
    {"f_direction_zero", Source::F, 4, 0, 20, 20, 0, 0, 0, I::Direction, "Direction Must Be 1 or -1."},
    {"p_without_direction", Source::P, 0.05, kNaN, 20, 20, 0, 0, 0, I::Direction, "Direction Must Be 1 or -1."},
    {"p_direction_two", Source::P, 0.05, 2, 20, 20, 0, 0, 0, I::Direction, "Direction Must Be 1 or -1."},
    {"p_zero", Source::P, 0, 1, 20, 20, 0, 0, 0, I::P, "p Must Be Above 0 and at Most 1."},
    {"p_above_one", Source::P, 1.5, 1, 20, 20, 0, 0, 0, I::P, "p Must Be Above 0 and at Most 1."},
    {"p_as_percent", Source::P, 5, 1, 20, 20, 0, 0, 0, I::P, "p Must Be Above 0 and at Most 1."},
    {"d_missing", Source::D, kNaN, 0, 20, 20, 0, 0, 0, I::D, "Cohen's d Must Be a Finite Number."},
    {"n1_one", Source::T, 2, 0, 1, 20, 0, 0, 0, I::N1, "Number of Subjects in Control Group Must Be at Least 2."},
    {"n2_zero", Source::D, 0.5, 0, 20, 0, 0, 0, 0, I::N2,
     "Number of Subjects in Experimental Group Must Be at Least 2."},
    {"statistic_checked_before_sizes", Source::P, 0, 1, 1, 1, 0, 0, 0, I::P, "p Must Be Above 0 and at Most 1."},
    {"sizes_sum_overflows", Source::T, 2, 0, kHugeSize, kHugeSize + 1, 0, 0, 0, I::N2,
     "Numbers of Subjects Must Have a Sum and a Product Within the 64-Bit Range."},
    {"sizes_product_overflows", Source::T, 2, 0, std::int64_t{1} << 40, std::int64_t{1} << 30, 0, 0, 0, I::N1,
     "Numbers of Subjects Must Have a Sum and a Product Within the 64-Bit Range."},
    {"d_too_large_for_its_sd", Source::D, 1e300, 0, 20, 20, 0, 0, 0, I::D,
     "Entries Must Be Within a Double's Range After Conversion."},
    {"tiny_p_too_large_a_t", Source::P, 4e-324, 1, 2, 2, 0, 0, 0, I::P,
     "Entries Must Be Within a Double's Range After Conversion."},
};

TEST(Conversions, StudyStatisticsToCohensD) {
    for (const StudyRow &row : kStudyRows) {
        SCOPED_TRACE(row.name);
        const StudyConversion o = Convert(row);
        if (row.message != nullptr) {
            ASSERT_FALSE(o.Converted);
            EXPECT_EQ(o.Item, row.item);
            EXPECT_EQ(o.Message, row.message);
            EXPECT_EQ(o.Sizes.CohenD, 0.0);
            continue;
        }
        ASSERT_TRUE(o.Converted) << o.Message;
        ExpectNear(o.T, row.t, row.tolerance);
        ExpectNear(o.Sizes.CohenD, row.d, row.tolerance);
        EXPECT_FALSE(std::signbit(o.T) && o.T == 0.0) << "no negative zero";
        // The d-family as for group summaries; the mean-based four stay empty.
        const EffectSizes &s = o.Sizes;
        EXPECT_EQ(s.UnbiasedD, s.CohenD * BiasCorrectionFactor(row.n1 + row.n2 - 2));
        EXPECT_EQ(s.UnbiasedDSD, StdDevOfUnbiasedD(s.UnbiasedD, row.n1, row.n2));
        EXPECT_DOUBLE_EQ(s.RBESD, std::fabs(s.CohenD) / std::sqrt(s.CohenD * s.CohenD + 4));
        EXPECT_EQ(s.PooledSD, 0.0);
        EXPECT_EQ(s.MeanDiff, 0.0);
        EXPECT_EQ(s.GlassDelta, 0.0);
        EXPECT_EQ(s.CLES, 0.0);
    }
}

TEST(Conversions, TheFactorFromTToD) {
    EXPECT_DOUBLE_EQ(TToD(20, 20), std::sqrt(0.1));
    EXPECT_DOUBLE_EQ(TToD(2, 1000000), std::sqrt(0.5 + 1e-6));
    EXPECT_DOUBLE_EQ(TToD(1000000, 2), TToD(2, 1000000));
}

// A study reported both ways gives the same d-family: the t of two groups'
// summaries, and the F and two-sided p it implies, lead back to the groups'
// own Cohen's d, unbiased d and its SD.
TEST(Conversions, StudyStatisticsAgreeWithGroupSummaries) {
    const GroupSummary control{24.1, 6.2, 35};
    const GroupSummary experimental{21.8, 5.9, 33};
    const CalcOutcome groups = CalculateEffectSizes(control, experimental);
    ASSERT_EQ(groups.Kind, CalcKind::Complete);
    const double t = groups.Sizes.MeanDiff / (groups.Sizes.PooledSD * std::sqrt(1.0 / 35 + 1.0 / 33));
    const double p = 0.12233553612398365; // R: 2 * pt(-|t|, 66), t = -1.5651274496164467

    for (const StudyConversion &o :
         {StudyFromT(t, 35, 33), StudyFromF(t * t, -1, 35, 33), StudyFromD(groups.Sizes.CohenD, 35, 33)}) {
        ASSERT_TRUE(o.Converted);
        ExpectNear(o.T, t, 1e-14);
        ExpectNear(o.Sizes.CohenD, groups.Sizes.CohenD, 1e-14);
        ExpectNear(o.Sizes.UnbiasedD, groups.Sizes.UnbiasedD, 1e-14);
        ExpectNear(o.Sizes.UnbiasedDSD, groups.Sizes.UnbiasedDSD, 1e-14);
        ExpectNear(o.Sizes.RBESD, groups.Sizes.RBESD, 1e-14);
    }
    const StudyConversion fromP = StudyFromP(p, -1, 35, 33);
    ASSERT_TRUE(fromP.Converted);
    ExpectNear(fromP.T, t, 1e-12);
}

} // namespace

// The t quantile behind a mean's interval: the double nearest the exact
// quantile (mpmath at 50 digits) for whole df up to kExactTQuantileMaxDf,
// odd and even, whatever the platform's C library; Boost.Math's beyond.
TEST(Conversions, StudentQuantileIsTheNearestDouble) {
    struct Case {
        double Df;
        double Tail;
        double Exact;
    };
    for (const Case c :
         {Case{1, 0.025, 12.706204736174705}, Case{2, 0.05, 2.9199855803537256}, Case{7, 0.1, 1.4149239276505083},
          Case{23, 0.025, 2.0686576104190486}, Case{24, 0.025, 2.063898561628026}, Case{120, 0.005, 2.617421145106866},
          Case{200, 0.0005, 3.3398354062756783}})
        EXPECT_EQ(StudentUpperQuantile(c.Df, c.Tail), c.Exact) << "df " << c.Df << " tail " << c.Tail;
    EXPECT_NEAR(StudentUpperQuantile(20000, 0.025), 1.9600826051581353, 1e-14);
    EXPECT_TRUE(std::isnan(StudentUpperQuantile(0.5, 0.025)));
    EXPECT_TRUE(std::isnan(StudentUpperQuantile(10, 0.5)));
    EXPECT_TRUE(std::isnan(StudentUpperQuantile(10, 0.0)));
}
