#pragma once

// The eight statistics as every program shows them: their order, their
// names, their display masks and which outcomes fill them.

#include "stats/effect_sizes.h"

#include <array>
#include <string_view>

namespace talvern::number_text {

struct Statistic {
    std::string_view Column; // talvern-cli's column: "pooled_sd"
    std::string_view Label;  // a person's name for it: "Pooled SD"
    double stats::EffectSizes::*Value;
    std::string_view Mask; // the window's display form
};

// In the window's reading order, top to bottom, left to right.
inline constexpr std::array<Statistic, 8> kStatistics = {{
    {"pooled_sd", "Pooled SD", &stats::EffectSizes::PooledSD, "#.00"},
    {"mean_diff", "Mean difference", &stats::EffectSizes::MeanDiff, "+#.00"},
    {"glass_delta", "Glass's \u2206", &stats::EffectSizes::GlassDelta, "+#.000"},
    {"cohen_d", "Cohen's d", &stats::EffectSizes::CohenD, "+#.000"},
    {"r_besd", "r (BESD)", &stats::EffectSizes::RBESD, "+#.000"},
    {"unbiased_d", "Unbiased d", &stats::EffectSizes::UnbiasedD, "+#.000"},
    {"unbiased_d_sd", "SD of unbiased d", &stats::EffectSizes::UnbiasedDSD, "+#.000"},
    {"cles", "CLES", &stats::EffectSizes::CLES, "#.000"},
}};

// Whether an outcome of `kind` fills `statistic` (see stats::CalcKind).
[[nodiscard]] constexpr bool Fills(stats::CalcKind kind, const Statistic &statistic) noexcept {
    switch (kind) {
    case stats::CalcKind::PooledSDOnly: return statistic.Value == &stats::EffectSizes::PooledSD;
    case stats::CalcKind::MeanDiffOnly:
        return statistic.Value == &stats::EffectSizes::MeanDiff || statistic.Value == &stats::EffectSizes::GlassDelta;
    case stats::CalcKind::Rejected: return false;
    case stats::CalcKind::Complete: return true;
    }
    return false;
}

// The statistic whose value is `value`.
[[nodiscard]] constexpr const Statistic &StatisticOf(double stats::EffectSizes::*value) noexcept {
    for (const Statistic &statistic : kStatistics) {
        if (statistic.Value == value) return statistic;
    }
    return kStatistics.front();
}

} // namespace talvern::number_text
