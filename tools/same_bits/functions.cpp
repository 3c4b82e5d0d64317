// The functions behind talvern-cli's and the page's numbers, over many
// inputs, each result as a hexadecimal double: compiled natively and with
// em++, the two outputs show which functions give other bits in WebAssembly
// (tools/same_bits/compare.py). Inputs come from a fixed SplitMix64 stream,
// the same on every platform.
#include "stats/bias_correction.h"
#include "stats/design_intervals.h"
#include "stats/noncentral_t.h"
#include "stats/normal_probability.h"
#include "stats/quiet_policy.h"
#include "stats/student_t.h"
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
using namespace talvern::stats;
static std::uint64_t state = 12345;
static std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
static double u01() {
    return static_cast<double>(next() >> 11) * 0x1p-53;
}
static double uni(double a, double b) {
    return a + (b - a) * u01();
}
static void out(const char *name, double x, double y) {
    std::printf("%s %a %a\n", name, x, y);
}
static void out3(const char *name, double a, double b, double c, double r1, double r2) {
    std::printf("%s %a %a %a %a %a\n", name, a, b, c, r1, r2);
}
using Dbl = QuietDoublePolicy;
using Pro = QuietPolicy;
int main(int argc, char **argv) {
    const int N = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::string only = argc > 2 ? argv[2] : "";
    auto want = [&](const char *n) { return only.empty() || only == n; };
    if (want("libm"))
        for (int i = 0; i < N * 10; ++i) {
            double x = uni(-50, 50);
            out("exp", x, std::exp(x));
            x = std::exp(uni(-30, 30));
            out("log", x, std::log(x));
            x = uni(-0.99, 10);
            out("log1p", x, std::log1p(x));
            x = uni(-5, 5);
            out("expm1", x, std::expm1(x));
            x = uni(-6, 27);
            out("erfc", x, std::erfc(x));
            x = std::exp(uni(-1, 14));
            out("lgamma", x, std::lgamma(x));
            x = uni(1, 1e4);
            out("pow075", x, std::pow(x, 0.75));
            x = uni(0, 0.5);
            out("pow_any", x, std::pow(x, uni(-3, 3)));
        }
    if (want("bias")) {
        for (int df = 2; df <= N * 5; ++df)
            out("exactbias", df, ExactBiasCorrection(df));
        for (int i = 0; i < N; ++i) {
            double df = std::floor(std::exp(uni(std::log(2.0), std::log(1e9))));
            out("exactbias", df, ExactBiasCorrection(df));
        }
        for (int df = 2; df <= N * 5; ++df) {
            double a = (df - 1.0) / 2.0;
            out("tdr_dbl", a, boost::math::tgamma_delta_ratio(a, 0.5, Dbl()));
            out("tdr_pro", a, boost::math::tgamma_delta_ratio(a, 0.5, Pro()));
        }
    }
    if (want("normal"))
        for (int i = 0; i < N * 5; ++i) {
            double p = std::exp(uni(std::log(1e-15), std::log(0.5)));
            out("NormalQuantile", p, NormalQuantile(p));
            out("erfc_inv_pro", 2 * p, boost::math::erfc_inv(2 * p, Pro()));
            double z = uni(-8, 8);
            out("NormalProbability", z, NormalProbability(z));
            out("NormalCdf", z, NormalCdf(z));
            out("cdf_normal_dbl", z, boost::math::cdf(boost::math::normal_distribution<double, Dbl>(), z));
            double lvl = uni(0.5, 0.999);
            out("NormalCriticalValue", lvl, NormalCriticalValue(lvl));
        }
    if (want("conv"))
        for (int n = 2; n <= N * 5; ++n) {
            double q = 0.625 / (n + 0.25), p = (0.75 * n - 0.125) / (n + 0.25);
            out("range_pro", n,
                boost::math::quantile(boost::math::complement(boost::math::normal_distribution<double, Pro>(), q)));
            out("range_dbl", n,
                boost::math::quantile(boost::math::complement(boost::math::normal_distribution<double, Dbl>(), q)));
            out("iqr_pro", n, boost::math::quantile(boost::math::normal_distribution<double, Pro>(), p));
            out("iqr_dbl", n, boost::math::quantile(boost::math::normal_distribution<double, Dbl>(), p));
            for (double tail : {0.025, 0.05, 0.005}) {
                out3("tq_pro", n - 1.0, tail, 0,
                     boost::math::quantile(
                         boost::math::complement(boost::math::students_t_distribution<double, Pro>(n - 1.0), tail)),
                     0);
                out3("tq_dbl", n - 1.0, tail, 0,
                     boost::math::quantile(
                         boost::math::complement(boost::math::students_t_distribution<double, Dbl>(n - 1.0), tail)),
                     0);
                out3("StudentUpperQuantile", n - 1.0, tail, 0, StudentUpperQuantile(n - 1.0, tail), 0);
            }
            double tail = uni(1e-6, 0.5), df = std::floor(std::exp(uni(0, std::log(1e5))));
            out3("tq_pro_r", df, tail, 0,
                 boost::math::quantile(
                     boost::math::complement(boost::math::students_t_distribution<double, Pro>(df), tail)),
                 0);
            out3("tq_dbl_r", df, tail, 0,
                 boost::math::quantile(
                     boost::math::complement(boost::math::students_t_distribution<double, Dbl>(df), tail)),
                 0);
        }
    if (want("nct"))
        for (int i = 0; i < N; ++i) {
            double t = uni(-12, 12), df = std::floor(std::exp(uni(std::log(2.0), std::log(2000.0))));
            double lvl = (i % 3 == 0) ? 0.95 : (i % 3 == 1) ? 0.9 : uni(0.5, 0.999);
            Interval r = NoncentralityInterval(t, df, lvl);
            out3("nct", t, df, lvl, r.Lower, r.Upper);
            double a = df / 2, x = a * std::exp(uni(-1, 1));
            out3("gamma_q_dbl", a, x, 0, boost::math::gamma_q(a, x, Dbl()), boost::math::gamma_p(a, x, Dbl()));
            double p = std::exp(uni(-30, -0.01));
            out3("gamma_inv_dbl", a, p, 0, boost::math::gamma_q_inv(a, p, Dbl()),
                 boost::math::gamma_p_inv(a, p, Dbl()));
        }
    return 0;
}
