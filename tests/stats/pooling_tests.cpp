// Pooling's behaviour beyond its numbers (which tests/pooling/ holds to R's
// metafor): what it says about unusual data, what it leaves out, and the
// equations its estimates must solve.

#include "stats/pooling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace talvern::stats;

// Non-finite entries that pooling has to exclude from its studies, and must never write into a
// result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Checks membership only, not order; the table test pairs this with a size check to get the exact
// set of notes.
bool Has(const PoolResult &r, PoolNote note) {
    return std::find(r.Notes.begin(), r.Notes.end(), note) != r.Notes.end();
}

// Every number of a result is finite, or the field is empty.
void ExpectNoNanOrInf(const PoolResult &r, const std::string &name) {
    // Estimate and Se are plain doubles with no empty state, so they must be finite even in an
    // invalid result, as in the non-converged and nothing-left cases.
    EXPECT_TRUE(std::isfinite(r.Estimate) && std::isfinite(r.Se)) << name;
    // An unset optional passes. Only a value the result chose to set has to be finite, so a result
    // can leave out statistics it cannot form.
    for (const std::optional<double> &v :
         {r.Statistic, r.Pval, r.CiLower, r.CiUpper, r.PiLower, r.PiUpper, r.Df, r.Tau2, r.Tau2CiLower, r.Tau2CiUpper,
          r.Tau, r.I2, r.I2CiLower, r.I2CiUpper, r.H2, r.Q, r.QDf, r.QPval}) {
        EXPECT_TRUE(!v || std::isfinite(*v)) << name;
    }
    // Each per-study weight percentage must be finite as well, because the vector has no empty
    // state to fall back on.
    for (const double w : r.WeightPercent)
        EXPECT_TRUE(std::isfinite(w)) << name;
}

// Table-driven: each case lists exactly the notes its data should raise, and an empty list asserts
// that nothing is reported.
TEST(Pool, SaysWhatIsUnusualAndWritesNoNanOrInf) {
    // Yi are the study estimates and Vi their sampling variances. Notes is the full expected set,
    // not a subset.
    struct Case {
        const char *Name;
        std::vector<double> Yi, Vi;
        PoolModel Model;
        PoolTest Test;
        std::vector<PoolNote> Notes;
    };
    // The variance-ratio case spans 1e-8 to 0.1, a factor of 10^7. The identical-estimate cases
    // have no spread: under FE with Knha they also get the note for using Knha with a fixed
    // effect, while under REML tau2 is zero instead.
    const std::vector<Case> cases = {
        {"one study", {0.5}, {0.04}, PoolModel::REML, PoolTest::Knha, {PoolNote::SingleStudy}},
        {"two studies under knha", {0.2, 0.9}, {0.01, 0.02}, PoolModel::DL, PoolTest::Knha, {PoolNote::TwoStudiesT}},
        {"two studies under adhoc", {0.2, 0.9}, {0.01, 0.02}, PoolModel::PM, PoolTest::Adhoc, {PoolNote::TwoStudiesT}},
        {"homogeneous",
         {0.30, 0.31, 0.29, 0.30},
         {0.05, 0.04, 0.06, 0.05},
         PoolModel::REML,
         PoolTest::Z,
         {PoolNote::TauSquaredZero}},
        {"homogeneous under DL",
         {0.30, 0.31, 0.29},
         {0.05, 0.04, 0.06},
         PoolModel::DL,
         PoolTest::Z,
         {PoolNote::TauSquaredZero}},
        {"variances 10^7 apart",
         {0.1, 0.4, 0.3},
         {1e-8, 0.1, 0.05},
         PoolModel::FE,
         PoolTest::Z,
         {PoolNote::VarianceRatio}},
        {"identical estimates under knha",
         {0.4, 0.4, 0.4},
         {0.01, 0.02, 0.03},
         PoolModel::FE,
         PoolTest::Knha,
         {PoolNote::NoSpread, PoolNote::KnhaWithFixedEffect}},
        {"identical estimates, random effects, knha",
         {0.4, 0.4, 0.4},
         {0.01, 0.02, 0.03},
         PoolModel::REML,
         PoolTest::Knha,
         {PoolNote::NoSpread, PoolNote::TauSquaredZero}},
        {"nothing unusual", {0.1, 0.5, 0.9, 0.3}, {0.01, 0.02, 0.015, 0.03}, PoolModel::REML, PoolTest::Z, {}},
    };
    for (const Case &c : cases) {
        // The options are model, test, confidence level 0.95 and a default-constructed control.
        const PoolResult r = Pool(c.Yi, c.Vi, {c.Model, c.Test, 0.95, {}});
        EXPECT_TRUE(r.Valid) << c.Name;
        for (const PoolNote note : c.Notes)
            EXPECT_TRUE(Has(r, note)) << c.Name << ": note " << PoolNoteText(note);
        // Every expected note being present plus an equal count means no extra note slipped in.
        EXPECT_EQ(r.Notes.size(), c.Notes.size()) << c.Name;
        ExpectNoNanOrInf(r, c.Name);
    }
}

// A cap of one iteration stops REML, ML and EB before convergence. Pooling, Egger and
// trim-and-fill must then each report failure rather than use the unfinished tau2.
TEST(Pool, AnEstimatorThatDoesNotConvergeGivesNoResultAndSaysSo) {
    const std::vector<double> yi = {0.1, 0.5, 0.9, 0.3, -0.2};
    const std::vector<double> vi = {0.01, 0.02, 0.015, 0.03, 0.05};
    for (const PoolModel model : {PoolModel::REML, PoolModel::ML, PoolModel::EB}) {
        PoolOptions options{model, PoolTest::Z, 0.95, {}};
        // Only the iteration limit changes; the rest of Control keeps its defaults, so the final
        // check shows these same data converge under them.
        options.Control.MaxIterations = 1;
        const PoolResult r = Pool(yi, vi, options);
        EXPECT_FALSE(r.Valid) << ModelName(model);
        EXPECT_TRUE(Has(r, PoolNote::NotConverged)) << ModelName(model);
        // An unconverged fit sets none of the inferential fields: statistic, interval, tau2 and Q
        // all stay empty.
        EXPECT_FALSE(r.Statistic || r.CiLower || r.Tau2 || r.Q) << ModelName(model);
        ExpectNoNanOrInf(r, std::string(ModelName(model)));
        EXPECT_TRUE(Egger(yi, vi, options).NotConverged) << ModelName(model);
        EXPECT_FALSE(TrimFill(yi, vi, options).Valid) << ModelName(model);
        // The default control converges on the same data.
        EXPECT_TRUE(Pool(yi, vi, {model, PoolTest::Z, 0.95, {}}).Valid) << ModelName(model);
    }
}

// With one study the pooled estimate is the study itself and Se = sqrt(0.04) = 0.2. There is no
// spread to measure, so every heterogeneity field stays empty even under REML.
TEST(Pool, OneStudyIsItsOwnEstimateWithoutHeterogeneity) {
    const PoolResult r = Pool({0.5}, {0.04}, {PoolModel::REML, PoolTest::Knha, 0.95});
    EXPECT_EQ(r.Estimate, 0.5);
    EXPECT_EQ(r.Se, 0.2);
    EXPECT_EQ(r.Test, PoolTest::Z); // no t with 0 degrees of freedom
    EXPECT_FALSE(r.Q || r.I2 || r.H2 || r.Tau2 || r.Tau2CiLower);
}

TEST(Pool, LeavesOutUnusableStudiesAndSaysWhy) {
    const std::vector<double> yi = {0.1, kNaN, 0.3, 0.4, 0.5, 0.6, kInf, 0.8};
    const std::vector<double> vi = {0.01, 0.02, 0.0, -0.01, kNaN, kInf, 0.02, 0.03};
    const PoolResult r = Pool(yi, vi, {});
    // Expected exclusions in index order. A NaN or infinite yi is MissingEstimate (1, 6), vi of 0
    // or below is NonPositiveVariance (2, 3), and a NaN or infinite vi is MissingVariance (4, 5).
    const std::vector<std::pair<std::size_t, Exclusion>> expected = {
        {1, Exclusion::MissingEstimate}, {2, Exclusion::NonPositiveVariance}, {3, Exclusion::NonPositiveVariance},
        {4, Exclusion::MissingVariance}, {5, Exclusion::MissingVariance},     {6, Exclusion::MissingEstimate}};
    ASSERT_EQ(r.Excluded.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.Excluded[i].Index, expected[i].first);
        EXPECT_EQ(r.Excluded[i].Why, expected[i].second);
    }
    EXPECT_EQ(r.Included, (std::vector<std::size_t>{0, 7}));
    // K counts the studies actually pooled: 8 given, 2 kept.
    EXPECT_EQ(r.K, 2U);
    // Nothing left: no result, and still no NaN.
    const PoolResult none = Pool({kNaN}, {0.1}, {});
    // The only study is excluded, so the result is invalid, yet its doubles must still be finite.
    EXPECT_FALSE(none.Valid);
    ExpectNoNanOrInf(none, "nothing left");
}

// The generalised Q at tau2: sum of (yi - mean)^2 / (vi + tau2), the mean weighted alike.
double GeneralisedQ(const std::vector<double> &yi, const std::vector<double> &vi, double tau2) {
    // First pass: sum the weights 1 / (vi + tau2) and the weighted yi, so that swy / sw is the
    // weighted mean.
    double sw = 0.0, swy = 0.0;
    for (std::size_t i = 0; i < yi.size(); ++i) {
        sw += 1.0 / (vi[i] + tau2);
        swy += yi[i] / (vi[i] + tau2);
    }
    double q = 0.0;
    // Second pass: each squared deviation from that mean, weighted by the same 1 / (vi + tau2). At
    // tau2 = 0 this is Cochran's Q.
    for (std::size_t i = 0; i < yi.size(); ++i)
        q += (yi[i] - swy / sw) * (yi[i] - swy / sw) / (vi[i] + tau2);
    return q;
}

// Checks each estimator's tau2 against its defining equation rather than against fixed numbers.
// PM's tau2 must make the generalised Q equal k - 1, and REML's must zero its score.
TEST(Pool, EstimatesSolveTheirEquations) {
    struct Case {
        const char *Name;
        std::vector<double> Yi, Vi;
    };
    const std::vector<Case> cases = {
        {"moderate", {0.1, 0.5, 0.9, 0.3, -0.2}, {0.01, 0.02, 0.015, 0.03, 0.05}},
        // tau2 in the hundreds of thousands: PM's bracket must grow far past any fixed bound
        {"enormous heterogeneity", {-1000, 0, 1000, 500, -300}, {0.1, 0.2, 0.1, 0.3, 0.2}},
        {"one study dominating", {0.2, 0.8, 1.1, 0.5}, {1e-5, 0.1, 0.2, 0.15}},
    };
    for (const Case &c : cases) {
        // k - 1, the value PM's generalised Q must reach; for the five-study cases this is 4.
        const double df = static_cast<double>(c.Yi.size() - 1);
        const PoolResult pm = Pool(c.Yi, c.Vi, {PoolModel::PM, PoolTest::Z, 0.95});
        // The equations are checked only at a positive tau2; a zero estimate stops the case here.
        ASSERT_TRUE(pm.Valid && pm.Tau2 && *pm.Tau2 > 0.0) << c.Name;
        // The tolerance is relative, 1e-9 times df.
        EXPECT_NEAR(GeneralisedQ(c.Yi, c.Vi, *pm.Tau2), df, 1e-9 * df) << c.Name << ": PM";
        // REML's score is 0: sum w^2 (y - mean)^2 = sum w - sum w^2 / sum w.
        const PoolResult reml = Pool(c.Yi, c.Vi, {PoolModel::REML, PoolTest::Z, 0.95});
        ASSERT_TRUE(reml.Valid && reml.Tau2 && *reml.Tau2 > 0.0) << c.Name;
        // Accumulate sum w, sum w^2 and the w^2-weighted squared residuals about REML's own
        // estimate, with w = 1 / (vi + tau2).
        double sw = 0.0, sw2 = 0.0, ypp = 0.0;
        for (std::size_t i = 0; i < c.Yi.size(); ++i) {
            const double w = 1.0 / (c.Vi[i] + *reml.Tau2);
            sw += w;
            sw2 += w * w;
            ypp += w * w * (c.Yi[i] - reml.Estimate) * (c.Yi[i] - reml.Estimate);
        }
        // The tolerance is relative to the right-hand side, so the check stays meaningful when
        // tau2 is in the hundreds of thousands and every weight is tiny.
        EXPECT_NEAR(ypp, sw - sw2 / sw, 1e-9 * (sw - sw2 / sw)) << c.Name << ": REML";
        // The weights are 1 / (vi + tau2), in percent.
        double total = 0.0;
        for (std::size_t i = 0; i < c.Yi.size(); ++i) {
            total += reml.WeightPercent[i];
            // sw is REML's total weight from the loop above, so each expected percent is 100 w_i /
            // sum w.
            EXPECT_NEAR(reml.WeightPercent[i], 100.0 / (c.Vi[i] + *reml.Tau2) / sw, 1e-9) << c.Name;
        }
        EXPECT_NEAR(total, 100.0, 1e-9) << c.Name;
    }
}

// Each label is pooled on its own, and QBetween compares the estimates of the valid groups only.
TEST(PoolSubgroups, EachOnItsOwnAndTheirDifferencesTested) {
    const std::vector<double> yi = {0.1, 0.9, 0.2, 1.1, 0.15, 0.95, 0.4};
    // Study 6, the only one labelled c, has a NaN variance, so group c has nothing left to pool.
    const std::vector<double> vi = {0.01, 0.02, 0.015, 0.03, 0.02, 0.01, kNaN};
    const std::vector<std::string> groups = {"b", "a", "b", "a", "b", "a", "c"};
    const PoolOptions options{PoolModel::REML, PoolTest::Z, 0.95};
    const SubgroupAnalysis s = PoolSubgroups(yi, vi, groups, options);
    ASSERT_EQ(s.Groups.size(), 3U);
    EXPECT_EQ(s.Groups[0].Label, "b"); // in the order of first appearance
    EXPECT_EQ(s.Groups[1].Label, "a");
    EXPECT_FALSE(s.Groups[2].Result.Valid); // c's only study has no vi
    // Pooling b's three studies directly must give exactly the estimate of b's subgroup result.
    const PoolResult b = Pool({0.1, 0.2, 0.15}, {0.01, 0.015, 0.02}, options);
    EXPECT_EQ(s.Groups[0].Result.Estimate, b.Estimate);
    // Q between: the fixed-effect Q of the two valid groups' estimates.
    const PoolResult &ga = s.Groups[1].Result;
    const PoolResult &gb = s.Groups[0].Result;
    // Each group is weighted by its inverse squared standard error, making the mean the
    // fixed-effect mean of the two group estimates.
    const double wa = 1.0 / (ga.Se * ga.Se), wb = 1.0 / (gb.Se * gb.Se);
    const double mean = (wa * ga.Estimate + wb * gb.Estimate) / (wa + wb);
    const double q =
        wa * (ga.Estimate - mean) * (ga.Estimate - mean) + wb * (gb.Estimate - mean) * (gb.Estimate - mean);
    ASSERT_TRUE(s.QBetween && s.QBetweenDf);
    EXPECT_NEAR(*s.QBetween, q, 1e-12 * q);
    // Only a and b count: two valid groups give 1 degree of freedom, and the invalid c adds none.
    EXPECT_EQ(*s.QBetweenDf, 1.0);
}

// Negating every yi must flip the filled side and the sign of the filled estimate while leaving
// the count filled in unchanged, under both L0 and R0.
TEST(TrimFill, MirrorImagesGiveMirrorResults) {
    // Small studies with large effects on the right: studies are missing on the left.
    const std::vector<double> yi = {0.1, 0.15, 0.2, 0.35, 0.5, 0.7, 0.9, 1.2};
    const std::vector<double> vi = {0.005, 0.008, 0.01, 0.03, 0.05, 0.08, 0.1, 0.15};
    std::vector<double> mirrored(yi.size());
    std::transform(yi.begin(), yi.end(), mirrored.begin(), [](double y) { return -y; });
    for (const TrimFillEstimator e : {TrimFillEstimator::L0, TrimFillEstimator::R0}) {
        const TrimFillResult left = TrimFill(yi, vi, {PoolModel::FE, PoolTest::Z, 0.95}, e);
        const TrimFillResult right = TrimFill(mirrored, vi, {PoolModel::FE, PoolTest::Z, 0.95}, e);
        ASSERT_TRUE(left.Valid && right.Valid);
        EXPECT_EQ(left.FilledSide, Side::Left);
        EXPECT_EQ(right.FilledSide, Side::Right);
        // K0 is the number of studies filled in; these skewed data must need at least one.
        EXPECT_GT(left.K0, 0U);
        EXPECT_EQ(left.K0, right.K0);
        EXPECT_NEAR(left.Filled.Estimate, -right.Filled.Estimate, 1e-12);
        // The filled pool holds the eight original studies plus the K0 filled ones.
        EXPECT_EQ(left.Filled.K, yi.size() + left.K0);
        // Filling lowers an estimate pulled up by the missing side.
        EXPECT_LT(left.Filled.Estimate, Pool(yi, vi, {PoolModel::FE, PoolTest::Z, 0.95}).Estimate);
    }
    EXPECT_FALSE(TrimFill({0.1, 0.2}, {0.01, 0.02}, {}).Valid); // needs three studies
}

// Fewer than three studies is invalid. With effects built to rise with the standard error, the
// asymmetry statistic must be positive and strongly significant.
TEST(Egger, NeedsThreeStudiesAndFindsAsymmetry) {
    EXPECT_FALSE(Egger({0.1, 0.2}, {0.01, 0.02}, {}).Valid);
    const std::vector<double> vi = {0.005, 0.008, 0.01, 0.03, 0.05, 0.08, 0.1, 0.15};
    std::vector<double> yi;
    double sign = 1.0;
    for (const double v : vi) {
        // The alternating ±0.01 keeps the points from lying exactly on a line.
        yi.push_back(0.1 + 3.0 * std::sqrt(v) + 0.01 * sign); // effect growing with the standard error
        sign = -sign;
    }
    const EggerResult e = Egger(yi, vi, {PoolModel::FE, PoolTest::Z, 0.95});
    ASSERT_TRUE(e.Valid);
    EXPECT_GT(e.Statistic, 0.0);
    EXPECT_LT(e.Pval, 1e-3);
    // A DL fit with Knha reports degrees of freedom, which must be set for this check.
    const EggerResult t = Egger(yi, vi, {PoolModel::DL, PoolTest::Knha, 0.95});
    ASSERT_TRUE(t.Valid && t.Df);
    EXPECT_EQ(*t.Df, 6.0); // k - 2
}

// Every model and test name must read back as the same enum value.
TEST(PoolNames, ReadAndWrittenAlike) {
    for (const PoolModel m : {PoolModel::FE, PoolModel::DL, PoolModel::REML, PoolModel::PM, PoolModel::ML,
                              PoolModel::HE, PoolModel::SJ, PoolModel::EB})
        EXPECT_EQ(ParseModel(ModelName(m)), m);
    // "EE" is also accepted and reads as FE.
    EXPECT_EQ(ParseModel("EE"), PoolModel::FE);
    // Parsing is case-sensitive: a lowercase name gives nullopt.
    EXPECT_EQ(ParseModel("reml"), std::nullopt);
    for (const PoolTest t : {PoolTest::Z, PoolTest::Knha, PoolTest::Adhoc})
        EXPECT_EQ(ParseTest(TestName(t)), t);
    // An unknown test name gives nullopt.
    EXPECT_EQ(ParseTest("t"), std::nullopt);
}

} // namespace
