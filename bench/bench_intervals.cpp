// Cost per row of the noncentral t confidence interval of talvern-cli's
// extras (both bounds), on a spread of rows so that no one input repeats.
// Run: build/release/bench/bench_intervals (a figure, not a test); the
// us_per_row counter is the figure.

#include "stats/meta_analysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using talvern::stats::NoncentralityInterval;

struct Row {
    double T;
    double Df;
};

// Groups of lo to hi subjects each and Cohen's d in [-dMax, dMax].
std::vector<Row> MakeRows(std::int64_t lo, std::int64_t hi, double dMax) {
    std::mt19937_64 random(20261213);
    std::uniform_int_distribution<std::int64_t> size(lo, hi);
    std::uniform_real_distribution<double> effect(-dMax, dMax);
    std::vector<Row> rows(4096);
    for (Row &row : rows) {
        const std::int64_t n1 = size(random);
        const std::int64_t n2 = size(random);
        const auto sum = static_cast<double>(n1 + n2);
        row = {effect(random) * std::sqrt(static_cast<double>(n1) * static_cast<double>(n2) / sum), sum - 2.0};
    }
    return rows;
}

void Intervals(benchmark::State &state, std::int64_t lo, std::int64_t hi, double dMax) {
    const std::vector<Row> rows = MakeRows(lo, hi, dMax);
    std::size_t i = 0;
    for (auto _ : state) {
        const Row &row = rows[i++ % rows.size()];
        auto interval = NoncentralityInterval(row.T, row.Df, 0.95);
        benchmark::DoNotOptimize(interval);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["us_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Typical rows: 5 to 500 subjects a group, d from -2 to 2.
BENCHMARK_CAPTURE(Intervals, Typical, 5, 500, 2.0)->Unit(benchmark::kMicrosecond);
// Small groups (df 8 to 38).
BENCHMARK_CAPTURE(Intervals, SmallGroups, 5, 20, 2.0)->Unit(benchmark::kMicrosecond);
// Large t: big groups and large effects (|t| up to about 3.5e4).
BENCHMARK_CAPTURE(Intervals, LargeT, 1000, 1000000, 50.0)->Unit(benchmark::kMicrosecond);
// Large t in small groups (df 4 to 18, |t| up to about 700).
BENCHMARK_CAPTURE(Intervals, LargeTSmallGroups, 3, 10, 500.0)->Unit(benchmark::kMicrosecond);

} // namespace
