// CalculateEffectSizes on two group summaries made of raw bytes: every
// double (NaN, infinities, subnormals) and every 64-bit size. Whatever the
// input, the outcome is one of the four kinds; a refusal carries its entry's
// message; the statistics an outcome fills are finite and in range, and the
// others stay zero.

#include "fuzz_check.h"
#include "stats/effect_sizes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace talvern::stats;

namespace {

// The input's first byte chooses how the rest is read. Raw: 48 bytes laid
// out as two summaries (Mean, SD, N), every bit pattern allowed, short input
// padded with zeros. Window-like: values of the window's kind (0 or 0.00001
// to 999999, small sizes), so that Complete outcomes are common.
GroupSummary RawGroup(const std::uint8_t *bytes) {
    GroupSummary group;
    std::memcpy(&group.Mean, bytes, 8);
    std::memcpy(&group.SD, bytes + 8, 8);
    std::memcpy(&group.N, bytes + 16, 8);
    return group;
}

double WindowNumber(FuzzedDataProvider &input) {
    if (input.ConsumeBool()) return 0.0;
    return input.ConsumeFloatingPointInRange(0.00001, 999999.0);
}

GroupSummary WindowGroup(FuzzedDataProvider &input) {
    GroupSummary group;
    group.Mean = WindowNumber(input);
    group.SD = WindowNumber(input);
    group.N = input.ConsumeIntegralInRange<std::int64_t>(-2, 1'000'000);
    return group;
}

void Describe(const GroupSummary &c, const GroupSummary &e) {
    std::fprintf(stderr, "control {%.17g, %.17g, %lld}, experimental {%.17g, %.17g, %lld}\n", c.Mean, c.SD,
                 static_cast<long long>(c.N), e.Mean, e.SD, static_cast<long long>(e.N));
}

// Within a few parts in 1e12 of [low, high]: the pooled SD is a weighted
// mean of squares, rounded.
bool Between(double value, double low, double high) {
    return value >= low * (1 - 1e-12) && value <= high * (1 + 1e-12);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    GroupSummary c;
    GroupSummary e;
    int scale = 0; // a power of two for window-like values, 0 for raw ones
    if (data[0] & 1) {
        FuzzedDataProvider input(data + 1, size - 1);
        c = WindowGroup(input);
        e = WindowGroup(input);
        scale = input.ConsumeIntegralInRange(-20, 20);
    } else {
        std::array<std::uint8_t, 48> raw{};
        std::memcpy(raw.data(), data + 1, std::min(size - 1, raw.size()));
        c = RawGroup(raw.data());
        e = RawGroup(raw.data() + 24);
    }

    const CalcOutcome outcome = CalculateEffectSizes(c, e);
    const EffectSizes &s = outcome.Sizes;
    const double all[] = {s.PooledSD, s.MeanDiff, s.GlassDelta, s.CohenD, s.RBESD, s.UnbiasedD, s.UnbiasedDSD, s.CLES};
    const auto filled = [&all](std::initializer_list<int> which) {
        for (int i = 0; i < 8; ++i) {
            const bool expected = std::find(which.begin(), which.end(), i) != which.end();
            if (expected ? !std::isfinite(all[i]) : all[i] != 0.0) return false;
        }
        return true;
    };
    const double lowSD = std::min(c.SD, e.SD);
    const double highSD = std::max(c.SD, e.SD);

    switch (outcome.Kind) {
    case CalcKind::Rejected:
        FUZZ_CHECK(outcome.Message == RejectionMessage(outcome.Item), "message \"%.*s\"",
                   static_cast<int>(outcome.Message.size()), outcome.Message.data());
        FUZZ_CHECK(!outcome.Message.empty(), "empty message");
        break;
    case CalcKind::PooledSDOnly:
        if (!filled({0}) || !Between(s.PooledSD, lowSD, highSD)) Describe(c, e);
        FUZZ_CHECK(filled({0}), "pooled SD only: %.17g", s.PooledSD);
        FUZZ_CHECK(Between(s.PooledSD, lowSD, highSD), "pooled SD %.17g", s.PooledSD);
        break;
    case CalcKind::MeanDiffOnly:
        if (!filled({1, 2})) Describe(c, e);
        FUZZ_CHECK(filled({1, 2}), "mean difference %.17g, Glass's delta %.17g", s.MeanDiff, s.GlassDelta);
        break;
    case CalcKind::Complete: {
        const bool finite = filled({0, 1, 2, 3, 4, 5, 6, 7});
        const bool inRange = s.RBESD >= 0.0 && s.RBESD <= 1.0 && s.CLES >= 0.49 && s.CLES <= 1.0 &&
                             Between(s.PooledSD, lowSD, highSD) && s.UnbiasedDSD > 0.0;
        if (!finite || !inRange) Describe(c, e);
        FUZZ_CHECK(finite, "a statistic is not finite");
        FUZZ_CHECK(inRange, "pooled SD %.17g, r %.17g, CLES %.17g, SD of du %.17g", s.PooledSD, s.RBESD, s.CLES,
                   s.UnbiasedDSD);
        // Every entry passed the checks: positive means and SDs, sizes above 2.
        FUZZ_CHECK(c.Mean > 0 && c.SD > 0 && c.N > 2 && e.Mean > 0 && e.SD > 0 && e.N > 2, "checks skipped");
        break;
    }
    default: FUZZ_CHECK(false, "kind %d", static_cast<int>(outcome.Kind));
    }

    // The groups swapped: the differences change sign, the rest stays, to
    // the last bit (every sum and product involved is commutative).
    const CalcOutcome mirrored = CalculateEffectSizes(e, c);
    if (outcome.Kind == CalcKind::Complete && mirrored.Kind == CalcKind::Complete) {
        const EffectSizes &m = mirrored.Sizes;
        const bool same = m.PooledSD == s.PooledSD && m.MeanDiff == -s.MeanDiff && m.CohenD == -s.CohenD &&
                          m.RBESD == s.RBESD && m.UnbiasedD == -s.UnbiasedD && m.UnbiasedDSD == s.UnbiasedDSD &&
                          m.CLES == s.CLES;
        if (!same) Describe(c, e);
        FUZZ_CHECK(same, "swapping the groups: d %.17g and %.17g, CLES %.17g and %.17g", s.CohenD, m.CohenD, s.CLES,
                   m.CLES);
    }

    // Window-like values in other units: means and SDs times a power of two,
    // which is exact at this size. The kind and every statistic without a
    // unit stay the same to the last bit; the pooled SD and the mean
    // difference scale exactly.
    if (scale != 0) {
        const auto scaled = [scale](GroupSummary g) {
            g.Mean = std::ldexp(g.Mean, scale);
            g.SD = std::ldexp(g.SD, scale);
            return g;
        };
        const CalcOutcome other = CalculateEffectSizes(scaled(c), scaled(e));
        const EffectSizes &o = other.Sizes;
        const bool same = other.Kind == outcome.Kind && other.Item == outcome.Item &&
                          o.PooledSD == std::ldexp(s.PooledSD, scale) && o.MeanDiff == std::ldexp(s.MeanDiff, scale) &&
                          o.GlassDelta == s.GlassDelta && o.CohenD == s.CohenD && o.RBESD == s.RBESD &&
                          o.UnbiasedD == s.UnbiasedD && o.UnbiasedDSD == s.UnbiasedDSD && o.CLES == s.CLES;
        if (!same) Describe(c, e);
        FUZZ_CHECK(same, "times 2^%d: kind %d and %d, d %.17g and %.17g, CLES %.17g and %.17g", scale,
                   static_cast<int>(outcome.Kind), static_cast<int>(other.Kind), s.CohenD, o.CohenD, s.CLES, o.CLES);
    }
    return 0;
}
