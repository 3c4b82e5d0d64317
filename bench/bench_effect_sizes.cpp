// Cost of one call of CalculateEffectSizes for each kind of outcome.
// Run: build/release/bench/bench_effect_sizes (a figure, not a test).

#include "stats/effect_sizes.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using talvern::stats::CalculateEffectSizes;
using talvern::stats::GroupSummary;

void Calculate(benchmark::State &state, GroupSummary control, GroupSummary experimental) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(control);
        benchmark::DoNotOptimize(experimental);
        auto outcome = CalculateEffectSizes(control, experimental);
        benchmark::DoNotOptimize(outcome);
    }
}

// A spread of realistic rows, so that branch prediction does not see one
// input over and over.
void CalculateMixed(benchmark::State &state) {
    static constexpr std::array<std::array<GroupSummary, 2>, 8> rows = {{
        {{{100, 15, 20}, {110, 15, 20}}},
        {{{5, 1, 10}, {6, 2, 10}}},
        {{{12.4, 3.1, 48}, {10.2, 2.9, 51}}},
        {{{0, 10, 20}, {0, 12, 25}}},
        {{{50, 10, 0}, {55, 0, 0}}},
        {{{0, 0, 0}, {0, 0, 0}}},
        {{{3.3, 0.8, 7}, {3.9, 1.1, 9}}},
        {{{250, 40, 300}, {238, 44, 310}}},
    }};
    std::size_t i = 0;
    for (auto _ : state) {
        const auto &row = rows[i++ % rows.size()];
        auto outcome = CalculateEffectSizes(row[0], row[1]);
        benchmark::DoNotOptimize(outcome);
    }
}

BENCHMARK_CAPTURE(Calculate, Complete_TableFactor, GroupSummary{100, 15, 20}, GroupSummary{110, 15, 20});
BENCHMARK_CAPTURE(Calculate, Complete_FormulaFactor, GroupSummary{100, 15, 200}, GroupSummary{110, 15, 200});
BENCHMARK_CAPTURE(Calculate, PooledSDOnly, GroupSummary{0, 10, 20}, GroupSummary{0, 12, 25});
BENCHMARK_CAPTURE(Calculate, MeanDiffOnly, GroupSummary{50, 10, 0}, GroupSummary{55, 0, 0});
BENCHMARK_CAPTURE(Calculate, Rejected, GroupSummary{0, 0, 0}, GroupSummary{0, 0, 0});
BENCHMARK(CalculateMixed);

} // namespace
