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

} // namespace

std::string ApaLine(const ReportedStatistic &s) {
    std::string out(s.Symbol);
    out += " = ";
    AppendValue(out, s.Value, s.AtMostOne);
    if (std::isfinite(s.Lower) && std::isfinite(s.Upper) && s.Level > 0.0 && s.Level < 1.0) {
        out += ", ";
        // Rounded to a millionth of a percent first: 0.95 * 100 is not 95 in binary.
        AppendShortest(out, std::round(s.Level * 1e8) / 1e6);
        out += "% CI [";
        AppendValue(out, s.Lower, s.AtMostOne);
        out += ", ";
        AppendValue(out, s.Upper, s.AtMostOne);
        out += ']';
    }
    return out;
}

} // namespace talvern::number_text
