#include "stats/effect_sizes.h"

#include "stats/checked_int.h"
#include "stats/portable_math/portable_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace talvern::stats {
namespace {

CalcOutcome Reject(InputItem item) noexcept {
    CalcOutcome outcome;
    outcome.Kind = CalcKind::Rejected;
    outcome.Item = item;
    outcome.Message = RejectionMessage(item);
    return outcome;
}

// The first entry that is NaN or infinite, in check order.
std::optional<InputItem> FirstNonFinite(const GroupSummary &c, const GroupSummary &e) noexcept {
    if (!std::isfinite(c.Mean)) return InputItem::M1;
    if (!std::isfinite(c.SD)) return InputItem::SD1;
    if (!std::isfinite(e.Mean)) return InputItem::M2;
    if (!std::isfinite(e.SD)) return InputItem::SD2;
    return std::nullopt;
}

// The first of the six ordinary checks that fails.
std::optional<InputItem> FirstFailingCheck(const GroupSummary &c, const GroupSummary &e) noexcept {
    if (c.Mean <= 0.0) return InputItem::M1;
    if (c.SD <= 0.0) return InputItem::SD1;
    if (c.N < 3) return InputItem::N1;
    if (e.Mean <= 0.0) return InputItem::M2;
    if (e.SD <= 0.0) return InputItem::SD2;
    if (e.N < 3) return InputItem::N2;
    return std::nullopt;
}

// The size blamed when the sizes' arithmetic leaves the 64-bit range.
InputItem LargerSize(const GroupSummary &c, const GroupSummary &e) noexcept {
    return c.N > e.N ? InputItem::N1 : InputItem::N2;
}

// Degrees of freedom N1 + N2 - 2 for sizes of at least 3, if it fits.
std::optional<std::int64_t> DegreesOfFreedom(const GroupSummary &c, const GroupSummary &e) noexcept {
    std::int64_t df = 0;
    if (!detail::CheckedAdd(c.N - 1, e.N - 1, df)) return std::nullopt;
    return df;
}

// Whether every integer step of the full calculation fits: N1 + N2,
// 2 (N1 + N2), N1 N2 and 4 df - 1.
bool CompleteSizesFit(const GroupSummary &c, const GroupSummary &e, std::int64_t df) noexcept {
    // Sizes from 0 to 2^30 leave every step far inside the range.
    constexpr std::uint64_t kRoomy = std::uint64_t{1} << 30;
    if (static_cast<std::uint64_t>(c.N) < kRoomy && static_cast<std::uint64_t>(e.N) < kRoomy) return true;
    std::int64_t sum = 0;
    std::int64_t scratch = 0;
    return detail::CheckedAdd(c.N, e.N, sum) && detail::CheckedMul(2, sum, scratch) &&
           detail::CheckedMul(c.N, e.N, scratch) && detail::CheckedMul(4, df, scratch);
}

struct Pooled {
    double Value;
    InputItem Blame; // the SD with the larger weighted square
};

Pooled PooledStdDev(const GroupSummary &c, const GroupSummary &e, std::int64_t df) noexcept {
    // The squares of standard deviations below about 1e-154 fall among the
    // subnormal numbers, losing digits or all of their value; such small
    // ones are scaled by a power of two first, which is exact.
    constexpr int kScale = 600;
    // Usual SDs take no scaling at all: ldexp(x, 0) is x, so skipping it
    // changes no bit and saves three library calls a row.
    constexpr double kTwoToMinus500 = 0x1p-500;
    const int scale = std::max(c.SD, e.SD) < kTwoToMinus500 ? kScale : 0;
    const double sd1 = scale == 0 ? c.SD : std::ldexp(c.SD, scale);
    const double sd2 = scale == 0 ? e.SD : std::ldexp(e.SD, scale);
    const double sq1 = sd1 * sd1;
    const double sq2 = sd2 * sd2;
    const double w1 = static_cast<double>(c.N - 1);
    const double w2 = static_cast<double>(e.N - 1);
    const double term1 = w1 * sq1;
    const double term2 = w2 * sq2;
    const double pooled = std::sqrt((term1 + term2) / static_cast<double>(df));
    return {scale == 0 ? pooled : std::ldexp(pooled, -scale), term1 >= term2 ? InputItem::SD1 : InputItem::SD2};
}

InputItem SmallerSD(const GroupSummary &c, const GroupSummary &e) noexcept {
    return e.SD < c.SD ? InputItem::SD2 : InputItem::SD1;
}

InputItem LargerMean(const GroupSummary &c, const GroupSummary &e) noexcept {
    return std::fabs(e.Mean) > std::fabs(c.Mean) ? InputItem::M2 : InputItem::M1;
}

// Which messages a refusal for a result beyond the range of a double gets:
// the window's (at the SD in the denominator, "Must > 0."), or those of
// research data, at the entry that took it there.
enum class Overflow { Window, Research };

CalcOutcome RejectFor(InputItem item, EntryRule rule) noexcept {
    CalcOutcome outcome = Reject(item);
    outcome.Message = RuleMessage(item, rule);
    return outcome;
}

// A ratio of the means' difference to `sd` that left the range of a double:
// the larger mean, when it is farther from 1 than the SD (on a log scale), is
// too large; otherwise the SD is too small.
CalcOutcome RejectRatio(const GroupSummary &c, const GroupSummary &e, InputItem sd, Overflow overflow) noexcept {
    if (overflow == Overflow::Window) return Reject(sd);
    const InputItem mean = LargerMean(c, e);
    const double m = std::fabs(mean == InputItem::M1 ? c.Mean : e.Mean);
    const double s = sd == InputItem::SD1 ? c.SD : e.SD;
    if (portable::Log(m) > -portable::Log(s)) return RejectFor(mean, EntryRule::ResultsTooLarge);
    return RejectFor(sd, EntryRule::ResultsTooSmall);
}

CalcOutcome RejectPooled(InputItem blame, Overflow overflow) noexcept {
    return overflow == Overflow::Window ? Reject(blame) : RejectFor(blame, EntryRule::ResultsTooLarge);
}

// The mean difference and Glass's delta alone.
CalcOutcome MeanDiffOutcome(const GroupSummary &c, const GroupSummary &e, Overflow overflow) noexcept {
    CalcOutcome outcome;
    const double meanDiff = e.Mean - c.Mean;
    const double glassDelta = meanDiff / c.SD;
    if (!std::isfinite(meanDiff)) {
        return overflow == Overflow::Window ? Reject(InputItem::SD1)
                                            : RejectFor(LargerMean(c, e), EntryRule::ResultsTooLarge);
    }
    if (!std::isfinite(glassDelta)) return RejectRatio(c, e, InputItem::SD1, overflow);
    outcome.Kind = CalcKind::MeanDiffOnly;
    outcome.Sizes.MeanDiff = meanDiff;
    outcome.Sizes.GlassDelta = glassDelta;
    return outcome;
}

// The full calculation for groups that passed their checks, with df their
// degrees of freedom and every integer step known to fit. The means may have
// any sign as long as their difference is finite.
CalcOutcome CompleteOutcome(const GroupSummary &c, const GroupSummary &e, std::int64_t df, Overflow overflow) noexcept {
    const Pooled pooled = PooledStdDev(c, e, df);
    if (!std::isfinite(pooled.Value)) return RejectPooled(pooled.Blame, overflow);

    CalcOutcome outcome;
    EffectSizes &s = outcome.Sizes;
    s.PooledSD = pooled.Value;
    s.MeanDiff = e.Mean - c.Mean;
    s.GlassDelta = s.MeanDiff / c.SD;
    if (!std::isfinite(s.GlassDelta)) return RejectRatio(c, e, InputItem::SD1, overflow);

    SetDFamily(s, s.MeanDiff / s.PooledSD, c.N, e.N);
    s.CLES = CommonLanguageEffectSize(c, e);
    for (const double value : {s.CohenD, s.RBESD, s.UnbiasedD, s.UnbiasedDSD, s.CLES}) {
        if (!std::isfinite(value)) return RejectRatio(c, e, SmallerSD(c, e), overflow);
    }

    outcome.Kind = CalcKind::Complete;
    return outcome;
}

} // namespace

std::string_view EntryLabel(InputItem item) noexcept {
    switch (item) {
    case InputItem::M1: return "Mean of Control Group";
    case InputItem::SD1: return "Standard Deviation of Control Group";
    case InputItem::N1: return "Number of Subjects in Control Group";
    case InputItem::M2: return "Mean of Experimental Group";
    case InputItem::SD2: return "Standard Deviation of Experimental Group";
    case InputItem::N2: return "Number of Subjects in Experimental Group";
    }
    return {};
}

std::string_view RejectionMessage(InputItem item) noexcept {
    // Built once from the labels; outcomes point into these for the life of
    // the process.
    static const std::array<std::string, 6> kMessages = [] {
        std::array<std::string, 6> messages;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const auto entry = static_cast<InputItem>(i);
            const bool isSize = entry == InputItem::N1 || entry == InputItem::N2;
            messages[i] = std::string(EntryLabel(entry)) + (isSize ? " Must > 2." : " Must > 0.");
        }
        return messages;
    }();
    const auto index = static_cast<std::size_t>(item);
    return index < kMessages.size() ? std::string_view(kMessages[index]) : std::string_view{};
}

void SetDFamily(EffectSizes &sizes, double d, std::int64_t n1, std::int64_t n2) noexcept {
    sizes.CohenD = d;
    sizes.RBESD = std::sqrt(d * d / (d * d + 4.0));
    sizes.UnbiasedD = d * BiasCorrectionFactor(n1 + n2 - 2);
    sizes.UnbiasedDSD = StdDevOfUnbiasedD(sizes.UnbiasedD, n1, n2);
}

CalcOutcome CalculateEffectSizes(GroupSummary control, GroupSummary experimental) noexcept {
    const GroupSummary &c = control;
    const GroupSummary &e = experimental;

    if (const auto item = FirstNonFinite(c, e)) return Reject(*item);

    CalcOutcome outcome;

    if (c.SD > 0.0 && e.SD > 0.0 && c.N > 2 && e.N > 2 && c.Mean <= 0.0 && e.Mean <= 0.0) {
        const auto df = DegreesOfFreedom(c, e);
        if (!df) return Reject(LargerSize(c, e));
        const Pooled pooled = PooledStdDev(c, e, *df);
        if (!std::isfinite(pooled.Value)) return Reject(pooled.Blame);
        outcome.Kind = CalcKind::PooledSDOnly;
        outcome.Sizes.PooledSD = pooled.Value;
        return outcome;
    }

    if (c.SD > 0.0 && c.Mean > 0.0 && e.Mean > 0.0 && (e.SD <= 0.0 || c.N <= 2 || e.N <= 2)) {
        return MeanDiffOutcome(c, e, Overflow::Window);
    }

    if (const auto item = FirstFailingCheck(c, e)) return Reject(*item);

    const auto df = DegreesOfFreedom(c, e);
    if (!df || !CompleteSizesFit(c, e, *df)) return Reject(LargerSize(c, e));

    return CompleteOutcome(c, e, *df, Overflow::Window);
}

std::string_view RuleMessage(InputItem item, EntryRule rule) noexcept {
    static const auto kMessages = [] {
        constexpr std::array<std::string_view, 7> kRules = {
            " Is Missing.",
            " Must > 0.",
            " Must Be a Whole Number.",
            " Must Be at Least 2.",
            " Is Too Large: the Sizes' Sum or Product Leaves the 64-bit Range.",
            " Is Too Large: the Results Leave the Range of a Double.",
            " Is Too Small: the Results Leave the Range of a Double."};
        std::array<std::array<std::string, 6>, kRules.size()> messages;
        for (std::size_t r = 0; r < kRules.size(); ++r) {
            for (std::size_t i = 0; i < 6; ++i)
                messages[r][i] = std::string(EntryLabel(static_cast<InputItem>(i))) + std::string(kRules[r]);
        }
        return messages;
    }();
    const auto r = static_cast<std::size_t>(rule);
    const auto i = static_cast<std::size_t>(item);
    return r < kMessages.size() && i < 6 ? std::string_view(kMessages[r][i]) : std::string_view{};
}

CalcOutcome CalculateResearchEffectSizes(const ResearchEntries &entries) noexcept {
    const GroupSummary &c = entries.Control;
    const GroupSummary &e = entries.Experimental;
    const auto present = [&](InputItem item) { return entries.Present[static_cast<std::size_t>(item)]; };
    const auto reject = RejectFor;

    // Every entry given must hold, whatever the outcome.
    if (const auto item = FirstNonFinite(c, e)) return Reject(*item);
    for (std::size_t i = 0; i < 6; ++i) {
        const auto item = static_cast<InputItem>(i);
        if (!present(item)) continue;
        const GroupSummary &group = i < 3 ? c : e;
        if ((item == InputItem::SD1 || item == InputItem::SD2) && !(group.SD > 0.0))
            return reject(item, EntryRule::NotPositive);
        if ((item == InputItem::N1 || item == InputItem::N2) && group.N < 2) return reject(item, EntryRule::BelowTwo);
    }

    const bool means = present(InputItem::M1) && present(InputItem::M2);
    const bool spreads = present(InputItem::SD1) && present(InputItem::SD2);
    const bool sizes = present(InputItem::N1) && present(InputItem::N2);
    CalcOutcome outcome;

    if (!present(InputItem::M1) && !present(InputItem::M2) && spreads && sizes) {
        const auto df = DegreesOfFreedom(c, e);
        if (!df) return reject(LargerSize(c, e), EntryRule::TooLarge);
        const Pooled pooled = PooledStdDev(c, e, *df);
        if (!std::isfinite(pooled.Value)) return RejectPooled(pooled.Blame, Overflow::Research);
        outcome.Kind = CalcKind::PooledSDOnly;
        outcome.Sizes.PooledSD = pooled.Value;
        return outcome;
    }

    if (means && present(InputItem::SD1) && !(spreads && sizes)) return MeanDiffOutcome(c, e, Overflow::Research);

    for (std::size_t i = 0; i < 6; ++i) {
        if (!entries.Present[i]) return reject(static_cast<InputItem>(i), EntryRule::Missing);
    }
    const auto df = DegreesOfFreedom(c, e);
    if (!df || !CompleteSizesFit(c, e, *df)) return reject(LargerSize(c, e), EntryRule::TooLarge);
    if (!std::isfinite(e.Mean - c.Mean)) return reject(LargerMean(c, e), EntryRule::ResultsTooLarge);
    return CompleteOutcome(c, e, *df, Overflow::Research);
}

} // namespace talvern::stats
