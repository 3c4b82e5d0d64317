#include "stats/power.h"

#include "stats/noncentral_t.h"
#include "stats/student_t.h"

#include <algorithm>
#include <cmath>

namespace talvern::stats {
namespace {

constexpr std::string_view kSidesMessage = "Sides Must Be 1 or 2.";
constexpr std::string_view kAlphaMessage = "Alpha Must Be Above 0 and Below 0.5.";
constexpr std::string_view kDMessage = "d Must Be a Finite Number No Larger Than 1000 in Size.";
constexpr std::string_view kDZeroMessage = "d Must Not Be 0: at d = 0 No Size Gives More Power Than Alpha.";
constexpr std::string_view kPowerMessage = "Power Must Be Above Alpha and Below 1.";
constexpr std::string_view kN1Message = "Size of the First Group Must Be at Least 2.";
constexpr std::string_view kN2Message = "Size of the Second Group Must Be at Least 2.";
constexpr std::string_view kPairsMessage = "Number of Pairs Must Be at Least 2.";
constexpr std::string_view kTooLargeMessage = "Sizes Must Be at Most 1,000,000,000.";
constexpr std::string_view kRatioMessage = "Ratio Must Be Finite and > 0, and Leave Both Groups at Most 1,000,000,000.";
constexpr std::string_view kUnreachedMessage = "No Sizes up to 1,000,000,000 Reach This Power.";
constexpr std::string_view kNoCriticalMessage = "Alpha Is Too Small for a Critical t at These Sizes.";

constexpr double kMaxAbsD = 1000.0;

PlanAnswer Refused(PlanTest test, std::string_view message) noexcept {
    PlanAnswer a;
    a.Test = test;
    a.Message = message;
    return a;
}

bool Paired(PlanTest test) noexcept {
    return test.Design == PlanDesign::Paired;
}

// The first fault of the test itself, or an empty view.
std::string_view TestFault(PlanTest test) noexcept {
    if (test.Sides != 1 && test.Sides != 2) return kSidesMessage;
    if (!(test.Alpha > 0.0 && test.Alpha < 0.5)) return kAlphaMessage;
    return {};
}

std::string_view SizeFault(PlanTest test, std::int64_t n1, std::int64_t n2) noexcept {
    if (n1 < 2) return Paired(test) ? kPairsMessage : kN1Message;
    if (!Paired(test) && n2 < 2) return kN2Message;
    if (n1 > kPlanMaxSize || (!Paired(test) && n2 > kPlanMaxSize)) return kTooLargeMessage;
    return {};
}

std::string_view PowerFault(PlanTest test, double power) noexcept {
    return power > test.Alpha && power < 1.0 ? std::string_view{} : kPowerMessage;
}

// The t test's shape at these sizes: its df, the critical t, and the factor
// that takes d to the noncentrality.
struct Shape {
    double Df = 0.0;
    double CriticalT = 0.0;
    double Factor = 0.0;
};

Shape ShapeOf(PlanTest test, std::int64_t n1, std::int64_t n2) noexcept {
    Shape s;
    const double a = static_cast<double>(n1);
    if (Paired(test)) {
        s.Df = a - 1.0;
        s.Factor = std::sqrt(a);
    } else {
        const double b = static_cast<double>(n2);
        s.Df = a + b - 2.0;
        s.Factor = std::sqrt(a * b / (a + b));
    }
    s.CriticalT = StudentUpperQuantile(s.Df, test.Alpha / test.Sides);
    return s;
}

// Both tails for a two-sided test; the noncentrality's sign does not matter.
double PowerAtNcp(const Shape &s, int sides, double ncp) noexcept {
    const double magnitude = std::fabs(ncp);
    double power = NoncentralTUpperTail(s.CriticalT, s.Df, magnitude);
    if (sides == 2) power += NoncentralTUpperTail(s.CriticalT, s.Df, -magnitude);
    return std::min(power, 1.0);
}

PlanAnswer Answer(PlanTest test, double d, std::int64_t n1, std::int64_t n2) noexcept {
    const Shape s = ShapeOf(test, n1, n2);
    if (!std::isfinite(s.CriticalT)) return Refused(test, kNoCriticalMessage);
    PlanAnswer a;
    a.Found = true;
    a.Test = test;
    a.D = d;
    a.N1 = n1;
    a.N2 = Paired(test) ? 0 : n2;
    a.Df = s.Df;
    a.CriticalT = s.CriticalT;
    a.Ncp = d * s.Factor;
    a.Power = PowerAtNcp(s, test.Sides, a.Ncp);
    return a;
}

// The smallest n1 from which both groups have at least 2.
std::int64_t SmallestFirstSize(PlanTest test, double ratio) noexcept {
    if (Paired(test)) return 2;
    // Below 1 / ratio the second group has at most 1.
    std::int64_t n1 = std::max<std::int64_t>(2, static_cast<std::int64_t>(std::min(std::floor(1.0 / ratio), 2e9)));
    while (n1 <= kPlanMaxSize && SecondGroupSize(n1, ratio) < 2)
        ++n1;
    return n1;
}

} // namespace

std::int64_t SecondGroupSize(std::int64_t n1, double ratio) noexcept {
    const double x = static_cast<double>(n1) * ratio;
    if (!(x < 9e18)) return 0;
    const double whole = std::round(x);
    return static_cast<std::int64_t>(std::fabs(x - whole) <= 1e-9 * std::max(1.0, x) ? whole : std::ceil(x));
}

PlanAnswer PowerOf(PlanTest test, double d, std::int64_t n1, std::int64_t n2) noexcept {
    if (const auto fault = TestFault(test); !fault.empty()) return Refused(test, fault);
    if (!(std::fabs(d) <= kMaxAbsD)) return Refused(test, kDMessage);
    if (const auto fault = SizeFault(test, n1, n2); !fault.empty()) return Refused(test, fault);
    return Answer(test, d, n1, n2);
}

PlanAnswer SizesFor(PlanTest test, double d, double power, double ratio) noexcept {
    if (const auto fault = TestFault(test); !fault.empty()) return Refused(test, fault);
    if (!(std::fabs(d) <= kMaxAbsD)) return Refused(test, kDMessage);
    if (d == 0.0) return Refused(test, kDZeroMessage);
    if (const auto fault = PowerFault(test, power); !fault.empty()) return Refused(test, fault);
    if (Paired(test)) ratio = 1.0;
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return Refused(test, kRatioMessage);
    const auto second = [&](std::int64_t n1) { return Paired(test) ? 0 : SecondGroupSize(n1, ratio); };
    const auto at = [&](std::int64_t n1) { return Answer(test, d, n1, second(n1)); };
    const auto fits = [&](std::int64_t n1) {
        return n1 <= kPlanMaxSize && (Paired(test) || (second(n1) >= 2 && second(n1) <= kPlanMaxSize));
    };
    std::int64_t low = SmallestFirstSize(test, ratio);
    if (!fits(low)) return Refused(test, kRatioMessage);
    PlanAnswer best = at(low);
    if (!best.Found || best.Power >= power) return best;
    // Power rises with n1 (the noncentrality and df grow, the critical t
    // falls): double until it is reached, then halve the gap.
    std::int64_t high = low;
    for (;;) {
        if (high == kPlanMaxSize) return Refused(test, kUnreachedMessage);
        high = std::min(kPlanMaxSize, high * 2);
        if (!fits(high)) return Refused(test, kUnreachedMessage);
        best = at(high);
        if (!best.Found) return best;
        if (best.Power >= power) break;
        low = high;
    }
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        const PlanAnswer a = at(middle);
        if (!a.Found) return a;
        if (a.Power >= power) {
            high = middle;
            best = a;
        } else {
            low = middle;
        }
    }
    return best;
}

PlanAnswer DetectableD(PlanTest test, std::int64_t n1, std::int64_t n2, double power) noexcept {
    if (const auto fault = TestFault(test); !fault.empty()) return Refused(test, fault);
    if (const auto fault = SizeFault(test, n1, n2); !fault.empty()) return Refused(test, fault);
    if (const auto fault = PowerFault(test, power); !fault.empty()) return Refused(test, fault);
    const Shape s = ShapeOf(test, n1, n2);
    if (!std::isfinite(s.CriticalT)) return Refused(test, kNoCriticalMessage);
    // Power rises with the noncentrality from alpha at 0 toward 1: bracket
    // the noncentrality that gives `power`, then bisect to the last bits.
    double low = 0.0;
    double high = std::max(1.0, s.CriticalT);
    while (PowerAtNcp(s, test.Sides, high) < power) {
        low = high;
        high *= 2.0;
        if (!std::isfinite(high)) return Refused(test, kUnreachedMessage);
    }
    for (int i = 0; i < 200 && high - low > 2e-16 * high; ++i) {
        const double middle = 0.5 * (low + high);
        (PowerAtNcp(s, test.Sides, middle) < power ? low : high) = middle;
    }
    return Answer(test, high / s.Factor, n1, n2);
}

} // namespace talvern::stats
