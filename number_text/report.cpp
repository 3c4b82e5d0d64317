#include "number_text/report.h"

#include "number_text/number_text.h"

#include <cmath>

namespace talvern::number_text {
namespace {

void AppendValue(std::string &out, double value, bool atMostOne) {
    const std::string text = FormatByMask(value, "#.00");
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
    // "0.45" is written ".45" and "-0.45" "-.45"; "1.00" keeps its digit.
    if (atMostOne && digits.starts_with("0.")) {
        if (negative) out += '-';
        out += digits.substr(1);
    } else {
        out += text;
    }
}

// "95%": rounded to a millionth of a percent first, as 0.95 * 100 is not 95 in binary.
void AppendLevel(std::string &out, double level) {
    AppendShortest(out, std::round(level * 1e8) / 1e6);
    out += '%';
}

void AppendInterval(std::string &out, double lower, double upper) {
    out += '[';
    AppendValue(out, lower, false);
    out += ", ";
    AppendValue(out, upper, false);
    out += ']';
}

// tau2 to three decimals; at the boundary 0, not a rounded "0.000" that could be any small value.
std::string Tau2Text(double tau2) {
    return tau2 == 0.0 ? "0" : FormatByMask(tau2, "#.000");
}

std::string ModelPhrase(const stats::PoolResult &r) {
    std::string out = r.Model == stats::PoolModel::FE
                          ? "Fixed-effect meta-analysis"
                          : "Random-effects meta-analysis (" + std::string(stats::ModelName(r.Model));
    if (r.Test != stats::PoolTest::Z) {
        out += r.Model == stats::PoolModel::FE ? " (" : ", ";
        out += r.Test == stats::PoolTest::Knha ? "Hartung-Knapp" : "Hartung-Knapp, ad hoc";
        out += ')';
    } else if (r.Model != stats::PoolModel::FE) {
        out += ')';
    }
    return out + ", k = " + std::to_string(r.K);
}

void AppendHeterogeneity(std::string &out, const stats::PoolResult &r) {
    if (r.Tau2) {
        out += "; tau\u00b2 = ";
        out += Tau2Text(*r.Tau2);
    } else if (r.Q && r.QDf) {
        out += "; Q(";
        AppendShortest(out, *r.QDf);
        out += ") = " + FormatByMask(*r.Q, "#.00");
    }
    if (r.I2) out += ", I\u00b2 = " + std::to_string(std::lround(*r.I2)) + '%';
}

} // namespace

std::string ApaP(double p) {
    if (p < 0.001) return "p < .001";
    if (p > 0.999) return "p > .999";
    const std::string text = FormatByMask(p, "#.000");
    return "p = " + text.substr(text.starts_with("0.") ? 1 : 0);
}

std::string PooledLine(const stats::PoolResult &r, std::string_view symbol, double level) {
    std::string out = ModelPhrase(r) + ": ";
    out += ApaLine({symbol, r.Estimate, r.CiLower.value_or(NAN), r.CiUpper.value_or(NAN), level, false});
    if (r.Pval) out += ", " + ApaP(*r.Pval);
    AppendHeterogeneity(out, r);
    if (r.PiLower && r.PiUpper) {
        out += "; ";
        AppendLevel(out, level);
        out += " prediction interval ";
        AppendInterval(out, *r.PiLower, *r.PiUpper);
    }
    return out;
}

namespace {

std::string Percent(double value) {
    return std::to_string(std::lround(value)) + '%';
}

void AppendTau2Interval(std::string &out, const stats::PoolResult &r, double level) {
    if (!r.Tau2CiLower || !r.Tau2CiUpper) return;
    out += "; tau\u00b2 ";
    AppendLevel(out, level);
    out += " CI [" + Tau2Text(*r.Tau2CiLower) + ", " + Tau2Text(*r.Tau2CiUpper) + ']';
    if (r.I2CiLower && r.I2CiUpper) {
        out += ", I\u00b2 ";
        AppendLevel(out, level);
        out += " CI [" + Percent(*r.I2CiLower) + ", " + Percent(*r.I2CiUpper) + ']';
    }
}

void AppendEgger(std::string &out, const stats::EggerResult *e) {
    if (e == nullptr || !e->Valid) return;
    out += "; Egger's test ";
    if (e->Df) {
        out += "t(";
        AppendShortest(out, *e->Df);
        out += ')';
    } else {
        out += 'z';
    }
    out += " = " + FormatByMask(e->Statistic, "#.00") + ", " + ApaP(e->Pval);
}

void AppendTrimFill(std::string &out, const stats::TrimFillResult *t, std::string_view symbol, double level) {
    if (t == nullptr || !t->Valid) return;
    out += "; trim-and-fill: ";
    out += t->K0 == 0 ? "no study" : std::to_string(t->K0) + (t->K0 == 1 ? " study" : " studies");
    out += " filled on the ";
    out += stats::SideName(t->FilledSide);
    if (t->K0 == 0) return;
    out += ", ";
    out += ApaLine(
        {symbol, t->Filled.Estimate, t->Filled.CiLower.value_or(NAN), t->Filled.CiUpper.value_or(NAN), level, false});
}

} // namespace

std::string PooledDetails(const stats::PoolResult &r, const stats::EggerResult *egger,
                          const stats::TrimFillResult *trimFill, std::string_view symbol, double level) {
    std::string out;
    if (r.Q && r.QDf && r.QPval) {
        out += "Q(";
        AppendShortest(out, *r.QDf);
        out += ") = " + FormatByMask(*r.Q, "#.00") + ", " + ApaP(*r.QPval);
    }
    AppendTau2Interval(out, r, level);
    AppendEgger(out, egger);
    AppendTrimFill(out, trimFill, symbol, level);
    if (out.starts_with("; ")) out.erase(0, 2);
    return out;
}

std::string ApaLine(const ReportedStatistic &s) {
    std::string out(s.Symbol);
    out += " = ";
    AppendValue(out, s.Value, s.AtMostOne);
    if (std::isfinite(s.Lower) && std::isfinite(s.Upper) && s.Level > 0.0 && s.Level < 1.0) {
        out += ", ";
        AppendLevel(out, s.Level);
        out += " CI [";
        AppendValue(out, s.Lower, s.AtMostOne);
        out += ", ";
        AppendValue(out, s.Upper, s.AtMostOne);
        out += ']';
    }
    return out;
}

} // namespace talvern::number_text
