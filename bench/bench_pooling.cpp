// Cost of one pooling in the library, without reading or writing a table:
// REML with its Q-profile interval, Egger's test and trim-and-fill, as
// talvern-cli --pool computes them for the whole table, at k = 1,000, 10,000
// (the page's recomputation after a change) and 100,000.
// Run: build/release/bench/bench_pooling (figures, not a test).

#include "stats/pooling.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace talvern::stats;

struct Studies {
    std::vector<double> Yi, Vi;
};

Studies MakeStudies(std::int64_t k) {
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> variance(0.005, 0.15);
    std::normal_distribution<double> normal(0.0, 1.0);
    Studies s;
    for (std::int64_t i = 0; i < k; ++i) {
        const double v = variance(random);
        s.Vi.push_back(v);
        s.Yi.push_back(0.3 + std::sqrt(v + 0.05) * normal(random));
    }
    return s;
}

void PoolEverything(benchmark::State &state) {
    const Studies s = MakeStudies(state.range(0));
    const PoolOptions options{PoolModel::REML, PoolTest::Z, 0.95};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Pool(s.Yi, s.Vi, options));
        benchmark::DoNotOptimize(Egger(s.Yi, s.Vi, options));
        benchmark::DoNotOptimize(TrimFill(s.Yi, s.Vi, options));
    }
}
BENCHMARK(PoolEverything)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void PoolOnly(benchmark::State &state) {
    const Studies s = MakeStudies(state.range(0));
    const PoolOptions options{PoolModel::REML, PoolTest::Z, 0.95};
    for (auto _ : state)
        benchmark::DoNotOptimize(Pool(s.Yi, s.Vi, options));
}
BENCHMARK(PoolOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
