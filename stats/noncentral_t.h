#pragma once

// The confidence interval of the noncentrality of a t statistic.
//
// T = (Z + ncp) / S with Z standard normal and S = sqrt(V / df), V chi-square
// with df degrees of freedom, independent. T <= t exactly when ncp <= W with
// W = t S - Z, so P(T <= t) = P(W >= ncp): the noncentralities between which an
// observed t lies with confidence 1 - alpha are the alpha / 2 and 1 - alpha / 2
// quantiles of W. Its distribution function is the one-dimensional integral
//   P(W <= w) = E[Phi(w - t S)],
// which is evaluated by quadrature and inverted by safeguarded Halley or
// Newton steps (its derivative in w is E[phi(w - t S)], the derivative of the
// noncentral t distribution function with respect to the noncentrality).

namespace talvern::stats {

struct Interval {
    double Lower = 0.0;
    double Upper = 0.0;
};

// The noncentrality parameters between which the observed t lies with the
// given confidence: cdf(t; df, Lower) = 1 - alpha / 2, cdf(t; df, Upper) = alpha / 2,
// within 1e-9 times max(|bound|, 1) of the exact values, for every t up to
// 1e300 in size and every df >= 2 (the quadrature works in the coordinates of
// S around 1, so a large df loses nothing). Both NaN for other t or df, for a
// level outside (0, 1), and for one so close to 1 that alpha / 2 < 1e-15.
//
//   NoncentralityInterval(0.0, 10.0, 0.95).Upper ~= 1.959964 (for t = 0, the normal quantile)
[[nodiscard]] Interval NoncentralityInterval(double t, double df, double level) noexcept;

// P(T > t) for T noncentral t with df degrees of freedom and noncentrality
// ncp, for t > 0 and df >= 1 (any real df): the lower tail of W above at ncp,
// by the same quadrature, to within about 1e-14 absolute. NaN for other
// entries.
//
//   NoncentralTUpperTail(1.9739771, 170.0, 3.2787193) ~= 0.9032
[[nodiscard]] double NoncentralTUpperTail(double t, double df, double ncp) noexcept;

} // namespace talvern::stats
