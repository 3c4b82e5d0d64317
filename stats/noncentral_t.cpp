#include "stats/noncentral_t.h"

#include "stats/bias_correction.h"
#include "stats/normal_probability.h"
#include "stats/portable_math/portable_math.h"
#include "stats/quiet_policy.h"

#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace talvern::stats {
namespace {

using QuietPolicy = QuietDoublePolicy;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHalfLog2Pi = 0.91893853320467274178;

// Phi inside the quadrature, which evaluates it hundreds of times a bound: the
// scaling folded into a multiplication. Its last bit may differ from
// NormalCdf's, and the intervals' digits follow this form.
double Phi(double x) noexcept {
    constexpr double kSqrtHalf = 0.70710678118654752440;
    return 0.5 * portable::Erfc(-x * kSqrtHalf);
}

// The smallest tail probability alpha / 2 served: below it a double's
// spacing near 1 no longer separates the two tails' arithmetic.
constexpr double kSmallestTail = 1e-15;

// expm1(y) - y without the cancellation near 0 (there by its Taylor series,
// which 13 terms carry to 1e-18 relative for |y| <= 1/4).
double ExpM1MinusX(double y) noexcept {
    if (std::fabs(y) > 0.25) return portable::Expm1(y) - y;
    constexpr std::array<double, 13> kInverseFactorials = {
        1.0 / 2,      1.0 / 6,       1.0 / 24,       1.0 / 120,       1.0 / 720,        1.0 / 5040,       1.0 / 40320,
        1.0 / 362880, 1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600, 1.0 / 6227020800, 1.0 / 87178291200};
    double sum = 0.0;
    for (auto c = kInverseFactorials.rbegin(); c != kInverseFactorials.rend(); ++c)
        sum = sum * y + *c;
    return sum * y * y;
}

// The y > 0 (or y < 0) where expm1(y) - y = c > 0. Newton's method from the
// side where the function exceeds c approaches the root from that side (the
// function is convex), so any iterate bounds the root from outside.
double ExpM1MinusXInverse(double c, bool positive) noexcept {
    double y = positive ? std::sqrt(2.0 * c) : -1.0 - c; // expm1(y) - y >= y^2 / 2 for y >= 0
    for (int i = 0; i < 30; ++i) {
        const double step = (ExpM1MinusX(y) - c) / portable::Expm1(y);
        y -= step;
        if (std::fabs(step) <= 1e-3 * std::fabs(y)) break;
    }
    return y;
}

// lgamma(a) - ((a - 1/2) log a - a + log(2 pi) / 2), the error of Stirling's formula.
double StirlingError(double a) noexcept {
    if (a >= 15.0) {
        const double r = 1.0 / a;
        const double r2 = r * r;
        return r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260 - r2 * (1.0 / 1680 - r2 / 1188))));
    }
    return portable::LogGamma(a) - ((a - 0.5) * portable::Log(a) - a + kHalfLog2Pi);
}

// S = sqrt(V / df) in the coordinate x = log(S) / sigma, sigma = 1 / sqrt(2 df).
// Its density there is phi(x) for large df; in general
//   log f(x) = -log(2 pi) / 2 - StirlingError(df / 2) - (df / 2) (exp(2 sigma x) - 1 - 2 sigma x),
// with its mode at x = 0. Nothing is computed as S - 1 or as a large
// logarithm, so any df keeps full precision.
class LogChi {
public:
    explicit LogChi(double df) noexcept
        : df_(df), sigma_(1.0 / std::sqrt(2.0 * df)), logNorm_(-kHalfLog2Pi - StirlingError(0.5 * df)) {}

    [[nodiscard]] double Df() const noexcept { return df_; }
    [[nodiscard]] double Sigma() const noexcept { return sigma_; }
    [[nodiscard]] double LogDensity(double x) const noexcept { return LogDensityAt(ExpM1MinusX(2.0 * sigma_ * x)); }
    // The same from e = expm1(2 sigma x) - 2 sigma x.
    [[nodiscard]] double LogDensityAt(double e) const noexcept { return logNorm_ - 0.5 * df_ * e; }
    // The x on the left and right of the mode where the density has fallen by a factor exp(-drop).
    [[nodiscard]] double Reach(double drop, bool right) const noexcept {
        return ExpM1MinusXInverse(2.0 * drop / df_, right) / (2.0 * sigma_);
    }
    // The density of S itself at exp(logS), and its logarithmic derivative there.
    [[nodiscard]] double DensityOfS(double logS) const noexcept {
        if (!(logS > -700.0)) return 0.0;
        return portable::Exp(LogDensity(logS / sigma_) - logS) / sigma_;
    }
    [[nodiscard]] double DensitySlopeRatio(double logS) const noexcept {
        // d/ds log f_S(s) = (df - 1) / s - df s = (df (1 - s^2) - 1) / s
        const double s = portable::Exp(logS);
        return (-df_ * portable::Expm1(2.0 * logS) - 1.0) / s;
    }

private:
    double df_;
    double sigma_;
    double logNorm_;
};

// The moments of S that a starting point needs (of W = t S - Z: mean t E[S],
// variance 1 + t^2 Var S, and its skewness and kurtosis).
struct Moments {
    double MeanMinusOne = 0.0; // E[S] - 1
    double Variance = 0.0;
    double Third = 0.0; // third and fourth cumulants
    double Fourth = 0.0;
};

Moments MomentsOfS(double df) noexcept {
    Moments m;
    if (df > 1e5) {
        // E[S] = 1 - 1/(4 df) + 1/(32 df^2) + ..., Var S = 1/(2 df) - 1/(8 df^2) + ...
        const double r = 1.0 / df;
        m.MeanMinusOne = r * (-0.25 + r * (1.0 / 32 + r * 5.0 / 128));
        m.Variance = r * (0.5 - r / 8);
        m.Third = 0.25 * r * r;
        return m;
    }
    // E[S] = sqrt(2 / df) Gamma((df + 1) / 2) / Gamma(df / 2) = J(df + 1) sqrt((df + 1) / df),
    // with J the exact bias correction (the same bits everywhere for whole
    // df); the cumulants from E[S^2] = 1, E[S^3] = E[S] (df + 1) / df,
    // E[S^4] = (df + 2) / df. A starting point needs no more than double.
    const double e = ExactBiasCorrection(df + 1.0) * std::sqrt((df + 1.0) / df);
    const double e2 = e * e;
    m.MeanMinusOne = e - 1.0;
    m.Variance = 1.0 - e2;
    m.Third = e * (2.0 * e2 - 2.0 + 1.0 / df);
    m.Fourth = -2.0 + 2.0 / df + 8.0 * e2 - 4.0 * e2 / df - 6.0 * e2 * e2;
    return m;
}

// Where a tail of W = t S - Z, minus t, is to be found: the Cornish-Fisher
// expansion with the first four cumulants.
double StartingPoint(double t, const Moments &m, double spread, double p) noexcept {
    const double z = NormalQuantile(p);
    const double skew = t * t * t * m.Third / (spread * spread * spread);
    const double kurt = t * t * t * t * m.Fourth / (spread * spread * spread * spread);
    const double z2 = z * z;
    const double cf =
        z + (z2 - 1.0) * skew / 6.0 + (z2 - 3.0) * z * kurt / 24.0 - (2.0 * z2 - 5.0) * z * skew * skew / 36.0;
    const double v = t * m.MeanMinusOne + spread * cf;
    return std::isfinite(v) ? v : t * m.MeanMinusOne + spread * z;
}

// One tail of W at a point (the lower tail P(W <= w), or the upper tail
// P(W > w)), with its first two derivatives in w.
struct TailValue {
    double Tail = 0.0;
    double Slope = 0.0;
    double Curvature = 0.0;
};

// The trapezoid rule in x over the whole of S's distribution:
//   P(W - t <= v) = sum_k omega_k Phi(v - t (exp(sigma x_k) - 1)).
// The integrand is analytic and decays fast on both sides, so the rule
// converges geometrically as the step shrinks; the step resolves both S's
// density (scale 1 in x) and the normal factor (scale 1 / (t sigma exp(sigma x))).
// The nodes and weights belong to the row and serve both bounds and every
// step; a step visits only the nodes where the normal factor is strictly
// between 0 and 1 (the others add a prefix sum or nothing).
class TrapezoidRule {
public:
    static constexpr std::size_t kMaxNodes = 400;

    // False when the row would need more nodes than the rule holds.
    bool Build(const LogChi &chi, double t, double smallestTail) noexcept {
        const double sigma = chi.Sigma();
        const double drop = -portable::Log(std::min(1e-19, smallestTail * 1e-11));
        const double xLeft = chi.Reach(drop, false);
        const double xRight = chi.Reach(drop, true);
        // The step: the rule's error falls like exp(-2 pi b / h) for an
        // integrand analytic in the strip |Im x| < b that does not grow there.
        // The density is analytic in a strip of half-width (pi / 4) sqrt(2 df)
        // (where exp(2 sigma x) turns), and the normal factor of slope
        // t sigma exp(sigma x) grows like exp(slope^2 b^2 / 2) off the axis
        // (taken where the density has fallen by exp(-14)): the step keeps the
        // error below about 1e-15 for both.
        const double steep = t * sigma * portable::Exp(std::min(sigma * chi.Reach(14.0, true), 700.0));
        const double flatStep = std::min(kStep, 0.09 * std::sqrt(2.0 * chi.Df()));
        const double h = flatStep / std::sqrt(1.0 + steep * steep);
        // For small df the left tail (S near 0) is long: exp(sqrt(df / 2) x).
        // Beyond xi0 the nodes then sit at x = xi - L exp((xi0 - xi) / L), which
        // shortens it to a logarithm of itself; the map is analytic and keeps
        // the tail's decay in the strip |Im xi| < (pi / 2) L, which with
        // L = 5 h holds the rule's error as before; near the mode its spacing
        // is h (1 + exp(-5)). (L and xi0 from the step that the density alone
        // needs, so that a steep normal factor does not pull the map in.)
        const double scale = 5.0 * flatStep;
        const double start = -5.0 * scale;
        const bool mapped = xLeft < start;
        const double xiLeft = mapped ? MappedFrom(xLeft, start, scale, h) : xLeft;
        if (!((xRight - xiLeft) / h < static_cast<double>(kMaxNodes) - 4.0)) return false;

        count_ = 0;
        double total = 0.0;
        for (double k = std::floor(xiLeft / h); count_ < kMaxNodes; k += 1.0) {
            const double xi = k * h;
            if (xi > xRight) break;
            const double e = mapped ? portable::Exp((start - xi) / scale) : 0.0;
            const double x = xi - scale * e;
            const double y = 2.0 * sigma * x;
            const double ey = portable::Exp(y);
            weight_[count_] =
                (1.0 + e) * portable::Exp(chi.LogDensityAt(std::fabs(y) > 0.25 ? ey - 1.0 - y : ExpM1MinusX(y)));
            offset_[count_] = t * (std::sqrt(ey) - 1.0);
            total += weight_[count_];
            ++count_;
        }
        Normalise(total);
        return true;
    }

    // The lower tail P(W - t <= v) or the upper tail P(W - t > v).
    [[nodiscard]] TailValue Evaluate(double v, bool upper) const noexcept {
        // offset_ increases with k, so the argument v - offset_ falls. Beyond
        // kFlat a node's factor is 1 to within 2e-18 of itself; below -kZero
        // it is under 1e-38.
        const auto begin = offset_.begin();
        const auto end = begin + static_cast<std::ptrdiff_t>(count_);
        const auto index = [&](double bound) {
            return static_cast<std::size_t>(std::lower_bound(begin, end, bound) - begin);
        };
        const std::size_t from = index(upper ? v - kZero : v - kFlat);
        const std::size_t to = index(upper ? v + kFlat : v + kZero);
        double tail = upper ? above_[to] : below_[from];
        double slope = 0.0;
        double curve = 0.0;
        for (std::size_t k = from; k < to; ++k) {
            const double z = v - offset_[k];
            tail += weight_[k] * Phi(upper ? -z : z);
            const double d = weight_[k] * NormalDensity(z);
            slope += d;
            curve -= z * d;
        }
        return upper ? TailValue{tail, -slope, -curve} : TailValue{tail, slope, curve};
    }

private:
    // The xi that the map x = xi - scale exp((start - xi) / scale) takes to
    // `x`, to within a thousandth of the step h. The map is concave and
    // rising: Newton's steps from x stay at or below the root.
    static double MappedFrom(double x, double start, double scale, double h) noexcept {
        double xi = x;
        for (int i = 0; i < 30; ++i) {
            const double e = portable::Exp((start - xi) / scale);
            const double step = (x - (xi - scale * e)) / (1.0 + e);
            xi += step;
            if (step <= 1e-3 * h) break;
        }
        return xi;
    }

    // The weights sum to one up to the rule's error: normalising also takes
    // out any error in the density's constant. Then the sums below and above
    // each node.
    void Normalise(double total) noexcept {
        below_[0] = 0.0;
        for (std::size_t k = 0; k < count_; ++k) {
            weight_[k] /= total;
            below_[k + 1] = below_[k] + weight_[k];
        }
        above_[count_] = 0.0;
        for (std::size_t k = count_; k-- > 0;)
            above_[k] = above_[k + 1] + weight_[k];
    }

    static constexpr double kStep = 0.75;
    static constexpr double kFlat = 8.7;
    static constexpr double kZero = 13.0;

    std::size_t count_ = 0;
    std::array<double, kMaxNodes> offset_{};
    std::array<double, kMaxNodes> weight_{};
    std::array<double, kMaxNodes + 1> below_{};
    std::array<double, kMaxNodes + 1> above_{};
};

struct Node {
    double At;
    double Weight;
};

// Gauss-Legendre on [0, 1], 24 nodes.
constexpr std::array<Node, 24> kLegendre = {{
    {0.00240639000148931991, 0.0061706148999935997734}, {0.012635722014345250901, 0.014265694314466831591},
    {0.030862723998633620738, 0.022138719408709903084}, {0.056792236497799482893, 0.029649292457718390373},
    {0.089999007013048539023, 0.036673240705540152867}, {0.12993790421072281788, 0.043095080765976637959},
    {0.17595317403151221537, 0.048809326052056944135},  {0.22728926430558023217, 0.053722135057982817391},
    {0.28310324618697743076, 0.057752834026862800677},  {0.34247866015191831281, 0.060835236463901695602},
    {0.40444056626319184542, 0.062918728173414148061},  {0.46797155356869718696, 0.063969097673376078487},
    {0.53202844643130281304, 0.063969097673376078487},  {0.59555943373680815458, 0.062918728173414148061},
    {0.65752133984808168719, 0.060835236463901695602},  {0.71689675381302256924, 0.057752834026862800677},
    {0.77271073569441976783, 0.053722135057982817391},  {0.82404682596848778463, 0.048809326052056944135},
    {0.87006209578927718212, 0.043095080765976637959},  {0.91000099298695146098, 0.036673240705540152867},
    {0.94320776350220051711, 0.029649292457718390373},  {0.96913727600136637926, 0.022138719408709903084},
    {0.9873642779856547491, 0.014265694314466831591},   {0.99759360999851068009, 0.0061706148999935997734},
}};

// The Gauss rule for the weight Phi(-u) on [0, infinity), 20 nodes: exact for
// polynomials of degree 39 (computed once, in 120-digit arithmetic, by the
// Chebyshev algorithm from the weight's moments and the Golub-Welsch method).
constexpr std::array<Node, 20> kPhiTail = {{
    {0.018618362619872048039, 0.023504940993667791096},  {0.097560314965394959926, 0.050663892072038246438},
    {0.23744391646938174563, 0.068772544322721684569},   {0.43486908666804555944, 0.074586485986746814063},
    {0.68537933645430102682, 0.067900910788021698618},   {0.98395623865705795781, 0.05216770407732406896},
    {1.3255106716663161128, 0.033431496279065040202},    {1.7053089927989953816, 0.017517092185905020905},
    {2.1192845832291627458, 0.0073228713789849819608},   {2.5642299831506503886, 0.0023762396612681105122},
    {3.0379011120994713844, 0.00058073829024302622146},  {3.5390824397363653964, 0.00010335187393291910573},
    {4.0676670979792954747, 0.000012881919201660336476}, {4.6248126650875465598, 1.0726634192303485985e-6},
    {5.2132590752737035517, 5.6177264994952353649e-8},   {5.8379713188563039031, 1.7048509619985227615e-9},
    {6.5074857611193586525, 2.6600054216592939483e-11},  {7.2370259498693335271, 1.7602832967658039039e-13},
    {8.057225504178292535, 3.4502392536232830296e-16},   {9.0498025163117369446, 8.2157255830345897193e-20},
}};

// P(S > e^logS) (upper) or P(S <= e^logS) for df >= 1e6, where Boost's
// incomplete gamma function gets slow and, near 1e12, inexact: Temme's
// uniform expansion Q(a, x) = erfc(eta sqrt(a / 2)) / 2 + R with a = df / 2,
// lambda = x / a = S^2, eta^2 / 2 = lambda - 1 - log lambda and
// R = exp(-a eta^2 / 2) / sqrt(2 pi a) (C0(eta) + C1(eta) / a); the next term
// is below 1e-16 of the result from a = 5e5 on. Everything is computed from
// log S, so nothing cancels.
double ChiTailLarge(double df, double logS, bool upper) noexcept {
    const double a = 0.5 * df;
    const double eta = std::copysign(std::sqrt(2.0 * ExpM1MinusX(2.0 * logS)), logS);
    const double c0 = std::fabs(eta) > 0.01
                          ? 1.0 / portable::Expm1(2.0 * logS) - 1.0 / eta
                          : -1.0 / 3 + eta * (1.0 / 12 + eta * (-2.0 / 135 + eta * (1.0 / 864 + eta / 2835)));
    const double c1 = -1.0 / 540 + eta * (-1.0 / 288 + eta / 378);
    const double r = kInverseSqrtTwoPi * portable::Exp(-0.5 * a * eta * eta) / std::sqrt(a) * (c0 + c1 / a);
    return upper ? 0.5 * portable::Erfc(eta * std::sqrt(0.5 * a)) + r
                 : 0.5 * portable::Erfc(-eta * std::sqrt(0.5 * a)) - r;
}

// For a steep normal factor (t sigma well above 1), the window around
// s* = w / t where it is neither 0 nor 1:
//   P(W <= w) = P(S <= s*) + (1/t) int_0^inf Phi(-u) [f(s* + u/t) - f(s* - u/t)] du,
// with f the density of S (0 below 0) and P(S <= s*) the regularised
// incomplete gamma function. The bracket is smooth on the scale t sigma in u,
// so the Gauss rule for Phi(-u) is exact to far below 1e-16 there; where
// s* - u/t reaches 0 within the weight's reach, that half is integrated on
// [0, w] by Gauss-Legendre.
class WindowRule {
public:
    WindowRule(const LogChi &chi, double t) noexcept : chi_(chi), t_(t) {}

    [[nodiscard]] TailValue Evaluate(double v, bool upper) const noexcept {
        const double w = t_ + v;
        if (!(w > 0.0)) {
            const TailValue lower = BelowZero(w);
            return upper ? TailValue{1.0 - lower.Tail, -lower.Slope, 0.0} : lower;
        }
        const double logS = portable::Log1p(v / t_);
        const double a = 0.5 * chi_.Df();
        const double x = a * portable::Exp(2.0 * logS);
        double cdf = 0.0;
        if (chi_.Df() >= 1e6) {
            cdf = ChiTailLarge(chi_.Df(), logS, upper);
        } else {
            cdf = upper ? boost::math::gamma_q(a, x, QuietPolicy()) : boost::math::gamma_p(a, x, QuietPolicy());
        }

        double sum = 0.0;   // int Phi(-u) [f(s* + u/t) - f(s* - u/t)] du
        double slope = 0.0; // the same with f'
        for (const Node &n : kPhiTail) {
            const double up = logS + portable::Log1p(n.At / w);
            const double f = chi_.DensityOfS(up);
            sum += n.Weight * f;
            slope += n.Weight * f * chi_.DensitySlopeRatio(up);
        }
        if (w > kPhiTail.back().At + 2.0) {
            for (const Node &n : kPhiTail) {
                const double down = logS + portable::Log1p(-n.At / w);
                const double f = chi_.DensityOfS(down);
                sum -= n.Weight * f;
                slope -= n.Weight * f * chi_.DensitySlopeRatio(down);
            }
        } else {
            for (const Node &n : kLegendre) {
                const double u = n.At * w;
                const double down = logS + portable::Log1p(-n.At);
                const double f = chi_.DensityOfS(down);
                const double weight = n.Weight * w * Phi(-u);
                sum -= weight * f;
                if (f > 0.0) slope -= weight * f * chi_.DensitySlopeRatio(down);
            }
        }
        const double density = chi_.DensityOfS(logS) / t_ + slope / (t_ * t_);
        const double tail = upper ? cdf - sum / t_ : cdf + sum / t_;
        return upper ? TailValue{tail, -density, 0.0} : TailValue{tail, density, 0.0};
    }

private:
    // w <= 0: P(W <= w) = (1/t) int_0^inf f(r / t) Phi(w - r) dr, on [0, 13 - w]
    // in two Gauss-Legendre panels.
    [[nodiscard]] TailValue BelowZero(double w) const noexcept {
        double tail = 0.0;
        double slope = 0.0;
        const double half = 6.5;
        for (int panel = 0; panel < 2; ++panel) {
            for (const Node &n : kLegendre) {
                const double r = (static_cast<double>(panel) + n.At) * half;
                const double f = chi_.DensityOfS(portable::Log(r / t_)) * n.Weight * half / t_;
                tail += f * Phi(w - r);
                slope += f * NormalDensity(w - r);
            }
        }
        return {tail, slope, 0.0};
    }

    const LogChi &chi_;
    double t_;
};

// The point v where the chosen tail of W - t equals p, by Halley's (or with
// no curvature, Newton's) method on log(tail) - log(p), safeguarded by the
// bracket that every evaluation narrows. A step of at most `done` ends the
// search: the error left after it is of the order of the step's square
// (Newton, 1e-16 of the spread) or cube (Halley, 1e-12 of the spread), relative
// to the spread. The Cornish-Fisher start is usually that close already, so a
// typical bound costs one evaluation.
template <typename Rule>
double SolveTail(const Rule &rule, bool upper, double p, double start, double spread, bool halley) noexcept {
    const double logP = portable::Log(p);
    const double done = (halley ? 1e-4 : 1e-8) * spread;
    double lo = -kInf;
    double hi = kInf;
    double v = start;
    for (int i = 0; i < 200; ++i) {
        const TailValue r = rule.Evaluate(v, upper);
        // The tail falls (upper) or rises (lower) with v.
        const double g = r.Tail > 0.0 ? portable::Log(r.Tail) - logP : -kInf;
        const bool below = upper ? g > 0.0 : g < 0.0; // the root lies above v
        (below ? lo : hi) = v;
        if (g == 0.0) return v;
        const double d1 = r.Slope / r.Tail;
        double step = -g / d1;
        bool bisected = false;
        if (halley && std::isfinite(step)) {
            const double d2 = r.Curvature / r.Tail - d1 * d1;
            const double denominator = 1.0 + 0.5 * step * d2 / d1;
            if (denominator > 0.5 && denominator < 2.0) step /= denominator;
        }
        double next = v + step;
        if (!(next > lo && next < hi)) {
            bisected = true;
            if (std::isfinite(lo) && std::isfinite(hi)) {
                next = 0.5 * (lo + hi);
            } else {
                next =
                    below ? v + spread * (1.0 + static_cast<double>(i)) : v - spread * (1.0 + static_cast<double>(i));
            }
        }
        if (!bisected && std::fabs(next - v) <= done) return next;
        if (std::isfinite(lo) && std::isfinite(hi) && hi - lo <= 1e-15 * std::max(std::fabs(v), spread)) return v;
        v = next;
    }
    return kNaN;
}

// The quantile of S at p (or, upper, at 1 - p); NaN if Boost cannot find it.
double QuantileOfS(double df, double p, bool upper) noexcept {
    const double a = 0.5 * df;
    try {
        const double x =
            upper ? boost::math::gamma_q_inv(a, p, QuietPolicy()) : boost::math::gamma_p_inv(a, p, QuietPolicy());
        return std::sqrt(x / a);
    } catch (...) {
        return kNaN;
    }
}

Interval PositiveT(double t, double df, double tail) noexcept {
    const LogChi chi(df);
    const Moments m = MomentsOfS(df);
    const double spread = portable::Hypot(1.0, t * std::sqrt(m.Variance));
    static thread_local TrapezoidRule rule;
    if (rule.Build(chi, t, tail)) {
        const double lower = SolveTail(rule, false, tail, StartingPoint(t, m, spread, tail), spread, true);
        const double upper = SolveTail(rule, true, tail, StartingPoint(t, m, spread, 1.0 - tail), spread, true);
        return {t + lower, t + upper};
    }
    // A steep normal factor: W is nearly t S, so S's quantiles start the search.
    const WindowRule window(chi, t);
    const auto start = [&](bool upper) {
        // (For df >= 1e6, S is so nearly normal that Cornish-Fisher serves, and
        // Boost's inverse would be slow.)
        const double v = df < 1e6 ? t * (QuantileOfS(df, tail, upper) - 1.0) : kNaN;
        return std::isfinite(v) ? v : StartingPoint(t, m, spread, upper ? 1.0 - tail : tail);
    };
    const double lower = SolveTail(window, false, tail, start(false), spread, false);
    const double upper = SolveTail(window, true, tail, start(true), spread, false);
    return {t + lower, t + upper};
}

} // namespace

double NoncentralTUpperTail(double t, double df, double ncp) noexcept {
    if (!(t > 0.0) || !(t <= 1e300) || !(df >= 1.0) || !std::isfinite(df) || !std::isfinite(ncp)) return kNaN;
    // P(T > t) = P(W < ncp) with W = t S - Z: the lower tail of W at ncp.
    const LogChi chi(df);
    static thread_local TrapezoidRule rule;
    const double v = ncp - t;
    const double tail =
        rule.Build(chi, t, kSmallestTail) ? rule.Evaluate(v, false).Tail : WindowRule(chi, t).Evaluate(v, false).Tail;
    return std::clamp(tail, 0.0, 1.0);
}

Interval NoncentralityInterval(double t, double df, double level) noexcept {
    const double tail = 0.5 * (1.0 - level);
    if (!(df >= 2.0) || !(std::fabs(t) <= 1e300) || !(level > 0.0) || !(tail >= kSmallestTail)) return {kNaN, kNaN};
    if (t == 0.0) {
        const double z = NormalQuantile(tail);
        return {z, -z};
    }
    if (t < 0.0) {
        const Interval mirrored = PositiveT(-t, df, tail);
        return {-mirrored.Upper, -mirrored.Lower};
    }
    return PositiveT(t, df, tail);
}

} // namespace talvern::stats
