#pragma once

// The calculator's fields, each with its label: the six entries, then the
// eight results. The window builds its fields and labels from these rows, and
// the tests read them.

#include "number_text/results.h"
#include "stats/effect_sizes.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace talvern {

struct CalculatorField {
    const char *Name;  // the field: "M1Fld"
    const char *Label; // its label, by whose text screen readers announce the field
    // An entry: which one; its label says stats::EntryLabel.
    std::optional<stats::InputItem> Entry;
    // A result: the statistic it shows (in its number_text display mask), and
    // its label's text.
    double stats::EffectSizes::*Result = nullptr;
    const char *ResultText = "";
    const char *ToolTip = ""; // the label's
};

inline constexpr std::array<CalculatorField, 14> kCalculatorFields = {{
    {"M1Fld", "StaticText1", stats::InputItem::M1},
    {"SD1Fld", "StaticText6", stats::InputItem::SD1},
    {"N1Fld", "StaticText7", stats::InputItem::N1},
    {"M2Fld", "StaticText2", stats::InputItem::M2},
    {"SD2Fld", "StaticText3", stats::InputItem::SD2},
    {"N2Fld", "StaticText8", stats::InputItem::N2},
    {"PooledSDFld", "StaticText9", std::nullopt, &stats::EffectSizes::PooledSD, "Pooled Standard Deviation"},
    {"MeanDiffFld", "StaticText10", std::nullopt, &stats::EffectSizes::MeanDiff, "Mean Difference"},
    {"gFld", "StaticText15", std::nullopt, &stats::EffectSizes::GlassDelta, "Glass's \u2206",
     "Uses sd of control group, rather than pooled sd, as denominator."},
    {"dFld", "EffectSizeText", std::nullopt, &stats::EffectSizes::CohenD, "Cohen's d",
     "Uses pooled standard deviations. Assumes compared distributions are normal and have equal variances."},
    {"dCorrectFld", "StaticText11", std::nullopt, &stats::EffectSizes::RBESD, "r (BESD)"},
    {"HedgesFld", "StaticText13", std::nullopt, &stats::EffectSizes::UnbiasedD, "Hedges's Unbiased d"},
    {"sdFld", "StaticText14", std::nullopt, &stats::EffectSizes::UnbiasedDSD, "Standard Deviation of Unbiased d"},
    {"CLEFFld", "StaticText12", std::nullopt, &stats::EffectSizes::CLES, "Common Language Effect Size",
     "The common language effect size of McGraw and Wong (1992), which Grissom (1994) calls the probability of "
     "superiority: the probability of the superior outcome of one treatment over another. Equivalent to AUC of ROC."},
}};

// The entries in the library's check order (stats::InputItem).
inline constexpr std::span<const CalculatorField, 6> kEntryFields{kCalculatorFields.data(), 6};
// The results in number_text::kStatistics's order.
inline constexpr std::span<const CalculatorField, 8> kResultFields{kCalculatorFields.data() + 6, 8};

[[nodiscard]] constexpr const CalculatorField &EntryField(stats::InputItem item) noexcept {
    return kEntryFields[static_cast<std::size_t>(item)];
}
[[nodiscard]] constexpr const CalculatorField &ResultField(double stats::EffectSizes::*statistic) noexcept {
    for (const CalculatorField &field : kResultFields) {
        if (field.Result == statistic) return field;
    }
    return kResultFields[0];
}

namespace detail {
constexpr bool FieldsInOrder() noexcept {
    for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
        if (kEntryFields[i].Entry != static_cast<stats::InputItem>(i)) return false;
    }
    for (std::size_t i = 0; i < kResultFields.size(); ++i) {
        if (kResultFields[i].Result != number_text::kStatistics[i].Value) return false;
    }
    return true;
}
} // namespace detail
static_assert(detail::FieldsInOrder(), "the entries in stats::InputItem's order, the results in kStatistics's");

// The text of the field's label: "Mean of Control Group", "Cohen's d".
[[nodiscard]] inline std::string_view LabelText(const CalculatorField &field) noexcept {
    return field.Entry ? stats::EntryLabel(*field.Entry) : std::string_view(field.ResultText);
}

} // namespace talvern
