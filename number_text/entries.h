#pragma once

// The six entries of a comparison, from text to two group summaries, as the
// window and talvern-cli read them.

#include "number_text/number_text.h"
#include "stats/effect_sizes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvern::number_text {

// The entries in the library's check order: M1, SD1, N1, M2, SD2, N2.
inline constexpr std::size_t kEntryCount = 6;
inline constexpr std::array<stats::InputItem, kEntryCount> kEntryItems = {stats::InputItem::M1,  stats::InputItem::SD1,
                                                                          stats::InputItem::N1,  stats::InputItem::M2,
                                                                          stats::InputItem::SD2, stats::InputItem::N2};
using EntryTexts = std::array<std::string_view, kEntryCount>;

[[nodiscard]] constexpr bool IsSizeEntry(stats::InputItem item) noexcept {
    return item == stats::InputItem::N1 || item == stats::InputItem::N2;
}

// Which magnitudes a mean or SD may have.
enum class EntryBounds {
    // Any double. For text, not for fields of six characters.
    None,
    // The window's: 0, or 0.00001 to 999999 in size, what six typed characters
    // hold as a plain decimal, so that no result grows past a dozen digits
    // before the point. A size beyond the 64-bit range is, for the window, a
    // size the library refuses with its own message.
    Window,
};

struct EntryFault {
    stats::InputItem Item = stats::InputItem::M1;
    FaultKind Kind = FaultKind::Refused;
    std::string Message; // in the library's words: CellFault, RuleMessage, ...
};

struct Comparison {
    stats::GroupSummary Control;
    stats::GroupSummary Experimental;
};

// Reads the six texts in check order (empty is 0, sizes are cut toward zero)
// into `comparison`; the first entry that is not a number, or not held within
// the bounds, is the fault, and `comparison` is then unspecified.
//
//   ReadEntries({"100", "15", "20", "110", "15", "20"}, EntryBounds::Window, c) == std::nullopt
[[nodiscard]] std::optional<EntryFault> ReadEntries(const EntryTexts &texts, EntryBounds bounds,
                                                    Comparison &comparison);

// Whether a cell of research data is missing: empty, blanks only, or R's NA.
[[nodiscard]] constexpr bool IsMissing(std::string_view text) noexcept {
    // Most cells are numbers: neither blank nor "NA" at either end.
    if (!text.empty() && !IsBlankChar(text.front()) && !IsBlankChar(text.back()) && text.front() != 'N') return false;
    text = TrimBlanks(text);
    return text.empty() || text == "NA";
}

// Reads the six texts as research data: a missing cell is missing; means and
// SDs are any number a double holds; a size is a whole number ("20", "2e1",
// "20.0"; not "20.5"). The first entry that is not a number, not held, or a
// size that is not whole, is the fault; the outcome rules are the library's
// CalculateResearchEffectSizes.
//
//   ReadResearchEntries(EntryTexts{"-5", "2", "10", "NA", "", "10"}, e) == std::nullopt, e.Present[3] == false
[[nodiscard]] std::optional<EntryFault> ReadResearchEntries(std::span<const std::string_view, kEntryCount> texts,
                                                            stats::ResearchEntries &entries);

// Which rules read the entries and choose the outcome.
enum class Rules {
    // For research data (talvern-cli's default): a missing cell (empty or NA)
    // is missing, means may have any sign, sizes are whole numbers of at
    // least 2 (stats::CalculateResearchEffectSizes).
    Research,
    // The window's, exactly: empty is 0, the window's entry bounds, sizes cut
    // toward zero, and stats::CalculateEffectSizes.
    Window,
};

// One comparison from its six texts to its outcome.
struct EntriesOutcome {
    // Text that cannot be read; the outcome is then Rejected at its item.
    std::optional<EntryFault> Fault;
    stats::CalcOutcome Outcome;
    std::array<std::int64_t, 2> Sizes{}; // n1 and n2 as read
};

// Reads the texts by `rules` and computes the outcome: what the window and
// talvern-cli both do with six entries.
//
//   ComputeOutcome({"100", "15", "20", "110", "15", "20"}, Rules::Window).Outcome.Sizes.CohenD ~= 0.6667
[[nodiscard]] EntriesOutcome ComputeOutcome(const EntryTexts &texts, Rules rules);

} // namespace talvern::number_text
