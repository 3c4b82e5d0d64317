#pragma once

// The elementary functions behind the statistics, with the same bits on every
// platform. The C library's own differ in the last bits: glibc chooses FMA
// variants of exp, log and pow at run time, and musl (the C library in
// WebAssembly) has other erfc, expm1 and log1p than glibc or MinGW's. These are
// musl's (musl/, MIT licence, musl/COPYRIGHT), built from the same source
// everywhere with -ffp-contract=off: with IEEE doubles and no fused
// multiply-add, the same operations give the same bits natively and in the
// browser. musl's exp, log and pow are within 0.52 ulp; erfc, expm1, log1p and
// lgamma within about 1 ulp for the arguments the statistics pass.

extern "C" {
double talvern_musl_exp(double x) noexcept;
double talvern_musl_log(double x) noexcept;
double talvern_musl_expm1(double x) noexcept;
double talvern_musl_log1p(double x) noexcept;
double talvern_musl_erfc(double x) noexcept;
double talvern_musl_pow(double x, double y) noexcept;
double talvern_musl_hypot(double x, double y) noexcept;
double talvern_musl_lgamma_r(double x, int *sign) noexcept;
}

namespace talvern::stats::portable {

inline double Exp(double x) noexcept {
    return talvern_musl_exp(x);
}
inline double Log(double x) noexcept {
    return talvern_musl_log(x);
}
inline double Expm1(double x) noexcept {
    return talvern_musl_expm1(x);
}
inline double Log1p(double x) noexcept {
    return talvern_musl_log1p(x);
}
inline double Erfc(double x) noexcept {
    return talvern_musl_erfc(x);
}
inline double Pow(double x, double y) noexcept {
    return talvern_musl_pow(x, y);
}
inline double Hypot(double x, double y) noexcept {
    return talvern_musl_hypot(x, y);
}
// log |Gamma(x)|.
inline double LogGamma(double x) noexcept {
    int sign = 0;
    return talvern_musl_lgamma_r(x, &sign);
}

} // namespace talvern::stats::portable
