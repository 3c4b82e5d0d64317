#pragma once

// Pooling of studies' effect sizes: a meta-analysis of (yi, vi) pairs under a
// fixed-effect (inverse-variance) or a random-effects model, its
// heterogeneity, subgroups, Egger's regression test, trim-and-fill and
// leave-one-out. Conventions (names of the estimators and tests, the
// definitions of I2 and H2 per estimator, the rules at the ends of the
// Q-profile interval, trim-and-fill's side) follow R's metafor, so that the
// numbers can be checked against it; docs/meta-analysis.md gives each
// method's reference.
//
//   PoolOptions options;
//   options.Model = PoolModel::REML;
//   const PoolResult r = Pool({0.1, 0.3, 0.5, 0.2}, {0.01, 0.02, 0.015, 0.03}, options);
//   // r.Estimate, r.CiLower, r.Tau2, r.I2, ... ; r.Notes says what was unusual

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::stats {

// How tau2, the between-study variance, is estimated; FE assumes it is 0.
enum class PoolModel {
    FE,   // fixed effect (inverse variance); also read as "EE"
    DL,   // DerSimonian-Laird
    REML, // restricted maximum likelihood (Fisher scoring)
    PM,   // Paule-Mandel: the root of the generalised Q
    ML,   // maximum likelihood (Fisher scoring)
    HE,   // Hedges (unweighted method of moments)
    SJ,   // Sidik-Jonkman
    EB,   // empirical Bayes (Morris)
};

// The test and interval of the pooled estimate.
enum class PoolTest {
    Z,     // normal
    Knha,  // Hartung-Knapp-Sidik-Jonkman: t with k - 1 degrees of freedom
    Adhoc, // Knha with its scale factor floored at 1
};

// The names used on the command line and in the output: "FE", "REML", "z", "knha", ...
[[nodiscard]] std::string_view ModelName(PoolModel model) noexcept;
[[nodiscard]] std::string_view TestName(PoolTest test) noexcept;
// Reads a model ("EE" gives FE) or a test name, case-sensitively as metafor.
[[nodiscard]] std::optional<PoolModel> ParseModel(std::string_view name) noexcept;
[[nodiscard]] std::optional<PoolTest> ParseTest(std::string_view name) noexcept;

enum class TrimFillEstimator { L0, R0 };
enum class Side { Left, Right };
[[nodiscard]] std::string_view SideName(Side side) noexcept; // "left", "right"

// The knobs of the iterative estimators (ML, REML, EB), with their defaults.
struct PoolControl {
    // Scoring stops when tau2 changes by at most this (relative where tau2 > 1).
    double Threshold = 1e-13;
    // Steps before the estimator is said not to converge.
    int MaxIterations = 1000;
};

struct PoolOptions {
    PoolModel Model = PoolModel::REML;
    PoolTest Test = PoolTest::Z;
    double Level = 0.95; // strictly between 0 and 1
    PoolControl Control;
};

// What a result's reader must be told; each is said once per result.
enum class PoolNote {
    SingleStudy,        // k = 1: the estimate is the study's own; no heterogeneity
    TwoStudiesT,        // k = 2 under knha or adhoc: a t with 1 degree of freedom
    TauSquaredZero,     // tau2 estimated at 0: the random-effects model equals the fixed-effect one
    VarianceRatio,      // the largest variance is 1e7 times the smallest or more
    NotConverged,       // the estimator of tau2 did not converge: no result
    NoSpread,           // every study has the same estimate: no standard error under knha
    KnhaWithFixedEffect // knha or adhoc asked for with a fixed-effect model
};

// The text of a note, as written to standard error and in the page.
[[nodiscard]] std::string_view PoolNoteText(PoolNote note) noexcept;

// Why a study was left out of a pooling.
enum class Exclusion { MissingEstimate, MissingVariance, NonPositiveVariance };
[[nodiscard]] std::string_view ExclusionText(Exclusion why) noexcept;

struct ExcludedStudy {
    std::size_t Index = 0; // position in the input
    Exclusion Why = Exclusion::MissingEstimate;
};

// A pooled result. Fields that do not apply are empty (std::nullopt): the
// prediction interval, tau2 and its interval under FE; Q, I2 and H2 at k = 1;
// p and the interval where a t has no degrees of freedom. No field is ever NaN
// or infinite.
struct PoolResult {
    PoolModel Model = PoolModel::REML;
    PoolTest Test = PoolTest::Z; // the test used (z at k = 1)
    std::size_t K = 0;
    bool Valid = false; // false when no study was left or the estimator failed
    double Estimate = 0.0;
    double Se = 0.0;
    std::optional<double> Statistic, Pval, CiLower, CiUpper, PiLower, PiUpper;
    std::optional<double> Df; // of the t under knha or adhoc
    std::optional<double> Tau2, Tau2CiLower, Tau2CiUpper, Tau, I2, I2CiLower, I2CiUpper, H2;
    std::optional<double> Q, QDf, QPval;
    std::vector<double> WeightPercent; // per included study, in input order
    std::vector<PoolNote> Notes;
    std::vector<ExcludedStudy> Excluded;
    std::vector<std::size_t> Included; // input positions of the studies pooled
};

// Pools the studies whose yi and vi are usable (NaN stands for a missing
// value); the others are listed in Excluded.
//
//   Pool({0.5}, {0.04}, {}).Notes == {PoolNote::SingleStudy}
[[nodiscard]] PoolResult Pool(const std::vector<double> &yi, const std::vector<double> &vi, const PoolOptions &options);

// Egger's regression test: the meta-regression of yi on a predictor (by
// default each study's standard error) under the same model and test; the
// statistic and p of the predictor's coefficient. Needs k >= 3.
struct EggerResult {
    bool Valid = false;
    double Statistic = 0.0;
    double Pval = 0.0;
    std::optional<double> Df; // under knha or adhoc: k - 2
    bool NotConverged = false;
};
[[nodiscard]] EggerResult Egger(const std::vector<double> &yi, const std::vector<double> &vi,
                                const PoolOptions &options);
// The same with a predictor of one's own, e.g. sqrt(1/n1 + 1/n2) for
// standardised mean differences.
[[nodiscard]] EggerResult EggerWith(const std::vector<double> &yi, const std::vector<double> &vi,
                                    const std::vector<double> &predictor, const PoolOptions &options);

// Trim-and-fill: k0 studies imputed on the side where the funnel lacks them
// (the side the slope of yi on sqrt(vi) points away from, unless given), and
// the pooling with them. The filled pooling uses the z test, as the method's
// usual implementation does; with k0 = 0 the pooling is the original one.
// Needs k >= 3 (the side's regression has two coefficients).
struct TrimFillResult {
    bool Valid = false;
    std::size_t K0 = 0;
    Side FilledSide = Side::Left;
    PoolResult Filled;
    std::vector<double> FilledYi, FilledVi; // the imputed studies
};
[[nodiscard]] TrimFillResult TrimFill(const std::vector<double> &yi, const std::vector<double> &vi,
                                      const PoolOptions &options, TrimFillEstimator estimator = TrimFillEstimator::L0,
                                      std::optional<Side> side = std::nullopt);

// The pooling without each study in turn (one result per study given, in order).
[[nodiscard]] std::vector<PoolResult> LeaveOneOut(const std::vector<double> &yi, const std::vector<double> &vi,
                                                  const PoolOptions &options);

// Subgroups: each pooled on its own (its own tau2), and the test for subgroup
// differences, the Q of a fixed-effect pooling of the subgroups' estimates
// with their squared standard errors. Groups keep the order of first appearance.
struct SubgroupResult {
    std::string Label;
    PoolResult Result;
};
struct SubgroupAnalysis {
    std::vector<SubgroupResult> Groups;
    std::optional<double> QBetween, QBetweenDf, QBetweenPval; // with two valid groups or more
};
[[nodiscard]] SubgroupAnalysis PoolSubgroups(const std::vector<double> &yi, const std::vector<double> &vi,
                                             const std::vector<std::string> &groups, const PoolOptions &options);

} // namespace talvern::stats
