// The designs beyond two independent groups: paired measures, unequal
// variances, a point-biserial r, two-by-two tables, and their intervals.
// Expected values are metafor's escalc and R's own distributions, computed
// once and written here with the R call that gave them; the agreement test
// (tests/stats/agreement/designs) holds the same functions to R on hundreds of random rows.

#include "stats/bias_correction.h"
#include "stats/design_intervals.h"
#include "stats/design_notes.h"
#include "stats/measures.h"
#include "stats/paired.h"
#include "stats/point_biserial.h"
#include "stats/standardizers.h"
#include "stats/two_by_two.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using namespace talvern::stats;

// Checks the paired, unequal-variance, point-biserial, two-by-two and interval functions against
// fixed expected values. Each design function shown returns an outcome that either has Computed
// set, with its statistics, meta-analytic Yi/Vi pairs and notes, or names the entry at fault in
// Item with a Message. The tests check both branches. EstimatesOf turns an outcome into a
// DesignEstimates array indexed by Measure, and ChooseMeasure picks from that array, so the last
// tests run outcomes through both in turn. kTight is the relative tolerance used unless a test
// passes a looser one for values written to fewer digits.
constexpr double kTight = 1e-13;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance is relative when the expected value is above 1 in size and absolute below it.
// Expected 0.5 allows ±1e-13 and expected 2.3 allows ±2.3e-13, so values near zero are not held to
// a vanishing bound.
void ExpectNear(double actual, double expected, double relative = kTight) {
    EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected)));
}

// ---------------------------------------------------------------------------
// Paired measures

struct PairedRow {
    // Summaries in the order m1, sd1, m2, sd2, n, r, as the fault cases below show; r may be
    // absent.
    PairedSummaries In;
    // Expected d_z, d_rm, d_av, the SMCC and SMCR yi/vi pairs, and J for n - 1 df. Differences run
    // second minus first. In the second row, -1.8 over the difference SD sqrt(1.5² + 2.5² -
    // 2(-0.3)(1.5)(2.5)) = 3.279 gives d_z = -0.549, and -1.8 over the mean SD 2 gives d_av =
    // -0.9.
    double Dz, Drm, Dav, SmccYi, SmccVi, SmcrYi, SmcrVi, J;
};

// escalc("SMCC", m1i = m2, m2i = m1, sd1i = sd2, sd2i = sd1, ni = n, ri = r)
// escalc("SMCR", m1i = m2, m2i = m1, sd1i = sd1, ni = n, ri = r)
// metafor:::.cmicalc(n - 1)
const std::vector<PairedRow> kPairedRows = {
    {{10, 2, 11, 2, 20, 0.5},
     0.5,
     0.5,
     0.5,
     0.4799551764621266,
     0.055758924285319783,
     0.4799551764621266,
     0.055758924285319783,
     0.9599103529242532},
    {{5, 1.5, 3.2, 2.5, 3, -0.3},
     -0.54899485319737673,
     -0.88522760179331517,
     -0.89999999999999991,
     -0.30973717759528957,
     0.34932285319744932,
     -0.67702750025730751,
     0.94306103935077645,
     0.56418958354775628},
    {{100, 15, 112, 12, 40, 0.95},
     2.3094010767585029,
     0.73029674334022177,
     0.88888888888888884,
     2.2646546727038581,
     0.089108259832492737,
     0.78449939094427068,
     0.010192991179899148,
     0.98062423868033832},
};

// SMCC yi is J times d_z, while SMCR yi divides by the first SD. In the third row that is 12/15 =
// 0.8 × 0.9806 = 0.7845.
TEST(Paired, SummariesWithRGiveEveryStatisticAsEscalcAndThePublishedFormulas) {
    for (const PairedRow &row : kPairedRows) {
        // N differs in each row (20, 3, 40), so it identifies a failing row.
        SCOPED_TRACE(row.In.N);
        const PairedOutcome o = PairedFromSummaries(row.In);
        ASSERT_TRUE(o.Computed) << o.Message;
        ExpectNear(o.Dz.D, row.Dz);
        ExpectNear(o.Drm.D, row.Drm);
        ExpectNear(o.Dav.D, row.Dav);
        ExpectNear(o.Correction, row.J);
        ExpectNear(o.Dz.Corrected, row.J * row.Dz);
        ExpectNear(o.Drm.Corrected, row.J * row.Drm);
        ExpectNear(o.Dav.Corrected, row.J * row.Dav);
        ExpectNear(o.Smcc.Yi, row.SmccYi);
        ExpectNear(o.Smcc.Vi, row.SmccVi);
        ExpectNear(o.Smcr.Yi, row.SmcrYi);
        ExpectNear(o.Smcr.Vi, row.SmcrVi);
        // Complete inputs with r and more than two pairs raise no notes.
        EXPECT_TRUE(o.Notes.Empty());
    }
}

// In the first row, t = 0.5·√20 ≈ 2.236 on 19 df.
TEST(Paired, EachStatisticsPivotIsThePairedTScaledToIt) {
    // t = d_z sqrt(n) on n - 1 df; each d is its factor times t.
    for (const PairedRow &row : kPairedRows) {
        const PairedOutcome o = PairedFromSummaries(row.In);
        const double n = static_cast<double>(row.In.N);
        ExpectNear(o.T, row.Dz * std::sqrt(n));
        for (const PairedStatistic *s : {&o.Dz, &o.Drm, &o.Dav}) {
            EXPECT_TRUE(s->HasInterval);
            EXPECT_EQ(s->Pivot.Df, n - 1);
            ExpectNear(s->Pivot.T * s->Pivot.Factor, s->D);
        }
    }
}

TEST(Paired, TheThreeInputsAgreeWhereTheyDescribeTheSameData) {
    // m1 = 10, sd1 = 2, m2 = 11, sd2 = 2, r = 0.5: differences of mean 1, SD 2; t = 1 / (2 / sqrt(20)).
    const PairedOutcome summaries = PairedFromSummaries({10, 2, 11, 2, 20, 0.5});
    // Mean difference, SD of differences, n and optional r. With both SDs 2 and r = 0.5, the
    // difference SD is sqrt(4 + 4 - 4) = 2, so this describes the same data as the summaries.
    const PairedOutcome differences = PairedFromDifferences(1, 2, 20, 0.5);
    // Here t is √20/2 ≈ 2.236, and d_z = t/√20 = 0.5 again.
    const PairedOutcome fromT = PairedFromT(1 / (2 / std::sqrt(20.0)), 20, 0.5);
    for (const PairedOutcome *o : {&differences, &fromT}) {
        ASSERT_TRUE(o->Computed);
        ExpectNear(o->Dz.D, summaries.Dz.D);
        ExpectNear(o->Drm.D, summaries.Drm.D);
        ExpectNear(o->Smcc.Yi, summaries.Smcc.Yi);
        ExpectNear(o->Smcc.Vi, summaries.Smcc.Vi);
        // Neither input carries the separate SDs, so d_av and SMCR, which divide by them, are
        // absent and a note says why.
        EXPECT_FALSE(o->Dav.Present);
        EXPECT_FALSE(o->Smcr.Present);
        EXPECT_TRUE(o->Notes.Has(DesignNote::NoSeparateSDs));
    }
    // Only the differences input carries a raw mean difference; from t it stays empty.
    EXPECT_FALSE(fromT.MeanDiff.has_value());
    EXPECT_EQ(differences.MeanDiff, 1.0);
}

TEST(Paired, WithoutRWhatNeedsItIsLeftOutAndSaid) {
    // Without r the difference SD cannot be formed, so only d_av remains: 1 / ((2 + 4) / 2) = 1/3.
    // With no paired t it has no interval.
    const PairedOutcome s = PairedFromSummaries({10, 2, 11, 4, 20, std::nullopt});
    ASSERT_TRUE(s.Computed);
    EXPECT_FALSE(s.Dz.Present);
    EXPECT_FALSE(s.Drm.Present);
    EXPECT_FALSE(s.Smcc.Present);
    EXPECT_FALSE(s.Smcr.Present);
    EXPECT_TRUE(s.Dav.Present);
    EXPECT_FALSE(s.Dav.HasInterval);
    ExpectNear(s.Dav.D, 1.0 / 3.0);
    EXPECT_TRUE(s.Notes.Has(DesignNote::NoCorrelationSummaries));

    // With differences or t given directly, d_z and SMCC remain, and only d_rm, which needs r, is
    // left out.
    for (const PairedOutcome &o : {PairedFromDifferences(1, 2, 20, std::nullopt), PairedFromT(2, 20, std::nullopt)}) {
        ASSERT_TRUE(o.Computed);
        EXPECT_TRUE(o.Dz.Present);
        EXPECT_TRUE(o.Smcc.Present);
        EXPECT_FALSE(o.Drm.Present);
        EXPECT_TRUE(o.Notes.Has(DesignNote::NoCorrelationDifferences));
    }
}

// Two pairs leave 1 df. J is then NaN, as ExactBiasCorrection(1) shows below, so there are no meta
// estimates and no interval, but d_z itself is still given.
TEST(Paired, TwoPairsHaveNoCorrectionNoMetaEstimateAndNoInterval) {
    const PairedOutcome o = PairedFromSummaries({1, 1, 2, 1, 2, 0.3});
    ASSERT_TRUE(o.Computed);
    EXPECT_TRUE(o.Dz.Present);
    EXPECT_TRUE(std::isnan(o.Correction));
    EXPECT_FALSE(o.Dz.HasInterval);
    EXPECT_FALSE(o.Smcc.Present);
    EXPECT_FALSE(o.Smcr.Present);
    EXPECT_TRUE(o.Notes.Has(DesignNote::OnePairDf));
    // At three pairs the one-df note no longer appears.
    EXPECT_FALSE(PairedFromSummaries({1, 1, 2, 1, 3, 0.3}).Notes.Has(DesignNote::OnePairDf));
}

TEST(Paired, EntriesAtFaultAreNamedInOrder) {
    struct Case {
        PairedOutcome Outcome;
        DesignItem Item;
    };
    // Each case pairs an outcome with the entry it must blame. The last case's means of ±1e308
    // differ by more than the largest double, and the fault falls on M2.
    const std::vector<Case> cases = {
        {PairedFromSummaries({kNaN, 1, 2, 1, 10, 0.5}), DesignItem::M1},
        {PairedFromSummaries({1, 0, 2, 1, 10, 0.5}), DesignItem::SD1},
        {PairedFromSummaries({1, 1, 2, -1, 10, 0.5}), DesignItem::SD2},
        {PairedFromSummaries({1, 1, 2, 1, 1, 0.5}), DesignItem::N},
        {PairedFromSummaries({1, 1, 2, 1, 10, 1.5}), DesignItem::R},
        {PairedFromSummaries({1, 1, 2, 1, 10, kNaN}), DesignItem::R},
        // r = 1 with equal SDs: the differences have no spread.
        {PairedFromSummaries({1, 2, 2, 2, 10, 1.0}), DesignItem::R},
        {PairedFromDifferences(kNaN, 1, 10, std::nullopt), DesignItem::MeanDiff},
        {PairedFromDifferences(1, 0, 10, std::nullopt), DesignItem::SDDiff},
        {PairedFromDifferences(1, 1, 10, -1.01), DesignItem::R},
        {PairedFromT(INFINITY, 10, std::nullopt), DesignItem::TPaired},
        {PairedFromT(1, 1, std::nullopt), DesignItem::N},
        {PairedFromSummaries({-1e308, 1, 1e308, 1, 10, 0}), DesignItem::M2},
    };
    // A failing outcome must carry a message as well as the item.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(cases[i].Outcome.Computed);
        EXPECT_EQ(cases[i].Outcome.Item, cases[i].Item);
        EXPECT_FALSE(cases[i].Outcome.Message.empty());
    }
    // r = 1 is allowed where the SDs differ, and tiny SDs keep their spread.
    EXPECT_TRUE(PairedFromSummaries({1, 2, 2, 3, 10, 1.0}).Computed);
    // Squaring 3e-200 underflows a double to zero, so this case checks that the spread survives.
    // With r = 0 the difference SD is 5e-200, and d_z = 1e-200 / 5e-200 = 0.2.
    const PairedOutcome tiny = PairedFromSummaries({0, 3e-200, 1e-200, 4e-200, 10, 0});
    ASSERT_TRUE(tiny.Computed);
    ExpectNear(tiny.Dz.D, 0.2);
}

// ---------------------------------------------------------------------------
// Independent groups, three standardizers

struct GroupsRow {
    // GroupSummary is {mean, SD, n}. Effects run Experimental minus Control.
    GroupSummary Control, Experimental;
    // Expected Cohen's d, SMD, Bonett's d, SMDH, Glass's delta and SMD1, the meta estimates each
    // as yi then vi.
    double CohenD, SmdYi, SmdVi, BonettD, SmdhYi, SmdhVi, Glass, Smd1Yi, Smd1Vi;
};

TEST(Standardizers, PooledBonettAndGlassAsEscalcGivesThem) {
    // escalc("SMD" / "SMDH" / "SMD1", m1i = m2, sd1i = sd2, n1i = n2, m2i = m1, sd2i = sd1, n2i = n1)
    // clang-format off
    const std::vector<GroupsRow> rows = {
        {{10, 2, 20}, {11, 4, 20},
         0.31622776601683794, 0.30993812291573514, 0.10120077050045662,
         0.31622776601683794, 0.30993812291573508, 0.10276881327709013,
         0.5, 0.4799551764621266, 0.10575892428531979},
        {{50, 10, 3}, {60, 5, 30},
         1.830669645608227, 1.7859582803138832, 0.41499465119729884,
         1.2649110640673518, 1.2340175050977964, 1.0074184553780809,
         1, 0.56418958354775628, 0.41971831436396506},
    };
    // clang-format on
    for (const GroupsRow &row : rows) {
        // In the first row n is equal, so the pooled and averaged variances agree: 1/√10 = 0.316.
        // Glass divides by the control SD, 1/2 = 0.5. In the second row the pooled variance (2·100
        // + 29·25)/31 ≈ 29.84 gives d = 10/5.463 = 1.831, while Bonett's √((100 + 25)/2) = 7.906
        // gives 1.265.
        const StandardizersOutcome o = StandardizersFromGroups(row.Control, row.Experimental);
        ASSERT_TRUE(o.Computed) << o.Message;
        ExpectNear(o.CohenD, row.CohenD);
        ExpectNear(o.Smd.Yi, row.SmdYi);
        ExpectNear(o.Smd.Vi, row.SmdVi);
        ExpectNear(o.BonettD, row.BonettD);
        ExpectNear(o.Smdh.Yi, row.SmdhYi);
        ExpectNear(o.Smdh.Vi, row.SmdhVi);
        ExpectNear(o.GlassDelta, row.Glass);
        ExpectNear(o.Smd1.Yi, row.Smd1Yi);
        ExpectNear(o.Smd1.Vi, row.Smd1Vi);
    }
}

TEST(Standardizers, AControlGroupOfTwoHasNoSmd1AndSaysSo) {
    // escalc gives NA for SMD1 here (no correction on 1 df), and SMDH as usual.
    const StandardizersOutcome o = StandardizersFromGroups({0, 1, 2}, {-1, 3, 5});
    // The control has 1 df, so SMD1, which needs a correction on that df, is absent. Glass is
    // still -1/1 = -1 and SMDH is still given.
    ASSERT_TRUE(o.Computed);
    ExpectNear(o.Smdh.Yi, -0.37599424119465003);
    ExpectNear(o.Smdh.Vi, 0.47007546094711666);
    ExpectNear(o.GlassDelta, -1);
    EXPECT_FALSE(o.Smd1.Present);
    EXPECT_TRUE(o.Notes.Has(DesignNote::OneControlDf));
}

TEST(Standardizers, EntriesAtFault) {
    EXPECT_EQ(StandardizersFromGroups({kNaN, 1, 5}, {1, 1, 5}).Item, DesignItem::M1);
    EXPECT_EQ(StandardizersFromGroups({1, 0, 5}, {1, 1, 5}).Item, DesignItem::SD1);
    // A control group of 1 is a fault, though a group of 2 is accepted above.
    EXPECT_EQ(StandardizersFromGroups({1, 1, 1}, {1, 1, 5}).Item, DesignItem::N1);
    // Equal means are accepted: d = 0 is not a fault.
    EXPECT_EQ(StandardizersFromGroups({1, 1, 5}, {1, 1, 5}).Computed, true);
    EXPECT_EQ(StandardizersFromGroups({1, 1, 5}, {1, INFINITY, 5}).Item, DesignItem::SD2);
    EXPECT_EQ(StandardizersFromGroups({1, 1, 5}, {1, 1, 0}).Item, DesignItem::N2);
}

// ---------------------------------------------------------------------------
// Point-biserial r

TEST(PointBiserial, DThroughTheTWithTheGroupSizes) {
    struct Row {
        double R;
        // Group sizes; the test checks df as N1 + N2 - 2.
        std::int64_t N1, N2;
        double T, D, Yi, Vi; // escalc("SMD", ti = T, n1i = N1, n2i = N2)
    };
    const std::vector<Row> rows = {
        {0.6, 10, 10, 3.1819805153394634, 1.4230249470757705, 1.36275475613273, 0.24642751313405942},
        {-0.25, 30, 12, -1.6329931618554521, -0.55777335102271697, -0.54723823642020708, 0.12023178199286069},
        {0.95, 4, 5, 8.0495261844950701, 5.3997863205586469, 4.796105910731737, 1.7279239948308835},
    };
    // In the first row, df 18 gives t = 0.6·√18/√(1 - 0.36) = 3.182, and d = t·√(1/10 + 1/10) =
    // 1.423.
    for (const Row &row : rows) {
        const PointBiserialOutcome o = DFromPointBiserial(row.R, row.N1, row.N2);
        ASSERT_TRUE(o.Computed) << o.Message;
        ExpectNear(o.T, row.T);
        ExpectNear(o.D, row.D);
        ExpectNear(o.Smd.Yi, row.Yi);
        ExpectNear(o.Smd.Vi, row.Vi);
        EXPECT_EQ(o.Pivot.Df, static_cast<double>(row.N1 + row.N2 - 2));
        ExpectNear(o.Pivot.T * o.Pivot.Factor, o.D);
        EXPECT_TRUE(o.Notes.Empty());
    }
}

TEST(PointBiserial, OnlyATotalAssumesEqualGroupsAndSaysSo) {
    // An odd total: halves of 10.5; escalc("SMD", ti = t, n1i = 10.5, n2i = 10.5).
    const PointBiserialOutcome o = DFromPointBiserialTotal(0.3, 21);
    ASSERT_TRUE(o.Computed);
    // Sizes stay fractional rather than rounded: 21/2 = 10.5 each. With df 19, t = 0.3·√19/√0.91 =
    // 1.371.
    EXPECT_EQ(o.N1, 10.5);
    EXPECT_EQ(o.N2, 10.5);
    ExpectNear(o.T, 1.3708103001950631);
    ExpectNear(o.D, 0.59827066324466804);
    ExpectNear(o.Smd.Yi, 0.57428620349941639);
    ExpectNear(o.Smd.Vi, 0.1983286819888041);
    EXPECT_TRUE(o.Notes.Has(DesignNote::EqualGroupsAssumed));
}

TEST(PointBiserial, EntriesAtFault) {
    // At r = ±1 the t would be infinite, so both ends are rejected, as is NaN.
    EXPECT_EQ(DFromPointBiserial(1.0, 10, 10).Item, DesignItem::RPb);
    EXPECT_EQ(DFromPointBiserial(-1.0, 10, 10).Item, DesignItem::RPb);
    EXPECT_EQ(DFromPointBiserial(kNaN, 10, 10).Item, DesignItem::RPb);
    EXPECT_EQ(DFromPointBiserial(0.2, 1, 10).Item, DesignItem::N1);
    EXPECT_EQ(DFromPointBiserial(0.2, 10, 1).Item, DesignItem::N2);
    // A total of 3 cannot split into two groups of 2; a total of 4 can.
    EXPECT_EQ(DFromPointBiserialTotal(0.2, 3).Item, DesignItem::N);
    EXPECT_TRUE(DFromPointBiserialTotal(0.2, 4).Computed);
}

// ---------------------------------------------------------------------------
// Two-by-two tables and odds ratios

TEST(TwoByTwo, EveryMeasureAsEscalcGivesItZeroCellsIncluded) {
    struct Row {
        std::int64_t Events1, N1, Events2, N2;
        // Whether the half-cell note is expected for this row.
        bool HalfAdded;
        // escalc(measure, ai = Events2, n1i = N2, ci = Events1, n2i = N1): yi, vi for
        // OR, RR, RD, OR2DL, OR2DN
        std::array<double, 10> Expected;
    };
    // Effects run group 2 against group 1. In the first row, odds 15/5 over 10/10 give log 3 =
    // 1.0986 with variance 1/15 + 1/5 + 1/10 + 1/10 = 0.4667, log(0.75/0.5) = 0.405, and RD =
    // 0.25. OR2DL and OR2DN rescale the log odds ratio: 1.0986·√3/π = 0.6057 and 1.0986/1.65 =
    // 0.6658.
    const std::vector<Row> rows = {
        {10,
         20,
         15,
         20,
         false,
         {1.0986122886681098, 0.46666666666666667, 0.40546510810816438, 0.066666666666666666, 0.25,
          0.021874999999999999, 0.60569669960819594, 0.14184965709927289, 0.66582562949582413, 0.17141108050198961}},
        {0,
         12,
         5,
         10,
         true,
         {3.2188758248682006, 2.4436363636363638, 2.5649493574615367, 2.0139860139860137, 0.46153846153846156,
          0.025572061075019657, 1.7746592530244949, 0.74277638626528353, 1.9508338332534549, 0.89757074881041843}},
        // every control subject had the event
        {7,
         7,
         3,
         9,
         true,
         {-3.3270894095084333, 2.5728937728937726, -0.98528360336110665, 0.19404761904761902, -0.58750000000000002,
          0.030074218749999999, -1.8343205291138269, 0.7820659273667917, -2.0164178239445052, 0.94504821777549053}},
        // no events at all
        {0,
         5,
         0,
         5,
         true,
         {0, 4.3636363636363633, 0, 3.6666666666666665, 0, 0.025462962962962962, 0, 1.326386404045149, 0,
          1.6028049085900327}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Events1);
        // With a zero cell, 0.5 is added to every cell for every measure. In the second row,
        // 5.5/11 - 0.5/13 = 0.4615 is the RD, and odds of 5.5/5.5 against 0.5/12.5 give log 25 =
        // 3.219.
        const TwoByTwoOutcome o = FromTwoByTwo(row.Events1, row.N1, row.Events2, row.N2);
        ASSERT_TRUE(o.Computed) << o.Message;
        // Expected lists yi then vi per measure in this order, so measure m reads entries 2m and
        // 2m + 1.
        const std::array<const MetaEstimate *, 5> measures = {&o.LogOddsRatio, &o.LogRiskRatio, &o.RiskDifference,
                                                              &o.Or2dl, &o.Or2dn};
        for (std::size_t m = 0; m < measures.size(); ++m) {
            EXPECT_TRUE(measures[m]->Present);
            ExpectNear(measures[m]->Yi, row.Expected[2 * m]);
            ExpectNear(measures[m]->Vi, row.Expected[2 * m + 1]);
        }
        // The note must appear exactly for the rows where a zero cell forced the adjustment.
        EXPECT_EQ(o.Notes.Has(DesignNote::HalfAddedToCells), row.HalfAdded);
    }
}

TEST(TwoByTwo, AReportedOddsRatioTakesItsSEFromTheInterval) {
    // SE = (log(upper) - log(lower)) / (2 qnorm(1 - (1 - level) / 2))
    const TwoByTwoOutcome o = FromReportedOddsRatio(2, 1, 4, 0.95);
    ASSERT_TRUE(o.Computed);
    ExpectNear(o.LogOddsRatio.Yi, 0.69314718055994529);
    ExpectNear(o.LogOddsRatio.Vi, 0.12507045795466501);
    ExpectNear(o.Or2dl.Yi, 0.38215206942284413);
    ExpectNear(o.Or2dl.Vi, 0.038016860515967699);
    ExpectNear(o.Or2dn.Yi, 0.42008920033936081);
    ExpectNear(o.Or2dn.Vi, 0.045939562150473838);
    // A lone odds ratio carries no group risks, so RR and RD are absent.
    EXPECT_FALSE(o.LogRiskRatio.Present);
    EXPECT_FALSE(o.RiskDifference.Present);
    EXPECT_TRUE(o.Notes.Has(DesignNote::ReportedOddsRatioOnly));
    ExpectNear(FromReportedOddsRatio(1.5, 0.8, 3.1, 0.90).LogOddsRatio.Vi, 0.16954024059818093);
}

TEST(TwoByTwo, EntriesAtFault) {
    EXPECT_EQ(FromTwoByTwo(-1, 10, 3, 10).Item, DesignItem::Events1);
    // Events above the group size, a size of 0, an odds ratio of 0, a lower bound of 0, an upper
    // bound not above the ratio, and a level written as a percent are each blamed on their own
    // entry.
    EXPECT_EQ(FromTwoByTwo(11, 10, 3, 10).Item, DesignItem::Events1);
    EXPECT_EQ(FromTwoByTwo(0, 0, 3, 10).Item, DesignItem::N1);
    EXPECT_EQ(FromTwoByTwo(1, 10, 11, 10).Item, DesignItem::Events2);
    EXPECT_EQ(FromTwoByTwo(1, 10, 0, 0).Item, DesignItem::N2);
    EXPECT_EQ(FromReportedOddsRatio(0, 1, 2, 0.95).Item, DesignItem::OddsRatio);
    EXPECT_EQ(FromReportedOddsRatio(1.5, 0, 2, 0.95).Item, DesignItem::OrCiLower);
    EXPECT_EQ(FromReportedOddsRatio(1.5, 2, 2, 0.95).Item, DesignItem::OrCiUpper);
    EXPECT_EQ(FromReportedOddsRatio(1.5, 1, 2, 95).Item, DesignItem::Level);
}

// ---------------------------------------------------------------------------
// Intervals

TEST(Intervals, NormalAndStudentIntervals) {
    // qnorm(0.995); 2 -+ qt(0.95, 9) * 3 / sqrt(10)
    ExpectNear(NormalCriticalValue(0.99), 2.5758293035488999);
    // The second argument is a variance: 0.5 ± 1.96·√0.04 = 0.5 ± 0.392. The expected bounds have
    // 7 digits, hence the looser tolerance.
    const Interval wald = WaldInterval(0.5, 0.04, 0.95);
    ExpectNear(wald.Lower, 0.1080072, 1e-7);
    ExpectNear(wald.Upper, 0.8919928, 1e-7);
    // Mean 2, SD 3, n 10 at 90%: qt(0.95, 9) = 1.833 times 3/√10 gives a half-width of 1.739.
    const Interval paired = PairedMeanDifferenceCI(2, 3, 10, 0.90);
    ExpectNear(paired.Lower, 0.26095637734863231);
    ExpectNear(paired.Upper, 3.7390436226513675);
    // The level must lie strictly inside (0, 1). Outside it the interval functions return NaN
    // bounds rather than a failure flag.
    for (const double level : {0.0, 1.0, kNaN, -0.5}) {
        EXPECT_TRUE(std::isnan(WaldInterval(0.5, 0.04, level).Lower));
        EXPECT_TRUE(std::isnan(StudentInterval(0.5, 1, 10, level).Upper));
    }
    // A negative variance also gives NaN bounds.
    EXPECT_TRUE(std::isnan(WaldInterval(0.5, -1, 0.95).Lower));
}

TEST(Intervals, MeanDifferenceStudentAndWelch) {
    // t.test(var.equal = TRUE / FALSE) from the summaries 10, 2, 20 and 12, 4, 15.
    const MeanDifferenceIntervals m = MeanDifferenceCIs({10, 2, 20}, {12, 4, 15}, 0.95);
    ExpectNear(m.Student.Lower, -0.09526043325520428);
    ExpectNear(m.Student.Upper, 4.0952604332552038);
    ExpectNear(m.WelchDf, 19.243687374749499);
    ExpectNear(m.Welch.Lower, -0.35360351685570235);
    ExpectNear(m.Welch.Upper, 4.3536035168557028);
    // Equal sizes and SDs: Welch's df is the pooled df and the two agree.
    const MeanDifferenceIntervals same = MeanDifferenceCIs({10, 2, 20}, {12, 2, 20}, 0.95);
    // With equal sizes and SDs, the Welch–Satterthwaite df reduces to 20 + 20 - 2 = 38.
    ExpectNear(same.WelchDf, 38);
    ExpectNear(same.Welch.Lower, same.Student.Lower);
    // With a group of 1, the Welch bounds come out NaN.
    EXPECT_TRUE(std::isnan(MeanDifferenceCIs({10, 2, 1}, {12, 2, 20}, 0.95).Welch.Lower));
}

TEST(Intervals, GlassDeltaByTheNormalApproximation) {
    // 0.5 ± 0.63887 is a normal half-width of 1.96 × 0.326.
    const Interval g = GlassDeltaCI(0.5, 20, 20, 0.95);
    ExpectNear(g.Lower, -0.1388701, 1e-6);
    ExpectNear(g.Upper, 1.1388701, 1e-6);
}

TEST(Intervals, RBesdAndClesFollowDsBoundsWithTheRuleAtZero) {
    struct Case {
        Interval D;
        Interval R, Cles; // |d| / sqrt(d^2 + 4) and pnorm(|d| / sqrt(2))
    };
    // 0.2/√4.04 = 0.0995 and pnorm(0.2/√2) = 0.556. Both use |d|, so a negative interval gives the
    // same bounds with its ends swapped, and an interval crossing 0 starts at 0 and 0.5.
    const std::vector<Case> cases = {
        {{0.2, 1.0}, {0.09950372, 0.44721360}, {0.5562315, 0.7602499}},
        // a negative interval: the bounds swap
        {{-1.0, -0.2}, {0.09950372, 0.44721360}, {0.5562315, 0.7602499}},
        // spanning 0: from 0 (0.5) to the larger bound in size
        {{-0.2, 1.0}, {0, 0.44721360}, {0.5, 0.7602499}},
        {{-1.0, 0.2}, {0, 0.44721360}, {0.5, 0.7602499}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.D.Lower);
        const Interval r = RBesdCI(c.D);
        const Interval cles = ClesCI(c.D);
        ExpectNear(r.Lower, c.R.Lower, 1e-7);
        ExpectNear(r.Upper, c.R.Upper, 1e-7);
        ExpectNear(cles.Lower, c.Cles.Lower, 1e-7);
        ExpectNear(cles.Upper, c.Cles.Upper, 1e-7);
    }
}

TEST(Intervals, RatiosAndScales) {
    // Both ends are exponentiated: exp(0) = 1 and exp(log 2) = 2.
    const Interval ratio = ExpCI({0, std::log(2.0)});
    ExpectNear(ratio.Lower, 1);
    ExpectNear(ratio.Upper, 2);
    // Both ends are multiplied exactly, so EXPECT_EQ can be used.
    const Interval half = ScaleCI({1, 2}, 0.5);
    EXPECT_EQ(half.Lower, 0.5);
    EXPECT_EQ(half.Upper, 1);
}

TEST(DesignNotes, EachNoteHasItsOwnSentence) {
    std::vector<std::string_view> seen;
    // The loop covers the notes numbered from 0 through ReportedOddsRatioOnly. Each must have a
    // non-empty sentence that no other note shares.
    for (int i = 0; i <= static_cast<int>(DesignNote::ReportedOddsRatioOnly); ++i) {
        const std::string_view text = DesignNoteText(static_cast<DesignNote>(i));
        EXPECT_FALSE(text.empty());
        for (const std::string_view other : seen)
            EXPECT_NE(text, other);
        seen.push_back(text);
    }
    // A fresh set is empty, and Add marks only the note given.
    DesignNotes notes;
    EXPECT_TRUE(notes.Empty());
    notes.Add(DesignNote::HalfAddedToCells);
    EXPECT_TRUE(notes.Has(DesignNote::HalfAddedToCells));
    EXPECT_FALSE(notes.Has(DesignNote::OnePairDf));
}

// ---------------------------------------------------------------------------
// Measures

TEST(Measures, NamesReadBackAndTheTableFollowsTheEnum) {
    // MeasureTable is indexed by Measure, so entry i must carry Id i, and its name must map back
    // through MeasureByName.
    for (std::size_t i = 0; i < kMeasureCount; ++i) {
        const MeasureInfo &info = MeasureTable()[i];
        EXPECT_EQ(static_cast<std::size_t>(info.Id), i);
        EXPECT_EQ(MeasureByName(info.Name), info.Id);
        EXPECT_FALSE(info.Holds.empty());
    }
    // The lookup is exact: a lowercase name, a trailing space, the empty name and names outside
    // the table all fail.
    for (const std::string_view unknown : {"smd", "SMD ", "", "ROM", "PETO"})
        EXPECT_FALSE(MeasureByName(unknown).has_value()) << unknown;
}

TEST(Measures, EachDesignOffersItsOwnEstimates) {
    // Lists the Present slots in enum order, since DesignEstimates is indexed by Measure.
    const auto offered = [](const DesignEstimates &e) {
        std::vector<Measure> measures;
        for (std::size_t i = 0; i < e.size(); ++i) {
            if (e[i].Present) measures.push_back(static_cast<Measure>(i));
        }
        return measures;
    };
    using M = Measure;
    EXPECT_EQ(offered(EstimatesOf(PairedFromSummaries({10, 2, 11, 2, 20, 0.5}))), (std::vector{M::SMCC, M::SMCR}));
    EXPECT_EQ(offered(EstimatesOf(PairedFromT(2, 20, std::nullopt))), (std::vector{M::SMCC}));
    EXPECT_EQ(offered(EstimatesOf(StandardizersFromGroups({10, 2, 20}, {11, 4, 20}))),
              (std::vector{M::SMD, M::SMDH, M::SMD1}));
    EXPECT_EQ(offered(EstimatesOf(DFromPointBiserial(0.3, 10, 12))), (std::vector{M::SMD}));
    EXPECT_EQ(offered(EstimatesOf(FromTwoByTwo(3, 10, 5, 10))), (std::vector{M::OR, M::RR, M::RD, M::OR2DL, M::OR2DN}));
    EXPECT_EQ(offered(EstimatesOf(FromReportedOddsRatio(2, 1, 4, 0.95))), (std::vector{M::OR, M::OR2DL, M::OR2DN}));
    // A table with 30 events in 10 fails, and a failed outcome offers nothing.
    EXPECT_TRUE(offered(EstimatesOf(FromTwoByTwo(30, 10, 5, 10))).empty());
    // The estimate offered is the outcome's own.
    const TwoByTwoOutcome table = FromTwoByTwo(3, 10, 5, 10);
    // The RR slot holds the outcome's own log risk ratio variance, not a fresh computation.
    EXPECT_EQ(EstimatesOf(table)[static_cast<std::size_t>(M::RR)].Vi, table.LogRiskRatio.Vi);
}

TEST(Measures, AMixedTableStaysOnTheDScale) {
    using M = Measure;
    const DesignEstimates paired = EstimatesOf(PairedFromSummaries({10, 2, 11, 2, 20, 0.5}));
    const DesignEstimates pairedNoR = EstimatesOf(PairedFromT(2, 20, std::nullopt));
    const DesignEstimates table = EstimatesOf(FromTwoByTwo(3, 10, 5, 10));
    const DesignEstimates biserial = EstimatesOf(DFromPointBiserial(0.3, 10, 12));
    struct Case {
        M Requested;
        const DesignEstimates *Row;
        std::optional<M> Chosen;
    };
    // SMD falls back to the row's d-scale estimate: SMCR for a paired row with r, SMCC without r,
    // and OR2DL for a table. OR2DN on a paired row also gives SMCR, and SMDH on a biserial row
    // gives SMD. OR on a paired row and RD on a biserial row have no counterpart.
    const std::vector<Case> cases = {
        {M::SMD, &paired, M::SMCR},     {M::SMD, &pairedNoR, M::SMCC},    {M::SMD, &table, M::OR2DL},
        {M::SMD, &biserial, M::SMD},    {M::SMCC, &paired, M::SMCC},      {M::OR2DN, &table, M::OR2DN},
        {M::OR2DN, &paired, M::SMCR},   {M::SMDH, &biserial, M::SMD},     {M::OR, &table, M::OR},
        {M::OR, &paired, std::nullopt}, {M::RD, &biserial, std::nullopt}, {M::RR, &table, M::RR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(MeasureTable()[static_cast<std::size_t>(c.Requested)].Name);
        EXPECT_EQ(ChooseMeasure(c.Requested, *c.Row), c.Chosen);
    }
    // An empty row offers nothing to choose.
    EXPECT_EQ(ChooseMeasure(M::SMD, DesignEstimates{}), std::nullopt);
}

TEST(ExactCorrectionFactor, MatchesMetaforsAndIsUndefinedBelowTwoDf) {
    // 19 df is J for the 20-pair row and 2 df is J for the 3-pair row. Below 2 df, and for NaN,
    // the factor is NaN, which is why two pairs get no correction above.
    ExpectNear(ExactBiasCorrection(19), 0.9599103529242532);
    ExpectNear(ExactBiasCorrection(2), 0.56418958354775628);
    EXPECT_TRUE(std::isnan(ExactBiasCorrection(1)));
    EXPECT_TRUE(std::isnan(ExactBiasCorrection(kNaN)));
}

} // namespace
