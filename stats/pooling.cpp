/*
 * Pools effect estimates yi with sampling variances vi by a fixed-effect or random-effects model,
 * and builds Egger's test, trim-and-fill, leave-one-out and subgroup analyses on the same
 * machinery. Pool, Egger, EggerWith and TrimFill first run Clean, which drops studies with an
 * unusable yi or vi and keeps their indices. A Design feeds EstimateTau2, which picks an estimator
 * of the between-study variance tau2. The weighted least-squares fits of FitMean and FitSlope
 * supply the traces both the estimators and the tests use. PoolClean then sets the notes, the
 * estimate and its test, and the heterogeneity with its Q-profile interval.
 */
#include "stats/pooling.h"

#include "stats/normal_probability.h"
#include "stats/portable_math/portable_math.h"
#include "stats/quiet_policy.h"
#include "stats/student_t.h"

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace talvern::stats {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// A ratio of variances from which results may be unstable.
constexpr double kLargeVarianceRatio = 1e7;

// One meta-regression's data: the estimates, their variances and, for a
// regression on one predictor, its values (empty for the pooled mean alone).
struct Design {
    // X is read at the same indices as Y and V, and is empty when only the mean is fitted.
    std::span<const double> Y, V, X;
    [[nodiscard]] std::size_t K() const noexcept { return Y.size(); }
    // P counts coefficients, 1 for the mean and 2 for intercept and slope; K - P is the residual
    // df throughout.
    [[nodiscard]] std::size_t P() const noexcept { return X.empty() ? 1 : 2; }
};

// A weighted least-squares fit: the coefficient of interest (the mean, or the
// predictor's slope) with its variance before any scale factor, and the
// traces the estimators of tau2 need, P being W - W X (X'WX)^-1 X'W.
struct WlsFit {
    double Coefficient = 0.0;
    double CoefficientVar = 0.0;
    double Rss = 0.0;  // y'Py: the weighted residual sum of squares
    double Ypp = 0.0;  // y'PPy
    double TrP = 0.0;  // tr(P)
    double TrPP = 0.0; // tr(PP)
    double SumW = 0.0;
    double SumW2 = 0.0;
};

// Sums of all terms but one, without cancellation: out[i] = sum of t[j], j != i.
std::vector<double> SumsWithoutEach(std::span<const double> t) {
    std::vector<double> out(t.size(), 0.0);
    double before = 0.0;
    // A forward pass stores the sum before i and a backward pass adds the sum after it; e.g. {1,
    // 2, 3} gives {5, 4, 3}, with no subtraction from a total.
    for (std::size_t i = 0; i < t.size(); ++i) {
        out[i] = before;
        before += t[i];
    }
    double after = 0.0;
    for (std::size_t i = t.size(); i-- > 0;) {
        out[i] += after;
        after += t[i];
    }
    return out;
}

// The weighted mean: P's traces from the sums over the other studies, so
// that one study with most of the weight loses no digits.
WlsFit FitMean(std::span<const double> y, std::span<const double> w) {
    WlsFit f;
    std::vector<double> w2(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        f.SumW += w[i];
        f.Coefficient += w[i] * y[i];
        w2[i] = w[i] * w[i];
        f.SumW2 += w2[i];
    }
    f.Coefficient /= f.SumW;
    f.CoefficientVar = 1.0 / f.SumW;
    const std::vector<double> others = SumsWithoutEach(w);
    const std::vector<double> others2 = SumsWithoutEach(w2);
    const double s = f.SumW;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double e = y[i] - f.Coefficient;
        f.Rss += w[i] * e * e;
        f.Ypp += (w[i] * e) * (w[i] * e);
        // P's diagonal is w_i - w_i^2 / S = w_i (S - w_i) / S, taken from the others' sum so a
        // dominant weight keeps its digits.
        const double diagonal = w[i] * others[i] / s;
        f.TrP += diagonal;
        // (PP)_ii is P_ii^2 plus the sum over j != i of w_i^2 w_j^2 / S^2.
        f.TrPP += diagonal * diagonal + w2[i] * others2[i] / (s * s);
    }
    return f;
}

// A regression on one predictor, centred at its weighted mean so that X'WX
// is diagonal: tr(A B) and the like from the sums of w^2, w^3 times x^0..2.
WlsFit FitSlope(std::span<const double> y, std::span<const double> x, std::span<const double> w) {
    WlsFit f;
    double swx = 0.0;
    double swy = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        f.SumW += w[i];
        swx += w[i] * x[i];
        swy += w[i] * y[i];
    }
    // Centring x at its weighted mean decouples intercept and slope, so the slope's variance is 1
    // / sxx.
    const double xbar = swx / f.SumW;
    const double ybar = swy / f.SumW;
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double xc = x[i] - xbar;
        sxx += w[i] * xc * xc;
        sxy += w[i] * xc * (y[i] - ybar);
    }
    f.Coefficient = sxy / sxx;
    f.CoefficientVar = 1.0 / sxx;
    double w3 = 0.0, w2x = 0.0, w2xx = 0.0, w3xx = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double xc = x[i] - xbar;
        const double e = y[i] - ybar - f.Coefficient * xc;
        const double ww = w[i] * w[i];
        f.SumW2 += ww;
        w3 += ww * w[i];
        w2x += ww * xc;
        w2xx += ww * xc * xc;
        w3xx += ww * w[i] * xc * xc;
        f.Rss += w[i] * e * e;
        f.Ypp += (w[i] * e) * (w[i] * e);
    }
    const double s = f.SumW;
    // The hat part of tr(P) splits into the intercept's sum w^2 / S and the centred slope's sum
    // w^2 xc^2 / sxx.
    const double trAB = f.SumW2 / s + w2xx / sxx;
    f.TrP = s - trAB;
    const double trABAB = (f.SumW2 / s) * (f.SumW2 / s) + 2.0 * w2x * w2x / (s * sxx) + (w2xx / sxx) * (w2xx / sxx);
    // tr(PP) expands (W - A)^2 with A the hat part: tr(W^2), minus twice the w^3 sums, plus
    // tr(AA), whose cross term carries w2x.
    f.TrPP = f.SumW2 - 2.0 * (w3 / s + w3xx / sxx) + trABAB;
    return f;
}

std::vector<double> Weights(std::span<const double> v, double tau2) {
    std::vector<double> w(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        w[i] = 1.0 / (v[i] + tau2);
    return w;
}

WlsFit Fit(const Design &d, std::span<const double> y, std::span<const double> w) {
    return d.X.empty() ? FitMean(y, w) : FitSlope(y, d.X, w);
}

WlsFit FitAt(const Design &d, std::span<const double> y, double tau2) {
    const std::vector<double> w = Weights(d.V, tau2);
    return Fit(d, y, w);
}

// The estimates centred at their plain mean, as the estimators of tau2 use them.
std::vector<double> Centred(std::span<const double> y) {
    // Centring shifts only the intercept, so residuals and Q are unchanged; it does set the start
    // of Sidik-Jonkman.
    const double mean = std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(y.size());
    std::vector<double> out(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        out[i] = y[i] - mean;
    return out;
}

double Hedges(const Design &d, std::span<const double> y) {
    const std::vector<double> ones(d.K(), 1.0);
    // The unweighted residual sum of squares minus its expected sampling part tr(PV); for the mean
    // alone tr(PV) = sum v - sum v / k.
    const WlsFit ols = Fit(d, y, ones);
    const double sumV = std::accumulate(d.V.begin(), d.V.end(), 0.0);
    double trPV = sumV - sumV / static_cast<double>(d.K());
    if (!d.X.empty()) {
        const double xbar = std::accumulate(d.X.begin(), d.X.end(), 0.0) / static_cast<double>(d.K());
        double sxx = 0.0, svxx = 0.0;
        for (std::size_t i = 0; i < d.K(); ++i) {
            const double xc = d.X[i] - xbar;
            sxx += xc * xc;
            svxx += d.V[i] * xc * xc;
        }
        // With a predictor, the projector also removes the centred x, taking off sum v xc^2 / sxx.
        trPV -= svxx / sxx;
    }
    // The value can be negative; EstimateTau2 truncates it, and FisherScoring starts from its
    // positive part.
    return (ols.Rss - trPV) / static_cast<double>(d.K() - d.P());
}

double DerSimonianLaird(const Design &d, std::span<const double> y) {
    const WlsFit fe = FitAt(d, y, 0.0);
    // The excess of the fixed-effect Q over its df, divided by tr(P) at the fixed-effect weights.
    return (fe.Rss - static_cast<double>(d.K() - d.P())) / fe.TrP;
}

double SidikJonkman(const Design &d, std::span<const double> y) {
    // The start is the mean square of the estimates about their plain mean, rescaled by Q at that
    // tau0 over its df; identical estimates give 0.
    double tau0 = 0.0;
    for (const double e : y)
        tau0 += e * e; // y is centred
    tau0 /= static_cast<double>(d.K());
    return tau0 * FitAt(d, y, tau0).Rss / static_cast<double>(d.K() - d.P());
}

// The root in tau2 of generalisedQ(tau2) = target, given that generalisedQ(0)
// > target: the upper end doubles until it brackets (no fixed limit).
std::optional<double> GeneralisedQRoot(const Design &d, std::span<const double> y, double target) {
    // Bracketing needs f(0) > 0; hi doubles from 1 until f(hi) is not positive, and the search
    // fails if hi overflows.
    const auto f = [&](double tau2) { return FitAt(d, y, tau2).Rss - target; };
    double hi = 1.0;
    double fhi = f(hi);
    while (fhi > 0.0) {
        hi *= 2.0;
        if (!std::isfinite(hi)) return std::nullopt;
        fhi = f(hi);
    }
    const double f0 = f(0.0);
    if (fhi == 0.0) return hi;
    // toms748 narrows [0, hi] to double precision within at most 1000 evaluations, and the final
    // bracket's midpoint is returned.
    std::uintmax_t iterations = 1000;
    const auto [lo, up] = boost::math::tools::toms748_solve(
        f, 0.0, hi, f0, fhi, boost::math::tools::eps_tolerance<double>(), iterations, QuietDoublePolicy());
    return 0.5 * (lo + up);
}

std::optional<double> PauleMandel(const Design &d, std::span<const double> y) {
    const auto target = static_cast<double>(d.K() - d.P());
    // When Q at tau2 = 0 is already below K - P the estimate is 0; otherwise it is the tau2 where
    // Q equals K - P.
    if (FitAt(d, y, 0.0).Rss < target) return 0.0;
    return GeneralisedQRoot(d, y, target);
}

double LogLikelihood(const Design &d, std::span<const double> y, double tau2, bool restricted) {
    const std::vector<double> w = Weights(d.V, tau2);
    const WlsFit f = Fit(d, y, w);
    double sumLog = 0.0;
    for (const double v : d.V)
        sumLog += portable::Log(v + tau2);
    // Constant terms are left out, since only the difference of two log-likelihoods is used.
    double ll = -0.5 * sumLog - 0.5 * f.Rss;
    if (restricted) {
        // log det(X'WX): the mean's sum of weights, times the centred predictor's.
        ll -= 0.5 * portable::Log(f.SumW);
        // 1 / CoefficientVar is the centred sxx, the predictor's block of X'WX.
        if (!d.X.empty()) ll -= 0.5 * portable::Log(1.0 / f.CoefficientVar);
    }
    return ll;
}

// ML, REML and EB by Fisher scoring from the Hedges estimate, steps halved to
// keep tau2 >= 0; ML and REML then checked against tau2 = 0.
std::optional<double> FisherScoring(const Design &d, std::span<const double> y, PoolModel model,
                                    const PoolControl &control) {
    const auto k = static_cast<double>(d.K());
    const auto kp = static_cast<double>(d.K() - d.P());
    double tau2 = std::max(0.0, Hedges(d, y));
    for (int iteration = 0;; ++iteration) {
        if (iteration > control.MaxIterations) return std::nullopt;
        const WlsFit f = FitAt(d, y, tau2);
        double adj = 0.0;
        // Each adjustment is a scoring step: ML compares y'PPy with sum w over sum w^2, REML the
        // same with P's traces, and EB compares Q rescaled by k / (k - p) with k.
        if (model == PoolModel::ML) adj = (f.Ypp - f.SumW) / f.SumW2;
        if (model == PoolModel::REML) adj = (f.Ypp - f.TrP) / f.TrPP;
        if (model == PoolModel::EB) adj = (f.Rss * k / kp - k) / f.SumW;
        if (!std::isfinite(adj)) return std::nullopt;
        // At 0 a downward step becomes 0, which ends the loop as converged; any other step past 0
        // is halved until tau2 stays non-negative.
        if (tau2 == 0.0 && adj < 0.0) adj = 0.0;
        while (tau2 + adj < 0.0)
            adj /= 2.0;
        const double old = tau2;
        tau2 += adj;
        // The test is absolute for tau2 below 1 and relative above, through max(1, tau2).
        if (std::abs(tau2 - old) <= control.Threshold * std::max(1.0, tau2)) break;
    }
    if (model != PoolModel::EB && tau2 > 0.0) {
        const bool restricted = model == PoolModel::REML;
        // The estimate is replaced by 0 when the log-likelihood at 0 (restricted under REML)
        // exceeds it by more than 1e-13.
        if (LogLikelihood(d, y, 0.0, restricted) - LogLikelihood(d, y, tau2, restricted) > 1e-13) tau2 = 0.0;
    }
    return tau2;
}

// tau2 under the model (0 for FE); nothing when the estimator failed.
std::optional<double> EstimateTau2(const Design &d, PoolModel model, const PoolControl &control) {
    if (model == PoolModel::FE) return 0.0;
    const std::vector<double> y = Centred(d.Y);
    std::optional<double> tau2;
    switch (model) {
    case PoolModel::DL: tau2 = DerSimonianLaird(d, y); break;
    case PoolModel::HE: tau2 = Hedges(d, y); break;
    case PoolModel::SJ: tau2 = SidikJonkman(d, y); break;
    case PoolModel::PM: tau2 = PauleMandel(d, y); break;
    default: tau2 = FisherScoring(d, y, model, control); break;
    }
    // A failed root search, too many scoring steps or a non-finite value gives no tau2; negative
    // estimates are truncated to 0.
    if (!tau2 || !std::isfinite(*tau2)) return std::nullopt;
    return std::max(0.0, *tau2);
}

double ChiSquareUpper(double x, double df) {
    // A Q of 0 or below has upper tail 1, so gamma_q is not called.
    if (x <= 0.0) return 1.0;
    return boost::math::gamma_q(0.5 * df, 0.5 * x, QuietPolicy());
}

double ChiSquareQuantile(double p, double df) {
    return 2.0 * boost::math::gamma_p_inv(0.5 * df, p, QuietPolicy());
}

double StudentUpperTail(double t, double df) {
    const boost::math::students_t_distribution<double, QuietPolicy> dist(df);
    return boost::math::cdf(boost::math::complement(dist, t));
}

double TwoSidedNormalP(double z) {
    return portable::Erfc(std::abs(z) / std::sqrt(2.0));
}

// The test of a coefficient: its standard error (scaled under knha/adhoc),
// statistic, p and critical value.
struct CoefficientTest {
    double Se = 0.0;
    std::optional<double> Statistic, Pval, Crit, Df;
    bool NoSpread = false;
};

CoefficientTest TestCoefficient(const Design &d, const WlsFit &f, PoolTest test, double level) {
    CoefficientTest t;
    double scale = 1.0;
    const double alpha = 1.0 - level;
    if (test != PoolTest::Z) {
        const double df = static_cast<double>(d.K() - d.P());
        // A Q at or below machine epsilon gives scale 0: under knha, identical estimates then have
        // no spread. Adhoc floors the scale at 1, so they still get a test.
        scale = f.Rss <= kEpsilon ? 0.0 : f.Rss / df;
        if (test == PoolTest::Adhoc) scale = std::max(1.0, scale);
        t.Df = df;
    }
    t.Se = std::sqrt(scale * f.CoefficientVar);
    // A NaN standard error also fails this test and is marked NoSpread.
    if (!(t.Se > 0.0)) {
        t.NoSpread = true;
        return t;
    }
    t.Statistic = f.Coefficient / t.Se;
    if (t.Df) {
        t.Pval = 2.0 * StudentUpperTail(std::abs(*t.Statistic), *t.Df);
        t.Crit = StudentUpperQuantile(*t.Df, alpha / 2.0);
    } else {
        t.Pval = TwoSidedNormalP(*t.Statistic);
        // NormalQuantile(alpha / 2) is negative, so its negation is the z critical value, e.g.
        // about 1.96 for level 0.95.
        t.Crit = -NormalQuantile(alpha / 2.0);
    }
    return t;
}

void AddNote(PoolResult &r, PoolNote note) {
    // Each note is kept once, in the order first added.
    if (std::find(r.Notes.begin(), r.Notes.end(), note) == r.Notes.end()) r.Notes.push_back(note);
}

// The Q-profile interval of tau2: the tau2 where the generalised Q meets the
// chi-square's quantiles; an end where Q(0) is already below its quantile is 0.
void QProfile(const Design &d, PoolResult &r, double level) {
    const double df = static_cast<double>(d.K() - 1);
    const double alpha = 1.0 - level;
    const double critUpper = ChiSquareQuantile(1.0 - alpha / 2.0, df);
    const double critLower = ChiSquareQuantile(alpha / 2.0, df);
    // Q from the raw y equals Q from centred y, since the intercept absorbs the shift.
    const double q0 = FitAt(d, d.Y, 0.0).Rss;
    const auto end = [&](double crit) -> std::optional<double> {
        if (q0 < crit) return 0.0;
        return GeneralisedQRoot(d, d.Y, crit);
    };
    // Q falls as tau2 grows, so the upper chi-square quantile gives the lower tau2 bound and the
    // lower quantile the upper one.
    r.Tau2CiLower = end(critUpper);
    r.Tau2CiUpper = end(critLower);
}

void Heterogeneity(const Design &d, PoolResult &r, double level) {
    const WlsFit fe = FitAt(d, Centred(d.Y), 0.0);
    const double df = static_cast<double>(d.K() - 1);
    // The fixed-effect Rss is Cochran's Q; max with 0 clears negative rounding.
    const double q = std::max(0.0, fe.Rss);
    r.Q = q;
    r.QDf = df;
    r.QPval = ChiSquareUpper(q, df);
    if (r.Model == PoolModel::FE) {
        // e.g. Q = 20 on df 10 gives I2 = 50 and H2 = 2.
        r.I2 = q > 0.0 ? std::max(0.0, 100.0 * (q - df) / q) : 0.0;
        r.H2 = q / df;
        return;
    }
    // With typical 0.1 and tau2 0.1, I2 is 50 and H2 is 2.
    const double typical = df / fe.TrP; // the typical within-study variance
    const auto i2 = [typical](double tau2) { return 100.0 * tau2 / (typical + tau2); };
    r.I2 = i2(*r.Tau2);
    r.H2 = *r.Tau2 / typical + 1.0;
    QProfile(d, r, level);
    // If either end's root search failed, both tau2 bounds are cleared and no I2 interval is set.
    if (r.Tau2CiLower && r.Tau2CiUpper) {
        r.I2CiLower = i2(*r.Tau2CiLower);
        r.I2CiUpper = i2(*r.Tau2CiUpper);
    } else {
        r.Tau2CiLower.reset();
        r.Tau2CiUpper.reset();
    }
}

void Estimate(const Design &d, PoolResult &r, double tau2, double level) {
    const std::vector<double> w = Weights(d.V, tau2);
    const WlsFit f = Fit(d, d.Y, w);
    const CoefficientTest t = TestCoefficient(d, f, r.Test, level);
    r.Estimate = f.Coefficient;
    r.Se = t.Se;
    r.Df = t.Df;
    if (t.NoSpread) AddNote(r, PoolNote::NoSpread);
    r.Statistic = t.Statistic;
    r.Pval = t.Pval;
    if (t.Crit) {
        r.CiLower = r.Estimate - *t.Crit * r.Se;
        r.CiUpper = r.Estimate + *t.Crit * r.Se;
        if (r.Model != PoolModel::FE) {
            // The prediction interval widens the standard error by tau2 and uses the same critical
            // value as the confidence interval.
            const double half = *t.Crit * std::sqrt(r.Se * r.Se + tau2);
            r.PiLower = r.Estimate - half;
            r.PiUpper = r.Estimate + half;
        }
    }
    // WeightPercent follows the order of the studies passed in and sums to 100.
    r.WeightPercent.resize(w.size());
    for (std::size_t i = 0; i < w.size(); ++i)
        r.WeightPercent[i] = 100.0 * w[i] / f.SumW;
}

// Pools studies already checked: every vi positive and finite, every yi finite.
PoolResult PoolClean(std::span<const double> y, std::span<const double> v, const PoolOptions &options) {
    PoolResult r;
    r.Model = options.Model;
    r.Test = options.Test;
    r.K = y.size();
    // No study returns with only Model, Test and K set.
    if (r.K == 0) return r;
    const Design d{y, v, {}};
    const auto [vmin, vmax] = std::minmax_element(v.begin(), v.end());
    // e.g. variances 1e-4 and 1e3 differ by 1e7 and get the VarianceRatio note.
    if (*vmax / *vmin >= kLargeVarianceRatio) AddNote(r, PoolNote::VarianceRatio);
    if (r.K == 1) {
        AddNote(r, PoolNote::SingleStudy);
        // One study has no residual df, so it is pooled by z with tau2 = 0, whatever the options.
        r.Test = PoolTest::Z;
        Estimate(d, r, 0.0, options.Level);
        r.Valid = true;
        return r;
    }
    if (r.Test != PoolTest::Z && r.K == 2) AddNote(r, PoolNote::TwoStudiesT);
    if (r.Test != PoolTest::Z && r.Model == PoolModel::FE) AddNote(r, PoolNote::KnhaWithFixedEffect);
    const std::optional<double> tau2 = EstimateTau2(d, r.Model, options.Control);
    if (!tau2) {
        AddNote(r, PoolNote::NotConverged);
        return r;
    }
    // Under FE, Tau2 and Tau stay unset.
    if (r.Model != PoolModel::FE) {
        r.Tau2 = *tau2;
        r.Tau = std::sqrt(*tau2);
        if (*tau2 == 0.0) AddNote(r, PoolNote::TauSquaredZero);
    }
    Estimate(d, r, *tau2, options.Level);
    Heterogeneity(d, r, options.Level);
    r.Valid = true;
    return r;
}

struct CleanStudies {
    std::vector<double> Y, V;
    std::vector<std::size_t> Included;
    std::vector<ExcludedStudy> Excluded;
};

CleanStudies Clean(const std::vector<double> &yi, const std::vector<double> &vi) {
    CleanStudies c;
    for (std::size_t i = 0; i < yi.size(); ++i) {
        // A vi list shorter than yi gives the extra studies a NaN variance, so they are excluded
        // as missing it.
        const double v = i < vi.size() ? vi[i] : std::numeric_limits<double>::quiet_NaN();
        // The checks run in order, so a study with both a bad yi and a bad vi is excluded for its
        // estimate.
        if (!std::isfinite(yi[i])) {
            c.Excluded.push_back({i, Exclusion::MissingEstimate});
        } else if (std::isnan(v) || std::isinf(v)) {
            c.Excluded.push_back({i, Exclusion::MissingVariance});
        } else if (!(v > 0.0)) {
            c.Excluded.push_back({i, Exclusion::NonPositiveVariance});
        } else {
            c.Y.push_back(yi[i]);
            c.V.push_back(v);
            c.Included.push_back(i);
        }
    }
    return c;
}

EggerResult EggerClean(std::span<const double> y, std::span<const double> v, std::span<const double> x,
                       const PoolOptions &options) {
    EggerResult e;
    // The slope fit leaves K - 2 residual df, so fewer than 3 studies give an invalid result.
    if (y.size() < 3) return e;
    const Design d{y, v, x};
    const std::optional<double> tau2 = EstimateTau2(d, options.Model, options.Control);
    if (!tau2) {
        e.NotConverged = true;
        return e;
    }
    const WlsFit f = FitAt(d, y, *tau2);
    const CoefficientTest t = TestCoefficient(d, f, options.Test, options.Level);
    // A test with no statistic, as under NoSpread, leaves the result invalid.
    if (!t.Statistic) return e;
    e.Valid = true;
    e.Statistic = *t.Statistic;
    e.Pval = *t.Pval;
    e.Df = t.Df;
    return e;
}

std::vector<double> SquareRoots(std::span<const double> v) {
    std::vector<double> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = std::sqrt(v[i]);
    return out;
}

// The mean under the model, for trim-and-fill's steps (nothing if it failed).
std::optional<double> ModelMean(std::span<const double> y, std::span<const double> v, const PoolOptions &options) {
    const Design d{y, v, {}};
    // A single remaining study has no tau2 to estimate, so its own estimate is the mean.
    const std::optional<double> tau2 = y.size() == 1 ? 0.0 : EstimateTau2(d, options.Model, options.Control);
    if (!tau2) return std::nullopt;
    return FitAt(d, y, *tau2).Coefficient;
}

// The missing studies' count for trim-and-fill's L0 or R0, from the signed
// ranks of the centred estimates (ranks of ties by position).
double MissingCount(std::span<const double> centred, TrimFillEstimator estimator) {
    const std::size_t k = centred.size();
    std::vector<std::size_t> order(k);
    std::iota(order.begin(), order.end(), 0);
    // Ranks are 1-based in order of |centred|; the stable sort ranks ties by position.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::abs(centred[a]) < std::abs(centred[b]); });
    const auto kd = static_cast<double>(k);
    if (estimator == TrimFillEstimator::R0) {
        double largestNegativeRank = 0.0;
        for (std::size_t r = 0; r < k; ++r) {
            if (centred[order[r]] < 0.0) largestNegativeRank = static_cast<double>(r + 1);
        }
        // e.g. k = 5 with the largest negative deviation at rank 2 gives 5 - 2 - 1 = 2.
        return kd - largestNegativeRank - 1.0;
    }
    double sr = 0.0;
    for (std::size_t r = 0; r < k; ++r) {
        if (centred[order[r]] > 0.0) sr += static_cast<double>(r + 1);
    }
    // e.g. k = 5 and a positive-rank sum of 12 give (48 - 30) / 9 = 2.
    return (4.0 * sr - kd * (kd + 1.0)) / (2.0 * kd - 1.0);
}

} // namespace

std::string_view ModelName(PoolModel model) noexcept {
    switch (model) {
    case PoolModel::FE: return "FE";
    case PoolModel::DL: return "DL";
    case PoolModel::REML: return "REML";
    case PoolModel::PM: return "PM";
    case PoolModel::ML: return "ML";
    case PoolModel::HE: return "HE";
    case PoolModel::SJ: return "SJ";
    case PoolModel::EB: return "EB";
    }
    // A value outside the listed enumerators gives an empty name.
    return "";
}

std::string_view TestName(PoolTest test) noexcept {
    switch (test) {
    case PoolTest::Z: return "z";
    case PoolTest::Knha: return "knha";
    case PoolTest::Adhoc: return "adhoc";
    }
    return "";
}

std::optional<PoolModel> ParseModel(std::string_view name) noexcept {
    // EE is taken as FE; other names must match exactly, case included.
    if (name == "EE") return PoolModel::FE;
    for (const PoolModel m : {PoolModel::FE, PoolModel::DL, PoolModel::REML, PoolModel::PM, PoolModel::ML,
                              PoolModel::HE, PoolModel::SJ, PoolModel::EB}) {
        if (ModelName(m) == name) return m;
    }
    return std::nullopt;
}

std::optional<PoolTest> ParseTest(std::string_view name) noexcept {
    for (const PoolTest t : {PoolTest::Z, PoolTest::Knha, PoolTest::Adhoc}) {
        if (TestName(t) == name) return t;
    }
    return std::nullopt;
}

std::string_view SideName(Side side) noexcept {
    return side == Side::Left ? "left" : "right";
}

std::string_view PoolNoteText(PoolNote note) noexcept {
    switch (note) {
    case PoolNote::SingleStudy: return "one study: the estimate is the study's own, with no heterogeneity to estimate";
    case PoolNote::TwoStudiesT: return "two studies: the t test has 1 degree of freedom, so its interval is very wide";
    case PoolNote::TauSquaredZero:
        return "tau^2 was estimated at 0: the random-effects result equals the fixed-effect one";
    case PoolNote::VarianceRatio:
        return "the largest sampling variance is 10^7 times the smallest or more: results may be unstable";
    case PoolNote::NotConverged: return "the estimator of tau^2 did not converge: no result";
    case PoolNote::NoSpread:
        return "every study has the same estimate: the knha standard error is 0, so there is no test or interval";
    case PoolNote::KnhaWithFixedEffect: return "the knha adjustment is not meant for a fixed-effect model";
    }
    return "";
}

std::string_view ExclusionText(Exclusion why) noexcept {
    switch (why) {
    case Exclusion::MissingEstimate: return "missing or non-finite yi";
    case Exclusion::MissingVariance: return "missing or non-finite vi";
    case Exclusion::NonPositiveVariance: return "vi zero or negative";
    }
    return "";
}

PoolResult Pool(const std::vector<double> &yi, const std::vector<double> &vi, const PoolOptions &options) {
    const CleanStudies c = Clean(yi, vi);
    // Included and Excluded index the caller's yi, so results trace back to input rows.
    PoolResult r = PoolClean(c.Y, c.V, options);
    r.Included = c.Included;
    r.Excluded = c.Excluded;
    return r;
}

EggerResult Egger(const std::vector<double> &yi, const std::vector<double> &vi, const PoolOptions &options) {
    const CleanStudies c = Clean(yi, vi);
    // The estimates are regressed on their standard errors sqrt(vi), and the slope's test is
    // reported.
    return EggerClean(c.Y, c.V, SquareRoots(c.V), options);
}

EggerResult EggerWith(const std::vector<double> &yi, const std::vector<double> &vi,
                      const std::vector<double> &predictor, const PoolOptions &options) {
    CleanStudies c = Clean(yi, vi);
    std::vector<double> x, y, v;
    for (std::size_t j = 0; j < c.Included.size(); ++j) {
        const std::size_t i = c.Included[j];
        // A study is kept only if it passed Clean and has a finite predictor at its original
        // index.
        if (i < predictor.size() && std::isfinite(predictor[i])) {
            x.push_back(predictor[i]);
            y.push_back(c.Y[j]);
            v.push_back(c.V[j]);
        }
    }
    return EggerClean(y, v, x, options);
}

namespace {

std::optional<Side> ChooseSide(std::span<const double> y, std::span<const double> v, const PoolOptions &options) {
    const std::vector<double> sei = SquareRoots(v);
    const Design d{y, v, sei};
    const std::optional<double> tau2 = EstimateTau2(d, options.Model, options.Control);
    if (!tau2) return std::nullopt;
    // The side comes from the Egger slope: a negative slope fills on the right, any other on the
    // left.
    return FitAt(d, y, *tau2).Coefficient < 0.0 ? Side::Right : Side::Left;
}

struct Trimmed {
    std::size_t K0 = 0;
    double Mean = 0.0;
    std::vector<double> Y, V; // sorted, on the side to the left
    bool Valid = false;
};

Trimmed TrimSteps(std::span<const double> yi, std::span<const double> vi, Side side, const PoolOptions &options,
                  TrimFillEstimator estimator) {
    Trimmed t;
    const std::size_t k = yi.size();
    std::vector<std::size_t> order(k);
    std::iota(order.begin(), order.end(), 0);
    // Right-side filling flips the signs so both sides are handled as left: sorted ascending, with
    // the largest K0 trimmed from the end.
    const double flip = side == Side::Right ? -1.0 : 1.0;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return flip * yi[a] < flip * yi[b]; });
    for (const std::size_t i : order) {
        t.Y.push_back(flip * yi[i]);
        t.V.push_back(vi[i]);
    }
    constexpr int kMaxIterations = 100;
    std::vector<double> centred(k);
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        // Each step takes the mean of the k - K0 smallest, re-centres all k and recounts K0,
        // rounded and clamped to [0, k - 1]. It stops when K0 repeats; it is invalid after 100
        // steps or a failed mean.
        const std::optional<double> mean = ModelMean({t.Y.data(), k - t.K0}, {t.V.data(), k - t.K0}, options);
        if (!mean) return t;
        t.Mean = *mean;
        for (std::size_t i = 0; i < k; ++i)
            centred[i] = t.Y[i] - t.Mean;
        const double k0 = std::max(0.0, std::nearbyint(MissingCount(centred, estimator)));
        const auto next = static_cast<std::size_t>(std::min(k0, static_cast<double>(k - 1)));
        if (next == t.K0) {
            t.Valid = true;
            return t;
        }
        t.K0 = next;
    }
    return t;
}

} // namespace

TrimFillResult TrimFill(const std::vector<double> &yi, const std::vector<double> &vi, const PoolOptions &options,
                        TrimFillEstimator estimator, std::optional<Side> side) {
    TrimFillResult out;
    const CleanStudies c = Clean(yi, vi);
    if (c.Y.size() < 3) return out;
    if (!side) side = ChooseSide(c.Y, c.V, options);
    if (!side) return out;
    out.FilledSide = *side;
    const Trimmed t = TrimSteps(c.Y, c.V, *side, options, estimator);
    if (!t.Valid) return out;
    out.K0 = t.K0;
    if (t.K0 == 0) {
        out.Filled = PoolClean(c.Y, c.V, options);
        out.Valid = out.Filled.Valid;
        return out;
    }
    const double flip = *side == Side::Right ? -1.0 : 1.0;
    std::vector<double> y = c.Y, v = c.V;
    const std::size_t k = t.Y.size();
    for (std::size_t i = k - t.K0; i < k; ++i) {
        // Mirrors about the trimmed mean and flips back; e.g. mean 0.2 and flipped estimate 0.5
        // give -0.1 on the left, or 0.1 on the right.
        const double mirrored = flip * (2.0 * t.Mean - t.Y[i]);
        out.FilledYi.push_back(mirrored);
        out.FilledVi.push_back(t.V[i]);
        y.push_back(mirrored);
        v.push_back(t.V[i]);
    }
    PoolOptions filledOptions = options;
    // The filled studies are pooled with the z test whatever test was asked.
    filledOptions.Test = PoolTest::Z;
    out.Filled = PoolClean(y, v, filledOptions);
    out.Valid = out.Filled.Valid;
    return out;
}

std::vector<PoolResult> LeaveOneOut(const std::vector<double> &yi, const std::vector<double> &vi,
                                    const PoolOptions &options) {
    std::vector<PoolResult> out;
    out.reserve(yi.size());
    for (std::size_t i = 0; i < yi.size(); ++i) {
        // Each pool runs on the raw lists, so its Included and Excluded index the list with study
        // i removed; a vi list too short to reach i is left whole.
        std::vector<double> y = yi, v = vi;
        y.erase(y.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < v.size()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        out.push_back(Pool(y, v, options));
    }
    return out;
}

SubgroupAnalysis PoolSubgroups(const std::vector<double> &yi, const std::vector<double> &vi,
                               const std::vector<std::string> &groups, const PoolOptions &options) {
    SubgroupAnalysis a;
    std::vector<std::string> labels;
    // Labels keep their first-appearance order; studies past the shorter of groups and yi are
    // ignored.
    for (const std::string &g : groups) {
        if (std::find(labels.begin(), labels.end(), g) == labels.end()) labels.push_back(g);
    }
    std::vector<double> estimates, variances;
    for (const std::string &label : labels) {
        std::vector<double> y, v;
        for (std::size_t i = 0; i < groups.size() && i < yi.size(); ++i) {
            if (groups[i] != label) continue;
            y.push_back(yi[i]);
            v.push_back(i < vi.size() ? vi[i] : std::numeric_limits<double>::quiet_NaN());
        }
        SubgroupResult s{label, Pool(y, v, options)};
        // Only subgroups with a valid result and positive Se enter the between-group test, with
        // Se^2 as the variance.
        if (s.Result.Valid && s.Result.Se > 0.0) {
            estimates.push_back(s.Result.Estimate);
            variances.push_back(s.Result.Se * s.Result.Se);
        }
        a.Groups.push_back(std::move(s));
    }
    if (estimates.size() >= 2) {
        const Design d{estimates, variances, {}};
        // QBetween is the fixed-effect Q of the subgroup estimates, on groups - 1 df.
        const WlsFit f = FitAt(d, Centred(estimates), 0.0);
        a.QBetween = std::max(0.0, f.Rss);
        a.QBetweenDf = static_cast<double>(estimates.size() - 1);
        a.QBetweenPval = ChiSquareUpper(*a.QBetween, *a.QBetweenDf);
    }
    return a;
}

} // namespace talvern::stats
