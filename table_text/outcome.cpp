/*
 * Turns one comparison's six entry texts into a table row through number_text::ComputeOutcome, and
 * quotes cells for messages. ComputeRow copies the item first, returns early on a text fault, then
 * sets kind, message, source and sizes. Only a Complete outcome with a calculator fills the
 * caller's extras and points the row at them.
 */
#include "table_text/outcome.h"

#include <algorithm>
#include <utility>

namespace talvern::table_text {

std::string ShownCell(std::string_view cell) {
    constexpr std::size_t kLongest = 40;
    bool cut = false;
    if (cell.size() > kLongest) {
        // Example: for a 50-byte cell whose byte 40 continues a two-byte character, the cut moves
        // back to 39, so no partial sequence is shown.
        std::size_t end = kLongest;
        // Back to the first byte of a UTF-8 sequence.
        while (end > 0 && (static_cast<unsigned char>(cell[end]) & 0xC0) == 0x80)
            --end;
        cell = cell.substr(0, end);
        cut = true;
    }
    std::string shown = "\"";
    for (const char c : cell)
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return shown + (cut ? "...\"" : "\"");
}

std::optional<number_text::EntryFault> ComputeRow(const number_text::EntryTexts &texts, Rules rules,
                                                  const stats::ExtrasCalculator *calculator, stats::Extras &extras,
                                                  RowResult &row) {
    number_text::EntriesOutcome read = number_text::ComputeOutcome(texts, rules);
    const stats::CalcOutcome &outcome = read.Outcome;
    row.Item = outcome.Item;
    // On a fault the kind, message, source and sizes stay as the caller left them; only Item has
    // been set.
    if (read.Fault) return std::move(read.Fault);
    row.Kind = outcome.Kind;
    row.Message = outcome.Kind == stats::CalcKind::Rejected ? outcome.Message : std::string_view{};
    // A row refused with all six entries given was refused for their values.
    const bool given =
        std::none_of(texts.begin(), texts.end(), [](std::string_view text) { return number_text::IsMissing(text); });
    // A rejection with some entry missing gets no source, since it was refused for lacking input
    // rather than for its values.
    if (outcome.Kind != stats::CalcKind::Rejected || given) row.Source = kMeanSDSource;
    row.Sizes = outcome.Sizes;
    if (calculator != nullptr && outcome.Kind == stats::CalcKind::Complete) {
        extras = calculator->Compute(outcome.Sizes, read.Sizes[0], read.Sizes[1]);
        row.Extra = &extras;
    }
    return std::nullopt;
}

} // namespace talvern::table_text
