#include "stats/meta_analysis.h"
#include "stats/normal_probability.h"

#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/tools/roots.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace talvern::stats;

TEST(NormalDistribution, CdfDensityAndQuantileAgreeWithPublishedValues) {
    struct Case {
        double x, cdf, density;
    };
    // Phi and phi to 15 digits (Abramowitz and Stegun, table 26.1).
    for (const Case c :
         {Case{0.0, 0.5, 0.398942280401433}, Case{-1.0, 0.158655253931457, 0.241970724519143},
          Case{1.959963984540054, 0.975, 0.0584450698050354}, Case{-5.0, 2.86651571879194e-7, 1.48671951473430e-6},
          Case{8.0, 0.999999999999999, 5.05227108353689e-15}}) {
        EXPECT_NEAR(NormalCdf(c.x), c.cdf, 1e-15 * std::max(1.0, c.cdf)) << c.x;
        EXPECT_NEAR(NormalDensity(c.x), c.density, 1e-15) << c.x;
        if (c.cdf < 0.999) {
            EXPECT_NEAR(NormalQuantile(c.cdf), c.x, 1e-13 * std::max(1.0, std::fabs(c.x))) << c.x;
        }
    }
    // Far in the lower tail the CDF keeps its relative precision.
    EXPECT_NEAR(NormalCdf(-30.0) / 4.906713927148187e-198, 1.0, 1e-12);
    EXPECT_TRUE(std::isnan(NormalQuantile(1.5)));
    EXPECT_TRUE(std::isinf(NormalQuantile(0.0)) && NormalQuantile(0.0) < 0);
}

TEST(VarianceOfUnbiasedD, IsTheSquareOfTheWindowsSD) {
    for (const auto &[du, n1, n2] :
         {std::tuple{0.0, std::int64_t{20}, std::int64_t{20}}, std::tuple{0.65, std::int64_t{5}, std::int64_t{12}}}) {
        const double expected = static_cast<double>(n1 + n2) / static_cast<double>(n1 * n2) +
                                du * du / (2.0 * static_cast<double>(n1 + n2));
        EXPECT_EQ(VarianceOfUnbiasedD(du, n1, n2), expected);
        EXPECT_EQ(StdDevOfUnbiasedD(du, n1, n2), std::sqrt(expected));
    }
}

TEST(ExactBiasCorrection, AgreesWithThePublishedTable) {
    // An independent check of both: the table is the exact factor to four
    // decimals, except five entries printed one unit high in the last place.
    const std::set<std::int64_t> printedHigh = {5, 10, 18, 25, 32};
    for (std::int64_t df = 2; df <= 50; ++df) {
        const double exact = ExactBiasCorrection(static_cast<double>(df));
        const double table = BiasCorrectionFactor(df);
        EXPECT_LT(std::fabs(exact - table), 1e-4) << "df " << df;
        const double rounded = std::round(exact * 1e4) / 1e4;
        EXPECT_NEAR(table - rounded, printedHigh.contains(df) ? 1e-4 : 0.0, 1e-12) << "df " << df;
    }
}

TEST(ExactBiasCorrection, ApproachesTheLargeSampleFormula) {
    // J(df) = 1 - 3 / (4 df - 1) + O(df^-2).
    for (const double df : {100.0, 1e4, 1e6, 1e9}) {
        EXPECT_NEAR(ExactBiasCorrection(df), 1.0 - 3.0 / (4.0 * df - 1.0), std::max(1.0 / (df * df), 1e-15)) << df;
    }
    EXPECT_NEAR(ExactBiasCorrection(2.0), std::sqrt(1.0 / std::numbers::pi), 1e-15); // Gamma(1) / (1 * Gamma(1/2))
    EXPECT_TRUE(std::isnan(ExactBiasCorrection(1.0)));
}

TEST(ExactBiasCorrection, IsCorrectlyRoundedOrNearly) {
    // From 40-digit arithmetic: where the tabled values end and the series
    // begins, and beyond, within an ulp (the reference is itself rounded to
    // a double). A df that is not whole and below 24 goes through Boost.Math.
    struct Case {
        double Df;
        double Exact;
        double Ulps;
    };
    for (const Case c : {Case{3.0, 0.7236012545582676593630146, 1.0}, Case{23.0, 0.9669721211497644776062601, 1.0},
                         Case{24.0, 0.9683652334477146102385769, 1.0}, Case{25.0, 0.9696455796165086452403936, 1.0},
                         Case{61.0, 0.9876458224496738178979118, 1.0}, Case{1000.0, 0.9992497811797163675181016, 1.0},
                         Case{123457.0, 0.9999939249959753063739622, 1.0},
                         Case{23.5, 0.9676836841096549565223966, 16.0}, Case{7.5, 0.8959557328702127072885652, 16.0}}) {
        const double ulp = std::nextafter(c.Exact, 2.0) - c.Exact;
        EXPECT_LE(std::fabs(ExactBiasCorrection(c.Df) - c.Exact), c.Ulps * ulp) << "df " << c.Df;
    }
}

struct IntervalCase {
    double d;
    std::int64_t n1, n2;
    double level;
    double lower, upper; // from R: uniroot over pt(t, df, ncp), tol 1e-14
};

void PrintTo(const IntervalCase &c, std::ostream *os) {
    *os << "d " << c.d << " n " << c.n1 << '/' << c.n2 << " level " << c.level;
}

class NoncentralTIntervals : public testing::TestWithParam<IntervalCase> {};

TEST_P(NoncentralTIntervals, AgreeWithAnIndependentInversion) {
    const IntervalCase &c = GetParam();
    const double scale = std::sqrt(static_cast<double>(c.n1 * c.n2) / static_cast<double>(c.n1 + c.n2));
    const Interval ncp = NoncentralityInterval(c.d * scale, static_cast<double>(c.n1 + c.n2 - 2), c.level);
    EXPECT_NEAR(ncp.Lower / scale, c.lower, 1e-9);
    EXPECT_NEAR(ncp.Upper / scale, c.upper, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(FromR, NoncentralTIntervals,
                         testing::Values(IntervalCase{2.0 / 3.0, 20, 20, 0.95, 0.0249839377971595, 1.30006943900206},
                                         IntervalCase{-1.2, 5, 7, 0.95, -2.43500531291223, 0.0840296209440828},
                                         IntervalCase{0.1, 100, 80, 0.90, -0.147022042152851, 0.34674154131862},
                                         IntervalCase{2.5, 3, 3, 0.99, -0.515167196223332, 5.55097572952371},
                                         IntervalCase{0.0, 10, 10, 0.95, -0.876522540576581, 0.876522540576581}));

// An independent reference for the interval: the distribution function of
// W = t S - Z (whose quantiles the bounds are) in long double, by Boost's
// noncentral t where its series serve (t up to 1000: P(W <= w) = 1 - cdf(t;
// df, w)), and beyond by adaptive Gauss-Kronrod over Z of P(S <= (w + Z) / t),
// the chi distribution's own function; the root by Boost's TOMS 748.
using Real = long double;
namespace bmp = boost::math::policies;
using RefPolicy = bmp::policy<bmp::promote_double<false>>;

Real ReferenceCdfOfW(Real w, Real t, Real df) {
    if (t <= 1000) {
        return 1 - boost::math::cdf(boost::math::non_central_t_distribution<Real, RefPolicy>(df, w), t);
    }
    const auto integrand = [&](Real z) {
        const Real s = (w + z) / t;
        return s <= 0 ? Real(0)
                      : boost::math::pdf(boost::math::normal_distribution<Real, RefPolicy>(), z) *
                            boost::math::gamma_p(static_cast<double>(df / 2), static_cast<double>(df * s * s / 2));
    };
    return boost::math::quadrature::gauss_kronrod<Real, 31>::integrate(integrand, std::max<Real>(-w, -13), 13, 12,
                                                                       1e-14L);
}

Real ReferenceQuantileOfW(Real p, Real t, Real df, Real guess, Real spread) {
    const auto excess = [&](Real w) { return ReferenceCdfOfW(w, t, df) - p; };
    Real lo = guess - spread;
    Real hi = guess + spread;
    while (excess(lo) > 0)
        lo -= spread;
    while (excess(hi) < 0)
        hi += spread;
    std::uintmax_t iterations = 200;
    const auto root = boost::math::tools::toms748_solve(
        excess, lo, hi, [](Real a, Real b) { return std::fabs(a - b) <= 1e-14L * std::max<Real>(1, std::fabs(a)); },
        iterations);
    return (root.first + root.second) / 2;
}

Interval ReferenceInterval(double t, double df, double level) {
    // Start from the fast interval itself, widened: the reference only has to
    // bracket the root, not find it.
    const Interval fast = NoncentralityInterval(t, df, level);
    const Real spread = 0.01L * (1 + std::fabs(Real(t)) / std::sqrt(Real(df)));
    const Real tail = (1 - Real(level)) / 2;
    return {static_cast<double>(ReferenceQuantileOfW(tail, t, df, fast.Lower, spread)),
            static_cast<double>(ReferenceQuantileOfW(1 - tail, t, df, fast.Upper, spread))};
}

double RelativeError(double value, double exact) {
    return std::fabs(value - exact) / std::max(1.0, std::fabs(exact));
}

TEST(NoncentralityInterval, WithinOneInABillionOfTheReferenceOnAGrid) {
    // df 2 to 1e6 and t 0 to 1e5 (negative t by the symmetry test below).
    // Beyond t = 1000 the reference integrates the incomplete gamma function,
    // which Boost evaluates slowly for df near 1e6: there the grid stops at 1e5.
    std::vector<std::pair<double, double>> grid;
    for (const double df : {2.0, 3.0, 8.0, 30.0, 1000.0, 1e6}) {
        for (const double t : {0.3, 2.5, 10.0, 100.0, 1000.0})
            grid.emplace_back(t, df);
    }
    for (const double df : {2.0, 8.0, 1000.0, 1e5}) {
        for (const double t : {1e4, 1e5})
            grid.emplace_back(t, df);
    }
    double worst = 0.0;
    for (const auto &[t, df] : grid) {
        const Interval fast = NoncentralityInterval(t, df, 0.95);
        const Interval exact = ReferenceInterval(t, df, 0.95);
        const double error = std::max(RelativeError(fast.Lower, exact.Lower), RelativeError(fast.Upper, exact.Upper));
        EXPECT_LT(error, 1e-9) << "df " << df << " t " << t << ": [" << fast.Lower << ", " << fast.Upper
                               << "] against [" << exact.Lower << ", " << exact.Upper << "]";
        worst = std::max(worst, error);
    }
    std::ostringstream worstText;
    worstText << worst;
    RecordProperty("worst_relative_error", worstText.str());
}

TEST(NoncentralityInterval, OtherLevelsAgreeWithTheReference) {
    for (const double level : {0.5, 0.9, 0.99, 0.999}) {
        for (const auto &[t, df] : {std::pair{1.5, 5.0}, std::pair{40.0, 12.0}, std::pair{3e4, 4.0}}) {
            const Interval fast = NoncentralityInterval(t, df, level);
            const Interval exact = ReferenceInterval(t, df, level);
            EXPECT_LT(RelativeError(fast.Lower, exact.Lower), 1e-9) << level << " t " << t << " df " << df;
            EXPECT_LT(RelativeError(fast.Upper, exact.Upper), 1e-9) << level << " t " << t << " df " << df;
        }
    }
}

TEST(NoncentralityInterval, HoldsForTheLargestDf) {
    // Where the long-double reference gets too slow: df = 1e6 and t = 1e5 from
    // a 30-digit integration (mpmath: the integral over Z of the regularised
    // incomplete gamma function, solved by the secant method).
    const Interval million = NoncentralityInterval(1e5, 1e6, 0.95);
    EXPECT_NEAR(million.Lower, 99861.394455809650149, 1e-9 * 99861.4);
    EXPECT_NEAR(million.Upper, 100138.60289240279268, 1e-9 * 100138.6);
    // df = 1e12 and t = 1e9: S is normal to far below 1e-9 of the bounds here
    // (W's skewness is 7e-7), so the bounds are t E[S] -/+ z sd(W), with
    // E[S] = 1 - 1/(4 df) + 1/(32 df^2) and Var S = 1/(2 df) - 1/(8 df^2).
    const double df = 1e12;
    const double t = 1e9;
    const double mean = t * (1.0 - 1.0 / (4 * df) + 1.0 / (32 * df * df));
    const double sd = std::sqrt(1.0 + t * t * (1.0 / (2 * df) - 1.0 / (8 * df * df)));
    const Interval trillion = NoncentralityInterval(t, df, 0.95);
    EXPECT_NEAR(trillion.Lower, mean - 1.959963984540054 * sd, 1e-9 * t);
    EXPECT_NEAR(trillion.Upper, mean + 1.959963984540054 * sd, 1e-9 * t);
}

TEST(NoncentralityInterval, IsSymmetricMonotoneAndExactAtZero) {
    // t = 0: W = -Z, so the bounds are the normal quantiles.
    const Interval zero = NoncentralityInterval(0.0, 10.0, 0.95);
    EXPECT_DOUBLE_EQ(zero.Upper, 1.959963984540054);
    EXPECT_DOUBLE_EQ(zero.Lower, -zero.Upper);
    for (const double df : {2.0, 7.0, 60.0, 5e5}) {
        Interval previous = NoncentralityInterval(-2e5, df, 0.95);
        for (double t = -1e5; t <= 1e5; t = t < -1 ? t / 3 : (t < 1 ? t + 0.25 : t * 3)) {
            const Interval here = NoncentralityInterval(t, df, 0.95);
            const Interval mirrored = NoncentralityInterval(-t, df, 0.95);
            EXPECT_EQ(here.Lower, -mirrored.Upper) << "df " << df << " t " << t;
            EXPECT_EQ(here.Upper, -mirrored.Lower) << "df " << df << " t " << t;
            EXPECT_LT(here.Lower, t) << "df " << df << " t " << t;
            EXPECT_GT(here.Upper, t) << "df " << df << " t " << t;
            // Both bounds rise with t.
            EXPECT_GT(here.Lower, previous.Lower) << "df " << df << " t " << t;
            EXPECT_GT(here.Upper, previous.Upper) << "df " << df << " t " << t;
            previous = here;
        }
    }
}

TEST(NoncentralityInterval, RefusesWhatItCannotServe) {
    for (const auto &[t, df, level] :
         {std::tuple{1.0, 1.0, 0.95}, std::tuple{1.0, 1.5, 0.95}, std::tuple{1.0, 10.0, 0.0},
          std::tuple{1.0, 10.0, 1.0}, std::tuple{1.0, 10.0, 1.0 - 1e-15}, std::tuple{std::nan(""), 10.0, 0.95},
          std::tuple{1e301, 10.0, 0.95}}) {
        const Interval interval = NoncentralityInterval(t, df, level);
        EXPECT_TRUE(std::isnan(interval.Lower) && std::isnan(interval.Upper)) << t << ' ' << df << ' ' << level;
    }
}

talvern::stats::CalcOutcome Complete(double m1, double sd1, std::int64_t n1, double m2, double sd2, std::int64_t n2) {
    const auto outcome = CalculateEffectSizes({m1, sd1, n1}, {m2, sd2, n2});
    EXPECT_EQ(outcome.Kind, CalcKind::Complete);
    return outcome;
}

TEST(Extras, WithTheTableFactorMatchTheLibraryExactly) {
    const auto outcome = Complete(100, 15, 20, 110, 15, 20);
    const Extras x = ExtrasCalculator({CiMethod::NoncentralT, 0.95, Correction::Table}).Compute(outcome.Sizes, 20, 20);
    EXPECT_EQ(x.UnbiasedD, outcome.Sizes.UnbiasedD);
    EXPECT_EQ(x.UnbiasedDSE, outcome.Sizes.UnbiasedDSD);
    EXPECT_EQ(x.BiasCorrectionTable, 0.9801);
    EXPECT_DOUBLE_EQ(x.UnbiasedDVar, x.UnbiasedDSE * x.UnbiasedDSE);
    EXPECT_EQ(x.MethodUsed, CiMethod::NoncentralT);
    // The unbiased d's interval is Cohen's scaled by the same factor.
    EXPECT_DOUBLE_EQ(x.UnbiasedDCI.Lower, x.CohenDCI.Lower * 0.9801);
    EXPECT_DOUBLE_EQ(x.UnbiasedDCI.Upper, x.CohenDCI.Upper * 0.9801);
}

TEST(Extras, WithTheExactFactorMatchMetaAnalysisConventions) {
    const auto outcome = Complete(100, 15, 20, 110, 15, 20);
    const Extras x = ExtrasCalculator({CiMethod::Normal, 0.95, Correction::Exact}).Compute(outcome.Sizes, 20, 20);
    const double j = ExactBiasCorrection(38.0);
    EXPECT_DOUBLE_EQ(x.UnbiasedD, outcome.Sizes.CohenD * j);
    EXPECT_DOUBLE_EQ(x.UnbiasedDVar, 1.0 / 20 + 1.0 / 20 + x.UnbiasedD * x.UnbiasedD / 80.0);
    // Normal intervals: estimate -/+ 1.959964 standard errors.
    const double z = 1.959963984540054;
    EXPECT_NEAR(x.UnbiasedDCI.Lower, x.UnbiasedD - z * x.UnbiasedDSE, 1e-14);
    EXPECT_NEAR(x.UnbiasedDCI.Upper, x.UnbiasedD + z * x.UnbiasedDSE, 1e-14);
    const double seD = std::sqrt(0.1 + outcome.Sizes.CohenD * outcome.Sizes.CohenD / 80.0);
    EXPECT_NEAR(x.CohenDCI.Lower, outcome.Sizes.CohenD - z * seD, 1e-14);
}

TEST(Extras, UThreeAndOverlapFollowTheNormalCurve) {
    const auto same = Complete(100, 15, 20, 100, 15, 20);
    const Extras none = ExtrasCalculator({}).Compute(same.Sizes, 20, 20);
    EXPECT_DOUBLE_EQ(none.CohenU3, 0.5);
    EXPECT_DOUBLE_EQ(none.Overlap, 1.0);

    const auto oneSD = Complete(100, 15, 20, 85, 15, 20); // d = -1
    const Extras x = ExtrasCalculator({}).Compute(oneSD.Sizes, 20, 20);
    EXPECT_NEAR(x.CohenU3, 0.158655253931457, 1e-15);
    EXPECT_NEAR(x.Overlap, 0.617075077451974, 1e-15); // 2 Phi(-1/2)
}

TEST(Extras, NoncentralTApproachesTheNormalIntervalInLargeSamples) {
    const auto outcome = Complete(100, 15, 200000, 103, 15, 200000);
    const Extras t = ExtrasCalculator({CiMethod::NoncentralT}).Compute(outcome.Sizes, 200000, 200000);
    const Extras z = ExtrasCalculator({CiMethod::Normal}).Compute(outcome.Sizes, 200000, 200000);
    ASSERT_EQ(t.MethodUsed, CiMethod::NoncentralT);
    EXPECT_NEAR(t.CohenDCI.Lower, z.CohenDCI.Lower, 1e-5);
    EXPECT_NEAR(t.CohenDCI.Upper, z.CohenDCI.Upper, 1e-5);
    EXPECT_LT(t.CohenDCI.Lower, outcome.Sizes.CohenD);
    EXPECT_GT(t.CohenDCI.Upper, outcome.Sizes.CohenD);
}

TEST(Extras, LargeTKeepsTheNoncentralTInterval) {
    // d = 50 in groups of 1000: t is over a thousand, where the interval once
    // fell back to the normal one. The bounds are those of W = t S - Z.
    const auto outcome = Complete(100, 1, 1000, 150, 1, 1000);
    const Extras x = ExtrasCalculator({CiMethod::NoncentralT}).Compute(outcome.Sizes, 1000, 1000);
    EXPECT_EQ(x.MethodUsed, CiMethod::NoncentralT);
    const double scale = std::sqrt(500.0);
    const Interval exact = ReferenceInterval(50.0 * scale, 1998.0, 0.95);
    EXPECT_NEAR(x.CohenDCI.Lower * scale, exact.Lower, 1e-9 * exact.Lower);
    EXPECT_NEAR(x.CohenDCI.Upper * scale, exact.Upper, 1e-9 * exact.Upper);
}

TEST(Extras, WiderLevelsGiveWiderIntervals) {
    const auto outcome = Complete(10, 2, 12, 11, 2.5, 15);
    double previous = 0.0;
    for (const double level : {0.5, 0.8, 0.9, 0.95, 0.99, 0.999}) {
        const Extras x = ExtrasCalculator({CiMethod::NoncentralT, level}).Compute(outcome.Sizes, 12, 15);
        const double width = x.CohenDCI.Upper - x.CohenDCI.Lower;
        EXPECT_GT(width, previous) << level;
        previous = width;
    }
}

} // namespace
