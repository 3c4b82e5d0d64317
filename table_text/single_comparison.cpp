/*
 * Builds the text of one comparison from its entry texts. SingleComparisonText runs ComputeRow,
 * optionally with an extras calculator. It then writes one padded label and value line per
 * statistic the outcome fills, a direction line and, with extras options, an extras block of bias
 * corrections, intervals and NNT lines. SingleComparisonApa always builds a calculator and keeps
 * only Cohen's d and its interval as one ApaLine. Both put a fault or refusal message in the text
 * and return false, and every labelled line goes through AppendLine's 26-character column.
 */
#include "table_text/single_comparison.h"

#include "number_text/number_text.h"
#include "number_text/report.h"
#include "number_text/results.h"
#include "table_text/columns.h"
#include "table_text/outcome.h"
#include "table_text/row_writer.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace talvern::table_text {
namespace {

using stats::CalcKind;

// The forms of the extras' text; the eight statistics keep the window's.
constexpr std::string_view kEffectMask = "+#.000";
constexpr std::string_view kProbabilityMask = "#.000";

std::string Percent(double level) {
    // Round away the binary noise of level * 100 (0.95 * 100 is not 95 exactly).
    return number_text::FormatShortest(std::round(level * 1e12) / 1e10);
}

void AppendLine(std::string &text, std::string_view label, std::string_view value) {
    // Labels are padded by characters, not bytes: "∆" takes three bytes.
    constexpr std::size_t kWidth = 26;
    std::size_t characters = 0;
    // A byte of the form 10xxxxxx is a UTF-8 continuation byte and is not counted, so each
    // character is counted once at its lead byte.
    for (const char c : label)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    text += label;
    // A label of 26 characters or more still gets one space, so the label and value never run
    // together.
    text.append(characters < kWidth ? kWidth - characters : 1, ' ');
    text += value;
    text += '\n';
}

std::string Display(double value, std::string_view mask) {
    return number_text::FormatByMask(value, mask);
}

std::string DisplayInterval(stats::Interval interval) {
    // If either limit is not finite, the whole interval is shown as "(none)" rather than half a
    // bracket.
    if (!std::isfinite(interval.Lower) || !std::isfinite(interval.Upper)) return "(none)";
    return "[" + Display(interval.Lower, kEffectMask) + ", " + Display(interval.Upper, kEffectMask) + "]";
}

// An NNT as "NNTB 3.62" or "NNTH 3.62" (infinite at d = 0).
std::string NntNumber(double magnitude) {
    return number_text::FormatByMask(magnitude, "#.00");
}
std::string DisplayNnt(double nnt) {
    if (!std::isfinite(nnt)) return "infinite";
    // The sign picks the label and the magnitude is shown, so -3.617 becomes "NNTH 3.62" and 3.617
    // becomes "NNTB 3.62".
    return std::string(nnt > 0.0 ? "NNTB " : "NNTH ") + NntNumber(std::fabs(nnt));
}

void AppendNntText(std::string &text, const stats::Extras &x, const stats::ExtrasOptions &options) {
    for (const LabelledText &line : NntLines(x, options))
        AppendLine(text, line.Label, line.Value);
}

void AppendExtrasText(std::string &text, const stats::Extras &x, const stats::ExtrasOptions &options) {
    text += "\nExtras\n";
    AppendLine(text, "Variance of unbiased d", Display(x.UnbiasedDVar, "#.0000"));
    AppendLine(text, "SE of unbiased d", Display(x.UnbiasedDSE, "#.000"));
    // The interval lines and the method line appear only when a CI method is chosen.
    if (options.Method != stats::CiMethod::None) {
        const std::string level = Percent(options.Level) + "% CI";
        AppendLine(text, "Cohen's d " + level, DisplayInterval(x.CohenDCI));
        AppendLine(text, "Unbiased d " + level, DisplayInterval(x.UnbiasedDCI));
        AppendLine(text, "CI method", MethodName(x.MethodUsed));
    }
    // The label names the chosen factor but always names the table correction for the unbiased d
    // shown above, whatever options.Factor is.
    AppendLine(text, "Bias correction used",
               std::string(CorrectionName(options.Factor)) +
                   " (the unbiased d above: " + std::string(CorrectionName(stats::Correction::Table)) + ")");
    AppendLine(text, "Bias correction (table)", Display(x.BiasCorrectionTable, "#.0000"));
    AppendLine(text, "Bias correction (exact)", Display(x.BiasCorrectionExact, "#.000000"));
    AppendLine(text, "Cohen's U3", Display(x.CohenU3, kProbabilityMask));
    AppendLine(text, "Overlap", Display(x.Overlap, kProbabilityMask));
    // The NNT lines are written when either an NNT is asked for or a control event rate is given.
    if (options.Nnt || options.Cer) AppendNntText(text, x, options);
}

// Whether a statistic has a direction (experimental minus control); the
// others are sizes, proportions or spreads, whichever group is the higher.
bool HasDirection(const number_text::Statistic &statistic) noexcept {
    // The statistic is identified by comparing its member pointer, so only these four keep a
    // leading '+' outside the window's rules.
    return statistic.Value == &stats::EffectSizes::MeanDiff || statistic.Value == &stats::EffectSizes::GlassDelta ||
           statistic.Value == &stats::EffectSizes::CohenD || statistic.Value == &stats::EffectSizes::UnbiasedD;
}

std::string_view DirectionText(double meanDiff) noexcept {
    if (meanDiff > 0.0) return "experimental minus control: positive, the experimental mean is the higher";
    if (meanDiff < 0.0) return "experimental minus control: negative, the control mean is the higher";
    return "experimental minus control: zero, the means are equal";
}

} // namespace

std::vector<LabelledText> NntLines(const stats::Extras &x, const stats::ExtrasOptions &options) {
    const bool interval = options.Method != stats::CiMethod::None;
    const std::string level = Percent(options.Level) + "% CI";
    std::vector<LabelledText> lines = {{"NNT (Kraemer & Kupfer)", DisplayNnt(x.NntKk)}};
    // Each NNT is followed by its interval line, indented two spaces, only when there are
    // intervals.
    if (interval) lines.push_back({"  " + level, stats::NntIntervalText(x.NntKkCI, NntNumber)});
    // Without a control event rate, only the Kraemer & Kupfer line and its interval are returned,
    // one or two lines in all.
    if (!options.Cer) return lines;
    lines.push_back(
        {"NNT (Furukawa, CER " + number_text::FormatShortest(*options.Cer) + ")", DisplayNnt(x.NntFurukawa)});
    if (interval) lines.push_back({"  " + level, stats::NntIntervalText(x.NntFurukawaCI, NntNumber)});
    return lines;
}

std::string_view StatisticMask(const number_text::Statistic &statistic, number_text::Rules rules) noexcept {
    std::string_view mask = statistic.Mask;
    // Under the window's rules the mask is left as it is. Otherwise "+#.000" becomes "#.000" for a
    // statistic without direction.
    if (rules != number_text::Rules::Window && !HasDirection(statistic) && mask.starts_with('+')) mask.remove_prefix(1);
    return mask;
}

std::string FaultText(const number_text::EntryFault &fault, const number_text::EntryTexts &texts) {
    std::string text = EntryOption(fault.Item);
    // The cell text is quoted only for a NotANumber fault, since other faults are about a value
    // that did read as a number.
    if (fault.Kind == number_text::FaultKind::NotANumber)
        text += ' ' + ShownCell(texts[static_cast<std::size_t>(fault.Item)]);
    return text + ": " + fault.Message;
}

// "--m1" for the control group's mean.
std::string EntryOption(stats::InputItem item) {
    for (const InputColumn &column : kInputColumns) {
        if (column.Entry == item) return "--" + std::string(column.Key);
    }
    // If no input column gives the item, the result is an empty string, so the text would start
    // with no option name.
    return {};
}

bool SingleComparisonText(const number_text::EntryTexts &texts, number_text::Rules rules,
                          const stats::ExtrasOptions *extras, std::string &text) {
    RowResult row;
    stats::Extras x;
    std::optional<stats::ExtrasCalculator> calculator;
    // Without extras options no calculator is built, and ComputeRow is given a null pointer.
    if (extras != nullptr) calculator.emplace(*extras);
    if (const auto fault = ComputeRow(texts, rules, calculator ? &*calculator : nullptr, x, row)) {
        text = FaultText(*fault, texts) + '\n';
        return false;
    }
    // A rejection with no entry fault still refuses, and its text is the row's own message.
    if (row.Kind == CalcKind::Rejected) {
        text = std::string(row.Message) + '\n';
        return false;
    }
    text.clear();
    // Lines follow the order of kStatistics, and Fills skips the statistics the outcome's kind
    // does not give.
    for (const number_text::Statistic &statistic : number_text::kStatistics) {
        if (number_text::Fills(row.Kind, statistic))
            AppendLine(text, statistic.Label, Display(row.Sizes.*statistic.Value, StatisticMask(statistic, rules)));
    }
    // The direction line is left out under the window's rules and for a pooled-SD-only outcome,
    // which has no mean difference to read.
    if (rules != number_text::Rules::Window && row.Kind != CalcKind::PooledSDOnly)
        AppendLine(text, "Direction", DirectionText(row.Sizes.MeanDiff));
    if (row.Extra != nullptr) AppendExtrasText(text, *row.Extra, *extras);
    return true;
}

bool SingleComparisonApa(const number_text::EntryTexts &texts, number_text::Rules rules,
                         const stats::ExtrasOptions &extras, std::string &text) {
    RowResult row;
    stats::Extras x;
    // The calculator is always built here, because the APA line needs d's interval.
    const stats::ExtrasCalculator calculator(extras);
    if (const auto fault = ComputeRow(texts, rules, &calculator, x, row)) {
        text = FaultText(*fault, texts) + '\n';
        return false;
    }
    // Any outcome but Complete is refused. A rejection gives its own message, and a partial
    // outcome gives a text naming its kind.
    if (row.Kind != CalcKind::Complete) {
        text = row.Kind == CalcKind::Rejected ? std::string(row.Message)
                                              : "Cohen's d Needs Both Groups' Means, SDs and Sizes (the entries give " +
                                                    std::string(KindName(row.Kind)) + ").";
        text += '\n';
        return false;
    }
    const bool interval = extras.Method != stats::CiMethod::None;
    // With no CI method the limits passed to ApaLine are NaN rather than an interval.
    const double none = std::nan("");
    text = number_text::ApaLine({"d", row.Sizes.CohenD, interval ? x.CohenDCI.Lower : none,
                                 interval ? x.CohenDCI.Upper : none, extras.Level, false}) +
           '\n';
    return true;
}

} // namespace talvern::table_text
