#include "number_text/entries.h"

#include "number_text/number_text.h"

#include <cmath>
#include <cstdint>

namespace talvern::number_text {
namespace {

using stats::EntryLabel;
using stats::InputItem;

constexpr double kSmallestWindowEntry = 0.00001;
constexpr double kLargestWindowEntry = 999999.0;

std::string Message(InputItem item, std::string_view rule) {
    std::string message(EntryLabel(item));
    message += ' ';
    message += rule;
    return message;
}

EntryFault NoNumber(InputItem item, NumberError error) {
    return EntryFault{item, KindOf(error), CellFault(EntryLabel(item), error)};
}

EntryFault BeyondSigned64(InputItem item) {
    return EntryFault{item, FaultKind::OutOfRange,
                      Message(item, "Must Be Within the Range of a Signed 64-bit Integer.")};
}

std::optional<EntryFault> SizeFault(InputItem item, const ParsedSize &size, EntryBounds bounds) {
    if (size.Error == NumberError::NotANumber) return NoNumber(item, NumberError::NotANumber);
    if (!size.Error) return std::nullopt;
    if (bounds == EntryBounds::Window)
        return EntryFault{item, FaultKind::OutOfRange, std::string(stats::RejectionMessage(item))};
    return BeyondSigned64(item);
}

std::optional<EntryFault> ValueFault(InputItem item, const ParsedNumber &number, EntryBounds bounds) {
    if (number.Error == NumberError::NotANumber) return NoNumber(item, NumberError::NotANumber);
    if (bounds == EntryBounds::Window) {
        const double size = std::fabs(number.Value);
        if (number.Error || size > kLargestWindowEntry || (size != 0.0 && size < kSmallestWindowEntry))
            return EntryFault{item, FaultKind::OutOfRange,
                              Message(item, "Must Be 0 or Between 0.00001 and 999999 in Size.")};
        return std::nullopt;
    }
    if (number.Error) return NoNumber(item, *number.Error);
    return std::nullopt;
}

// A size written as at most 15 digits, which a double holds exactly: what
// ReadNumber and SizeOf make of it, without the double. False, with `size`
// untouched, for any other text.
bool ReadPlainSize(std::string_view text, std::int64_t &size) noexcept {
    constexpr std::size_t kExactDigits = 15;
    if (text.empty() || text.size() > kExactDigits) return false;
    std::int64_t digits = 0;
    for (const char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        if (digit > 9) return false;
        digits = digits * 10 + static_cast<std::int64_t>(digit);
    }
    size = digits;
    return true;
}

// Reads one entry of research data into its place in `group`, unless it is
// missing (`present`); the fault when it cannot be read.
std::optional<EntryFault> ReadResearchEntry(std::string_view text, InputItem item, bool &present,
                                            stats::GroupSummary &group) {
    present = !IsMissing(text);
    if (!present) return std::nullopt;
    const ParsedNumber number = ReadNumber(text);
    if (number.Error == NumberError::NotANumber) return NoNumber(item, NumberError::NotANumber);
    if (IsSizeEntry(item)) {
        const ParsedSize size = SizeOf(number);
        if (size.Error) return BeyondSigned64(item);
        if (number.Error || number.Value != static_cast<double>(size.Value))
            return EntryFault{item, FaultKind::Refused,
                              std::string(stats::RuleMessage(item, stats::EntryRule::NotWhole))};
        group.N = size.Value;
        return std::nullopt;
    }
    if (number.Error) return NoNumber(item, *number.Error);
    (item == InputItem::M1 || item == InputItem::M2 ? group.Mean : group.SD) = number.Value;
    return std::nullopt;
}

} // namespace

std::optional<EntryFault> ReadEntries(const EntryTexts &texts, EntryBounds bounds, Comparison &comparison) {
    std::array<stats::GroupSummary *, 2> groups = {&comparison.Control, &comparison.Experimental};
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const InputItem item = kEntryItems[i];
        stats::GroupSummary &group = *groups[i / 3];
        std::optional<EntryFault> fault;
        if (IsSizeEntry(item)) {
            const ParsedSize size = ReadSize(texts[i]);
            fault = SizeFault(item, size, bounds);
            group.N = size.Value;
        } else {
            const ParsedNumber number = ReadNumber(texts[i]);
            fault = ValueFault(item, number, bounds);
            (i % 3 == 0 ? group.Mean : group.SD) = number.Value;
        }
        if (fault) return fault;
    }
    return std::nullopt;
}

std::optional<EntryFault> ReadResearchEntries(std::span<const std::string_view, kEntryCount> texts,
                                              stats::ResearchEntries &entries) {
    for (std::size_t first = 0; first < kEntryCount; first += 3) {
        stats::GroupSummary &group = first == 0 ? entries.Control : entries.Experimental;
        // The usual cells in one short pass each, as the general path reads them.
        const auto read = [&](std::size_t i, bool plain) {
            entries.Present[i] = plain;
            return plain ? std::nullopt : ReadResearchEntry(texts[i], kEntryItems[i], entries.Present[i], group);
        };
        if (auto fault = read(first, ReadPlainDecimal(texts[first], group.Mean))) return fault;
        if (auto fault = read(first + 1, ReadPlainDecimal(texts[first + 1], group.SD))) return fault;
        if (auto fault = read(first + 2, ReadPlainSize(texts[first + 2], group.N))) return fault;
    }
    return std::nullopt;
}

EntriesOutcome ComputeOutcome(const EntryTexts &texts, Rules rules) {
    EntriesOutcome result;
    stats::GroupSummary control;
    stats::GroupSummary experimental;
    if (rules == Rules::Window) {
        Comparison groups;
        result.Fault = ReadEntries(texts, EntryBounds::Window, groups);
        control = groups.Control;
        experimental = groups.Experimental;
        if (!result.Fault) result.Outcome = stats::CalculateEffectSizes(control, experimental);
    } else {
        stats::ResearchEntries entries;
        result.Fault = ReadResearchEntries(texts, entries);
        control = entries.Control;
        experimental = entries.Experimental;
        if (!result.Fault) result.Outcome = stats::CalculateResearchEffectSizes(entries);
    }
    if (result.Fault) {
        result.Outcome = {};
        result.Outcome.Item = result.Fault->Item;
        return result;
    }
    result.Sizes = {control.N, experimental.N};
    return result;
}

} // namespace talvern::number_text
