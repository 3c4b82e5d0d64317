#pragma once

// One comparison as talvern-cli writes it in text.

#include "number_text/entries.h"
#include "number_text/results.h"
#include "stats/effect_sizes.h"
#include "stats/meta_analysis.h"

#include <string>
#include <vector>

namespace talvern::table_text {

struct LabelledText {
    std::string Label;
    std::string Value;
};

// The numbers needed to treat of the extras, as one comparison's text says
// them: Kraemer & Kupfer's, then Furukawa's with a control event rate, each
// followed by its interval (in Altman's words) when there are intervals.
//
//   NntLines(x of d 0.5, {.Cer = 0.2}).front() == {"NNT (Kraemer & Kupfer)", "NNTB 3.62"}
[[nodiscard]] std::vector<LabelledText> NntLines(const stats::Extras &x, const stats::ExtrasOptions &options);

// "--m1" for the control group's mean: the option that gives an entry.
//
//   EntryOption(stats::InputItem::SD2) == "--sd2"
[[nodiscard]] std::string EntryOption(stats::InputItem item);

// The mask a statistic is shown by under `rules`: the window's, without the
// sign of a statistic that has no direction (r (BESD), the pooled SD, the SD
// of the unbiased d) outside the window's rules, which keep the window's text.
//
//   StatisticMask(number_text::StatisticOf(&stats::EffectSizes::RBESD), Rules::Research) == "#.000"
[[nodiscard]] std::string_view StatisticMask(const number_text::Statistic &statistic,
                                             number_text::Rules rules) noexcept;

// The entry at fault with its message, and what it held when that was not a
// number:
//
//   FaultText({SD1, FaultKind::NotANumber, message}, texts) == "--sd1 \"1/2\": " + message  (texts[1] "1/2")
[[nodiscard]] std::string FaultText(const number_text::EntryFault &fault, const number_text::EntryTexts &texts);

// The single comparison as the window shows it: one labelled line per
// statistic the outcome fills, in the window's display forms (outside the
// window's rules without a sign on those that have no direction, and with a
// line that says which way the differences run); with `extras`, the extras
// after them. Returns false for a refusal (whose message is then the text).
[[nodiscard]] bool SingleComparisonText(const number_text::EntryTexts &texts, number_text::Rules rules,
                                        const stats::ExtrasOptions *extras, std::string &text);

// The single comparison as the line a paper needs (number_text::ApaLine):
// Cohen's d with its interval by `extras` (none with CiMethod::None). Returns
// false for a refusal, or an outcome without d, whose message is the text.
//
//   texts 100, 15, 20, 110, 15, 20 -> "d = 0.67, 95% CI [0.02, 1.30]\n"
[[nodiscard]] bool SingleComparisonApa(const number_text::EntryTexts &texts, number_text::Rules rules,
                                       const stats::ExtrasOptions &extras, std::string &text);

} // namespace talvern::table_text
