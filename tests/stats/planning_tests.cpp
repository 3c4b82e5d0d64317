// Planning a study and reading its result: power and sample size of the t
// test of d, numbers needed to treat, the pretest-posttest-control design and
// combined arms. The agreement test (tests/stats/agreement/planning) holds the same functions
// to R on hundreds of random rows; here: the published worked example, the
// edges of every search, the sign conventions and every refusal.

#include "stats/combined_arms.h"
#include "stats/number_needed_to_treat.h"
#include "stats/power.h"
#include "stats/pretest_posttest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace talvern::stats;

constexpr PlanTest kTwoSided{PlanDesign::TwoGroups, 2, 0.05};

// Scales by 10^decimals, rounds, and scales back, so a four-decimal figure can be compared with
// EXPECT_EQ. For example, 0.90318 becomes 9031.8, then 9032, then 0.9032, which is the same double
// as the literal.
double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// d = 0.5, alpha 0.05 two-sided, power 0.90: 86 per group, 172 in all, with
// power 0.9032, critical t(170) = 1.9740 and noncentrality 3.2787.
TEST(Power, TheWorkedExampleHolds) {
    // SizesFor takes the test, d, the power wanted and the size ratio; a ratio of 1.0 gives equal
    // groups, so Df is 86 + 86 - 2 = 170.
    const PlanAnswer sizes = SizesFor(kTwoSided, 0.5, 0.9, 1.0);
    ASSERT_TRUE(sizes.Found) << sizes.Message;
    EXPECT_EQ(sizes.N1, 86);
    EXPECT_EQ(sizes.N2, 86);
    EXPECT_EQ(sizes.Df, 170.0);
    EXPECT_EQ(Rounded(sizes.Power, 4), 0.9032);
    EXPECT_EQ(Rounded(sizes.CriticalT, 4), 1.9740);
    EXPECT_EQ(Rounded(sizes.Ncp, 4), 3.2787);
    // One fewer per group falls short.
    EXPECT_LT(PowerOf(kTwoSided, 0.5, 85, 85).Power, 0.9);
    // Fed the power reached at 86 per group, DetectableD gives back d = 0.5 to 1e-12. This shows
    // it inverts PowerOf at fixed sizes.
    EXPECT_NEAR(DetectableD(kTwoSided, 86, 86, sizes.Power).D, 0.5, 1e-12);
}

// Every question at the edges of d, power and alpha is answered: the sizes
// reach the power, one fewer does not, and the detectable d at those sizes
// gives the power asked and is no larger than d.
TEST(Power, EveryQuestionAtTheEdgesIsAnswered) {
    // A full grid over design, sides, alpha, d, power and ratio. The d values run from 0.01 to 10
    // and the power values up to 0.999, so every search meets both its small and its large
    // extreme.
    for (const PlanDesign design : {PlanDesign::TwoGroups, PlanDesign::Paired}) {
        for (const int sides : {1, 2}) {
            for (const double alpha : {0.001, 0.05, 0.2}) {
                for (const double d : {0.01, 0.2, 1.0, 7.0, 10.0}) {
                    for (const double power : {0.5, 0.8, 0.999}) {
                        for (const double ratio : {1.0, 0.3, 2.5}) {
                            // Paired rows run only at ratio 1, so each paired case is tried once
                            // rather than three times.
                            if (design == PlanDesign::Paired && ratio != 1.0) continue;
                            const PlanTest test{design, sides, alpha};
                            const std::string row = std::to_string(sides) + " sides, alpha " + std::to_string(alpha) +
                                                    ", d " + std::to_string(d) + ", power " + std::to_string(power) +
                                                    ", ratio " + std::to_string(ratio) +
                                                    (design == PlanDesign::Paired ? ", paired" : "");
                            const PlanAnswer a = SizesFor(test, d, power, ratio);
                            ASSERT_TRUE(a.Found) << row << ": " << a.Message;
                            EXPECT_GE(a.Power, power) << row;
                            EXPECT_TRUE(std::isfinite(a.CriticalT) && std::isfinite(a.Ncp)) << row;
                            // The one-fewer check runs only when N1 - 1 still leaves both groups
                            // at 2 or more. Below that, PowerOf refuses the sizes rather than
                            // reporting a lower power. Paired designs check only N1.
                            if (a.N1 > 2 && (design == PlanDesign::Paired || SecondGroupSize(a.N1 - 1, ratio) >= 2)) {
                                EXPECT_LT(PowerOf(test, d, a.N1 - 1, SecondGroupSize(a.N1 - 1, ratio)).Power, power)
                                    << row;
                            }
                            const PlanAnswer detect = DetectableD(test, a.N1, a.N2, power);
                            ASSERT_TRUE(detect.Found) << row << ": " << detect.Message;
                            EXPECT_NEAR(detect.Power, power, 1e-9) << row;
                            // Because the sizes may overshoot the power asked, the detectable d at
                            // those sizes may be smaller than d, but never larger. The factor
                            // allows one part in 1e12 of rounding.
                            EXPECT_LE(detect.D, d * (1.0 + 1e-12)) << row;
                        }
                    }
                }
            }
        }
    }
}

// Two-sided power counts both tails: at d = 0 it is alpha, as one-sided.
// The sign of d does not change an answer.
TEST(Power, BothTailsAndTheSignOfD) {
    for (const int sides : {1, 2}) {
        const PlanTest test{PlanDesign::TwoGroups, sides, 0.05};
        // At d = 0 the rejection rate is alpha for one side and for two sides alike, to within
        // 1e-13.
        EXPECT_NEAR(PowerOf(test, 0.0, 10, 10).Power, 0.05, 1e-13) << sides;
        // Exact equality, with unequal groups of 30 and 20, so a negative d must give bit-for-bit
        // the same power as its positive value.
        EXPECT_EQ(PowerOf(test, -0.4, 30, 20).Power, PowerOf(test, 0.4, 30, 20).Power) << sides;
        EXPECT_EQ(SizesFor(test, -0.4, 0.8, 1.0).N1, SizesFor(test, 0.4, 0.8, 1.0).N1) << sides;
    }
}

// Each Row is computed when the vector is built. The loop then checks only that nothing was found
// and that the message matches character for character.
TEST(Power, RefusalsNameTheirReason) {
    struct Row {
        const char *Name;
        PlanAnswer Answer;
        std::string_view Message;
    };
    const PlanTest paired{PlanDesign::Paired, 2, 0.05};
    // The normal approximation 2(1.96 + 3.09)^2 / d^2 puts d = 1e-4 at power 0.999 near 5e9 per
    // group. That is beyond the 1e9 cap, hence the last refusal.
    const std::vector<Row> rows = {
        {"power at alpha", SizesFor(kTwoSided, 0.5, 0.05, 1.0), "Power Must Be Above Alpha and Below 1."},
        {"power of 1", DetectableD(kTwoSided, 10, 10, 1.0), "Power Must Be Above Alpha and Below 1."},
        {"d of 0 for sizes", SizesFor(kTwoSided, 0.0, 0.8, 1.0),
         "d Must Not Be 0: at d = 0 No Size Gives More Power Than Alpha."},
        {"d not finite", PowerOf(kTwoSided, std::nan(""), 10, 10),
         "d Must Be a Finite Number No Larger Than 1000 in Size."},
        {"first group of 1", PowerOf(kTwoSided, 0.5, 1, 10), "Size of the First Group Must Be at Least 2."},
        {"second group of 1", DetectableD(kTwoSided, 10, 1, 0.8), "Size of the Second Group Must Be at Least 2."},
        {"one pair", PowerOf(paired, 0.5, 1, 0), "Number of Pairs Must Be at Least 2."},
        {"sides of 3", PowerOf({PlanDesign::TwoGroups, 3, 0.05}, 0.5, 10, 10), "Sides Must Be 1 or 2."},
        {"alpha of 0.5", PowerOf({PlanDesign::TwoGroups, 1, 0.5}, 0.5, 10, 10), "Alpha Must Be Above 0 and Below 0.5."},
        {"ratio of 0", SizesFor(kTwoSided, 0.5, 0.8, 0.0),
         "Ratio Must Be Finite and > 0, and Leave Both Groups at Most 1,000,000,000."},
        {"beyond the largest size", SizesFor(kTwoSided, 1e-4, 0.999, 1.0),
         "No Sizes up to 1,000,000,000 Reach This Power."},
    };
    for (const Row &row : rows) {
        EXPECT_FALSE(row.Answer.Found) << row.Name;
        EXPECT_EQ(row.Answer.Message, row.Message) << row.Name;
    }
}

TEST(Power, TheSecondGroupIsTheRatioRoundedUp) {
    // 40 × 1.5 is exactly 60. 10 × 1.1 is slightly over 11 in doubles, yet the answer stays 11. 7
    // × 0.5 = 3.5 rounds up to 4.
    EXPECT_EQ(SecondGroupSize(40, 1.5), 60);
    EXPECT_EQ(SecondGroupSize(10, 1.1), 11); // 11.000000000000002 in doubles
    EXPECT_EQ(SecondGroupSize(7, 0.5), 4);
}

// ---------------------------------------------------------------------------
// Numbers needed to treat

std::string OneDecimal(double x) {
    // The buffer easily holds one-decimal NNT values. OneDecimal is the formatter NntIntervalText
    // applies to each bound.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", x);
    return text;
}

// Positive d is benefit (NNTB), negative harm (NNTH, negative), 0 infinite;
// the interval as Altman says it.
TEST(NumberNeededToTreat, SignsAndIntervals) {
    EXPECT_GT(NntKraemerKupfer(0.5), 0.0);
    EXPECT_EQ(NntKraemerKupfer(-0.5), -NntKraemerKupfer(0.5));
    // In 1 / (2 Phi(d / sqrt 2) - 1), d = 0 makes the denominator 0, so the result is infinite.
    EXPECT_TRUE(std::isinf(NntKraemerKupfer(0.0)));
    EXPECT_LT(NntFurukawa(-0.5, 0.3), 0.0);
    // A second argument of 1.0 gives NaN, while 0.3 with a negative d gives a negative number,
    // that is, harm.
    EXPECT_TRUE(std::isnan(NntFurukawa(0.5, 1.0)));
    struct Row {
        double Lower, Upper;
        const char *Text;
    };
    // 1 / (2 Phi(d / sqrt 2) - 1) at 0.8, 0.2, -0.2 and -0.8 is 2.33, 8.89, -8.89, -2.33.
    for (const Row &row : {Row{0.2, 0.8, "NNTB 2.3 to NNTB 8.9"}, Row{-0.8, -0.2, "NNTH 2.3 to NNTH 8.9"},
                           Row{-0.2, 0.8, "NNTB 2.3 to \u221e to NNTH 8.9"}}) {
        // For the straddling row, the upper bound 0.8 gives 1 / (2 Phi(0.566) - 1) = 1 / 0.428 =
        // 2.33, which is NNTB 2.3. The lower bound -0.2 gives NNTH 8.9, and the text passes
        // through infinity between them.
        const NntInterval interval = NntKraemerKupferInterval(row.Lower, row.Upper);
        EXPECT_EQ(NntIntervalText(interval, OneDecimal), row.Text) << row.Lower << ' ' << row.Upper;
        EXPECT_EQ(interval.ThroughInfinity(), row.Lower < 0.0 && row.Upper > 0.0);
    }
}

// ---------------------------------------------------------------------------
// Pretest-posttest-control

TEST(PretestPosttest, SwappingTheGroupsFlipsTheSignAndKeepsTheVariance) {
    const PrePostGroup control{30, 5, 32, 6, 20};
    const PrePostGroup treated{31, 7, 38, 6, 25};
    // The third argument is the pretest-posttest r, which must lie strictly between -1 and 1.
    // Swapping control and treated must only negate the estimate.
    const PrePostControlOutcome a = PrePostControl(control, treated, 0.6);
    const PrePostControlOutcome b = PrePostControl(treated, control, 0.6);
    ASSERT_TRUE(a.Computed && b.Computed);
    EXPECT_DOUBLE_EQ(a.Dppc2, -b.Dppc2);
    EXPECT_DOUBLE_EQ(a.Variance, b.Variance);
    EXPECT_DOUBLE_EQ(a.SmcrDifference.Yi, -b.SmcrDifference.Yi);
    // Four subjects in all leave the variance undefined, not the estimate.
    const PrePostControlOutcome four = PrePostControl({30, 5, 32, 6, 2}, {31, 7, 38, 6, 2}, 0.6);
    EXPECT_TRUE(four.Computed && std::isfinite(four.Dppc2) && std::isnan(four.Variance));
}

TEST(PretestPosttest, RefusalsNameTheirReason) {
    const PrePostGroup good{30, 5, 32, 6, 20};
    struct Row {
        PrePostGroup Control;
        double R;
        std::string_view Message;
    };
    for (const Row &row : {Row{{NAN, 5, 32, 6, 20}, 0.5, "Pretest and Posttest Means Must Be Finite Numbers."},
                           Row{{30, 0, 32, 6, 20}, 0.5, "Pretest and Posttest SDs Must Be Finite and > 0."},
                           Row{{30, 5, 32, 6, 1}, 0.5, "Each Group Must Have at Least 2 Subjects."},
                           Row{good, 1.0, "Pretest-Posttest r Must Be Above -1 and Below 1."}}) {
        // Only the control group or r is faulty in each row, while the treated group is always
        // valid. So each message traces to one input, and r = 1.0 fails because the bound is open.
        const PrePostControlOutcome o = PrePostControl(row.Control, good, row.R);
        EXPECT_FALSE(o.Computed);
        EXPECT_EQ(o.Message, row.Message);
    }
}

// ---------------------------------------------------------------------------
// Combined arms

TEST(CombinedArms, TheOrderOfTheArmsDoesNotMatter) {
    // Each arm is mean, SD and N, so the pooled N is 20 + 15 + 8 = 43.
    const std::array<GroupSummary, 3> arms{{{10, 2, 20}, {12, 3, 15}, {15, 1.5, 8}}};
    const std::array<GroupSummary, 3> reversed{{arms[2], arms[1], arms[0]}};
    const CombinedArms a = CombineArms(arms);
    const CombinedArms b = CombineArms(reversed);
    ASSERT_TRUE(a.Computed && b.Computed);
    EXPECT_EQ(a.Group.N, 43);
    // Means and SDs are compared to 1e-14 rather than exactly, since reversing the arms changes
    // the order of summation and so the rounding.
    EXPECT_NEAR(a.Group.Mean, b.Group.Mean, 1e-14);
    EXPECT_NEAR(a.Group.SD, b.Group.SD, 1e-14);
    // One arm is itself.
    const CombinedArms one = CombineArms(std::span(arms).first(1));
    EXPECT_EQ(one.Group.Mean, 10.0);
    EXPECT_EQ(one.Group.SD, 2.0);
}

TEST(CombinedArms, RefusalsNameTheirReason) {
    struct Row {
        std::vector<GroupSummary> Arms;
        std::string_view Message;
    };
    // The last two rows both fail the size rule in different ways. A lone arm of 1 subject is
    // under 2 in all, and an arm of 0 fails even though the total is 20.
    for (const Row &row :
         {Row{{}, "At Least One Arm Must Be Given."},
          Row{{{10, 2, 20}, {INFINITY, 2, 20}}, "Each Arm's Mean Must Be a Finite Number."},
          Row{{{10, -1, 20}}, "Each Arm's SD Must Be Finite and >= 0."},
          Row{{{10, 2, 1}}, "Each Arm Must Have at Least 1 Subject, and the Arms at Least 2 in All."},
          Row{{{10, 2, 20}, {10, 2, 0}}, "Each Arm Must Have at Least 1 Subject, and the Arms at Least 2 in All."}}) {
        const CombinedArms c = CombineArms(row.Arms);
        EXPECT_FALSE(c.Computed);
        EXPECT_EQ(c.Message, row.Message);
    }
}

} // namespace
