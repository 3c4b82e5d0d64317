/*
 * Pools several arms' mean, SD and subject count into one group summary, or refuses with a
 * message. CombineArms checks every arm and the running total first, then folds the arms in one by
 * one, keeping a running mean and a pooled sum of squared deviations.
 */
#include "stats/combined_arms.h"

#include <cmath>

namespace talvern::stats {
namespace {

constexpr std::string_view kNoArmsMessage = "At Least One Arm Must Be Given.";
constexpr std::string_view kMeanMessage = "Each Arm's Mean Must Be a Finite Number.";
constexpr std::string_view kSDMessage = "Each Arm's SD Must Be Finite and >= 0.";
constexpr std::string_view kNMessage = "Each Arm Must Have at Least 1 Subject, and the Arms at Least 2 in All.";
constexpr std::string_view kOutOfRangeMessage = "Entries Must Be Within a Double's Range After Conversion.";

// 2^53 keeps every count and total exactly representable as a double.
constexpr std::int64_t kMaxTotal = std::int64_t{1} << 53;

CombinedArms Refuse(std::string_view message) noexcept {
    CombinedArms c;
    c.Message = message;
    return c;
}

std::string_view ArmFault(const GroupSummary &arm) noexcept {
    if (!std::isfinite(arm.Mean)) return kMeanMessage;
    if (!std::isfinite(arm.SD) || !(arm.SD >= 0.0)) return kSDMessage;
    if (arm.N < 1 || arm.N > kMaxTotal) return kNMessage;
    return {};
}

} // namespace

CombinedArms CombineArms(std::span<const GroupSummary> arms) noexcept {
    if (arms.empty()) return Refuse(kNoArmsMessage);
    std::int64_t total = 0;
    for (const GroupSummary &arm : arms) {
        if (const auto fault = ArmFault(arm); !fault.empty()) return Refuse(fault);
        total += arm.N;
        // Each arm is at most 2^53, so checking after every addition stops the total before it can
        // overflow.
        if (total > kMaxTotal) return Refuse(kNMessage);
    }
    // A lone arm of one subject would leave acc.N - 1 zero as the divisor below.
    if (total < 2) return Refuse(kNMessage);

    // One arm after another: the pooled sum of squares about the running mean.
    GroupSummary acc = arms.front();
    double squares = static_cast<double>(acc.N - 1) * acc.SD * acc.SD;
    for (const GroupSummary &arm : arms.subspan(1)) {
        const double n1 = static_cast<double>(acc.N);
        const double n2 = static_cast<double>(arm.N);
        const double n = n1 + n2;
        const double gap = acc.Mean - arm.Mean;
        // Arms (mean 0, N 1) and (mean 2, N 1) add 1 * 1 / 2 * 2 * 2 = 2, giving SD sqrt(2).
        squares += static_cast<double>(arm.N - 1) * arm.SD * arm.SD + n1 * n2 / n * gap * gap;
        acc.Mean = (n1 * acc.Mean + n2 * arm.Mean) / n;
        acc.N += arm.N;
    }
    acc.SD = std::sqrt(squares / static_cast<double>(acc.N - 1));
    // Huge but finite inputs can still overflow the squares or mean to infinity or NaN.
    if (!std::isfinite(acc.Mean) || !std::isfinite(acc.SD)) return Refuse(kOutOfRangeMessage);
    CombinedArms c;
    c.Computed = true;
    c.Group = acc;
    return c;
}

} // namespace talvern::stats
