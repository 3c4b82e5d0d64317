#include "stats/student_t.h"

#include "stats/portable_math/portable_math.h"
#include "stats/quiet_policy.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvern::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Double-double numbers: hi + lo with |lo| <= ulp(hi) / 2, from IEEE
// additions, multiplications, divisions and square roots alone (Dekker's
// products, no fused multiply-add), so the same bits everywhere.
struct DD {
    double Hi = 0.0;
    double Lo = 0.0;
};

DD QuickTwoSum(double a, double b) noexcept {
    const double s = a + b;
    return {s, b - (s - a)};
}

DD TwoSum(double a, double b) noexcept {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DD TwoProduct(double a, double b) noexcept {
    constexpr double kSplit = 134217729.0; // 2^27 + 1
    const double p = a * b;
    const double ca = kSplit * a;
    const double ah = ca - (ca - a);
    const double al = a - ah;
    const double cb = kSplit * b;
    const double bh = cb - (cb - b);
    const double bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD Add(DD x, DD y) noexcept {
    DD s = TwoSum(x.Hi, y.Hi);
    s.Lo += x.Lo + y.Lo;
    return QuickTwoSum(s.Hi, s.Lo);
}

DD Multiply(DD x, DD y) noexcept {
    DD p = TwoProduct(x.Hi, y.Hi);
    p.Lo += x.Hi * y.Lo + x.Lo * y.Hi;
    return QuickTwoSum(p.Hi, p.Lo);
}

DD Multiply(DD x, double y) noexcept {
    return Multiply(x, DD{y, 0.0});
}

DD Divide(DD x, DD y) noexcept {
    const double q1 = x.Hi / y.Hi;
    DD r = Add(x, Multiply(y, -q1));
    const double q2 = r.Hi / y.Hi;
    r = Add(r, Multiply(y, -q2));
    const double q3 = r.Hi / y.Hi;
    return Add(QuickTwoSum(q1, q2), DD{q3, 0.0});
}

DD Divide(DD x, double y) noexcept {
    return Divide(x, DD{y, 0.0});
}

DD Sqrt(DD x) noexcept {
    const double s = std::sqrt(x.Hi);
    const DD r = Add(x, Multiply(TwoProduct(s, s), -1.0));
    return QuickTwoSum(s, r.Hi / (2.0 * s));
}

// arctan(x) for x > 0: a double's arctangent corrected by one step in
// double-double, with sin and cos of it by their Taylor series (the angle is
// below pi / 2, 30 terms reach 1e-33). The correction e solves
// tan(a + e) = x to far below an ulp of a, so the result does not depend on
// the last bits of the C library's atan.
DD ArcTan(DD x) noexcept {
    const double a = std::atan(x.Hi);
    const DD a2 = TwoProduct(a, a);
    DD sine{a, 0.0};
    DD cosine{1.0, 0.0};
    DD term{a, 0.0}; // a^(2k+1) / (2k+1)!, and below a^2k / (2k)!
    DD even{1.0, 0.0};
    for (int i = 1; i <= 15; ++i) {
        const double k = i;
        term = Divide(Multiply(term, a2), -(2.0 * k) * (2.0 * k + 1.0));
        even = Divide(Multiply(even, a2), -(2.0 * k - 1.0) * (2.0 * k));
        sine = Add(sine, term);
        cosine = Add(cosine, even);
    }
    const DD numerator = Add(Multiply(x, cosine), Multiply(sine, -1.0));
    const DD denominator = Add(cosine, Multiply(x, sine));
    return Add(DD{a, 0.0}, Divide(numerator, denominator));
}

// The upper tail of t (> 0) under whole df, from the angle theta with
// tan(theta) = t / sqrt(df) (s = sin, c = cos), by the finite sums of
// Abramowitz and Stegun 26.7.3-4 for A = P(|T| < t):
//   even df = 2m: A = s sum_{k < m} (1/2)_k / k! c^2k,
//   odd df = 2m + 1: A = (2 / pi) (theta + s c sum_{k < m} k! / (3/2)_k c^2k),
// and Q = (1 - A) / 2, or for odd df (arctan(sqrt(df) / t) - s c sum) / pi.
// In double-double the difference keeps its digits, for tails down to far
// below the smallest a level gives; every step is an IEEE operation.
DD UpperTail(double t, double df) noexcept {
    const DD t2 = TwoProduct(t, t);
    const DD total = Add(DD{df, 0.0}, t2); // df + t^2
    const DD c2 = Divide(DD{df, 0.0}, total);
    const DD root = Sqrt(total);
    const bool even = std::fmod(df, 2.0) == 0.0;
    // df <= kExactTQuantileMaxDf: the count fits an int.
    const int m = static_cast<int>(even ? df / 2.0 : (df - 1.0) / 2.0);
    DD term{1.0, 0.0};
    DD sum{};
    for (int i = 0; i < m; ++i) {
        const double k = i;
        sum = Add(sum, term);
        term = even ? Divide(Multiply(Multiply(term, c2), 2.0 * k + 1.0), 2.0 * k + 2.0)
                    : Divide(Multiply(Multiply(term, c2), 2.0 * k + 2.0), 2.0 * k + 3.0);
    }
    if (even) { // (1 - s sum) / 2, s = t / sqrt(df + t^2)
        const DD a = Divide(Multiply(sum, t), root);
        return Multiply(Add(DD{1.0, 0.0}, Multiply(a, -1.0)), 0.5);
    }
    constexpr DD kInversePi{0.31830988618379069, -1.9678676675182486e-17};
    const DD sqrtDf = Sqrt(DD{df, 0.0});
    // s c = t sqrt(df) / (df + t^2)
    const DD sc = Divide(Multiply(sqrtDf, t), total);
    const DD angle = ArcTan(Divide(sqrtDf, DD{t, 0.0}));
    return Multiply(Add(angle, Multiply(Multiply(sum, sc), -1.0)), kInversePi);
}

// The density of t, to the accuracy a Newton step needs.
double Density(double t, double df) noexcept {
    const double logNorm = portable::LogGamma((df + 1.0) / 2.0) - portable::LogGamma(df / 2.0) -
                           0.5 * portable::Log(df * 3.14159265358979323846);
    return portable::Exp(logNorm - (df + 1.0) / 2.0 * portable::Log1p(t * t / df));
}

double BoostQuantile(double df, double tail) noexcept {
    const boost::math::students_t_distribution<double, QuietPolicy> t(df);
    return boost::math::quantile(boost::math::complement(t, tail));
}

} // namespace

double StudentUpperQuantile(double df, double tail) noexcept {
    if (!(df >= 1.0) || !(tail > 0.0 && tail < 0.5)) return kNaN;
    if (!HasExactTQuantile(df)) return BoostQuantile(df, tail);
    const boost::math::students_t_distribution<double, QuietDoublePolicy> dist(df);
    double t = boost::math::quantile(boost::math::complement(dist, tail));
    if (!(t > 0.0)) return BoostQuantile(df, tail);
    // Newton's method on the tail in double-double: the residual is exact to
    // far below an ulp, so the iteration settles on the double nearest the
    // root whatever its start (Boost.Math's double quantile, whose last bits
    // vary by platform). A step that only swaps two neighbours ends on the
    // smaller, as one that changes nothing ends.
    double previous = kNaN;
    for (int i = 0; i < 20; ++i) {
        const DD q = UpperTail(t, df);
        const double residual = (q.Hi - tail) + q.Lo;
        const double next = t + residual / Density(t, df);
        if (next == t) break;
        if (next == previous) {
            t = std::min(t, next);
            break;
        }
        previous = t;
        t = next;
    }
    return t;
}

} // namespace talvern::stats
