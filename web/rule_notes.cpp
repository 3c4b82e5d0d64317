/*
 * Builds the sentence the page shows beside a partial outcome. PartialNote gives a note only for
 * the pooled-SD-only and mean-difference-only kinds, and picks the window's or the research rules'
 * wording. The window note reads the entries again under the window's bounds to name each
 * condition that failed. The research note names the missing entries by their labels. Both join
 * their items with Listed.
 */
#include "web/rule_notes.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace talvern::web {
namespace {

// "a, b and c"
std::string Listed(const std::vector<std::string_view> &items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // {"a","b","c"} becomes "a, b and c": ", " goes between items and " and " before the last;
        // one item stands alone, and none gives "".
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

constexpr std::string_view kPooledOnly = "the pooled SD alone";
constexpr std::string_view kMeanDiffOnly = "the mean difference and Glass's \u2206 alone";

std::string WindowNote(const number_text::EntryTexts &texts, stats::CalcKind kind) {
    if (kind == stats::CalcKind::PooledSDOnly) {
        return "The window's rules give " + std::string(kPooledOnly) +
               ": both means are 0 or below, and they take means for scores above 0. "
               "The research rules compute every statistic from these entries.";
    }
    number_text::Comparison c;
    if (number_text::ReadEntries(texts, number_text::EntryBounds::Window, c)) return {};
    std::vector<std::string_view> reasons;
    // The negated test also counts an SD that is NaN as not above 0.
    if (!(c.Experimental.SD > 0.0)) reasons.emplace_back("the experimental group's SD is 0");
    if (c.Control.N <= 2) reasons.emplace_back("the control group has fewer than 3 subjects");
    if (c.Experimental.N <= 2) reasons.emplace_back("the experimental group has fewer than 3 subjects");
    std::string note = "The window's rules give " + std::string(kMeanDiffOnly) + ": " + Listed(reasons) +
                       ", and the other statistics need both SDs above 0 and both groups of 3 or more.";
    // Only a group of exactly 2 adds this sentence.
    if (c.Control.N == 2 || c.Experimental.N == 2) note += " The research rules take groups of 2.";
    return note;
}

std::string ResearchNote(const number_text::EntryTexts &texts, stats::CalcKind kind) {
    if (kind == stats::CalcKind::PooledSDOnly) {
        // Dropping the last 6 characters removes " alone", giving "the pooled SD".
        return "Only " + std::string(kPooledOnly.substr(0, kPooledOnly.size() - 6)) +
               ": no mean is given, and the other statistics need both.";
    }
    // The entries the complete outcome still needs, by their labels.
    constexpr std::array kNeeded{stats::InputItem::SD2, stats::InputItem::N1, stats::InputItem::N2};
    std::vector<std::string_view> missing;
    for (const stats::InputItem item : kNeeded) {
        if (number_text::IsMissing(texts[static_cast<std::size_t>(item)])) missing.push_back(stats::EntryLabel(item));
    }
    // The verb agrees with the count: one missing entry takes "is", more take "are".
    return "Only " + std::string(kMeanDiffOnly.substr(0, kMeanDiffOnly.size() - 6)) + ": " + Listed(missing) +
           (missing.size() == 1 ? " is" : " are") + " missing, and the other statistics need both SDs and both sizes.";
}

} // namespace

std::string PartialNote(const number_text::EntryTexts &texts, stats::CalcKind kind, number_text::Rules rules) {
    // Every other kind gets an empty note, before the rules are looked at.
    if (kind != stats::CalcKind::PooledSDOnly && kind != stats::CalcKind::MeanDiffOnly) return {};
    return rules == number_text::Rules::Window ? WindowNote(texts, kind) : ResearchNote(texts, kind);
}

} // namespace talvern::web
