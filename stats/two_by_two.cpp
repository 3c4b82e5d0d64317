#include "stats/two_by_two.h"

#include "stats/design_intervals.h"
#include "stats/portable_math/portable_math.h"

#include <cmath>
#include <numbers>

namespace talvern::stats {
namespace {

constexpr std::string_view kEvents1Message = "Events in Control Group Must Be Between 0 and Its Size.";
constexpr std::string_view kN1Message = "Number of Subjects in Control Group Must Be at Least 1.";
constexpr std::string_view kEvents2Message = "Events in Experimental Group Must Be Between 0 and Its Size.";
constexpr std::string_view kN2Message = "Number of Subjects in Experimental Group Must Be at Least 1.";
constexpr std::string_view kOddsRatioMessage = "Odds Ratio Must Be Finite and > 0.";
constexpr std::string_view kLowerMessage = "Lower Limit of the Odds Ratio Must Be Finite and > 0.";
constexpr std::string_view kUpperMessage = "Upper Limit of the Odds Ratio Must Be Finite and Above the Lower Limit.";
constexpr std::string_view kLevelMessage = "Confidence Level Must Be Between 0 and 1.";
constexpr std::string_view kOutOfRangeMessage = "Entries Must Be Within a Double's Range After Conversion.";

// escalc's OR2DN divisor: the logistic and normal distributions' ratio of scale.
constexpr double kCoxDivisor = 1.65;

TwoByTwoOutcome Refuse(DesignItem item, std::string_view message) noexcept {
    TwoByTwoOutcome refused;
    refused.Item = item;
    refused.Message = message;
    return refused;
}

// The two transformations of the log odds ratio to d.
void SetDs(TwoByTwoOutcome &o) noexcept {
    const double logit = std::numbers::sqrt3 / std::numbers::pi;
    const MetaEstimate &lor = o.LogOddsRatio;
    o.Or2dl = {true, logit * lor.Yi, logit * logit * lor.Vi};
    o.Or2dn = {true, lor.Yi / kCoxDivisor, lor.Vi / (kCoxDivisor * kCoxDivisor)};
}

TwoByTwoOutcome Finish(TwoByTwoOutcome o, DesignItem blame) noexcept {
    for (const MetaEstimate *m : {&o.LogOddsRatio, &o.LogRiskRatio, &o.RiskDifference, &o.Or2dl, &o.Or2dn}) {
        if (m->Present && !(std::isfinite(m->Yi) && std::isfinite(m->Vi))) return Refuse(blame, kOutOfRangeMessage);
    }
    o.Computed = true;
    return o;
}

} // namespace

TwoByTwoOutcome FromTwoByTwo(std::int64_t events1, std::int64_t n1, std::int64_t events2, std::int64_t n2) noexcept {
    if (n1 < 1) return Refuse(DesignItem::N1, kN1Message);
    if (events1 < 0 || events1 > n1) return Refuse(DesignItem::Events1, kEvents1Message);
    if (n2 < 1) return Refuse(DesignItem::N2, kN2Message);
    if (events2 < 0 || events2 > n2) return Refuse(DesignItem::Events2, kEvents2Message);

    TwoByTwoOutcome o;
    // The cells in escalc's order: the experimental row first.
    double a = static_cast<double>(events2);
    double b = static_cast<double>(n2 - events2);
    double c = static_cast<double>(events1);
    double d = static_cast<double>(n1 - events1);
    if (a == 0.0 || b == 0.0 || c == 0.0 || d == 0.0) {
        a += 0.5;
        b += 0.5;
        c += 0.5;
        d += 0.5;
        o.Notes.Add(DesignNote::HalfAddedToCells);
    }
    const double rowE = a + b;
    const double rowC = c + d;
    const double pE = a / rowE;
    const double pC = c / rowC;

    o.LogOddsRatio = {true, portable::Log(pE / (1.0 - pE)) - portable::Log(pC / (1.0 - pC)),
                      1.0 / a + 1.0 / b + 1.0 / c + 1.0 / d};
    o.LogRiskRatio = {true, portable::Log(pE) - portable::Log(pC), 1.0 / a - 1.0 / rowE + 1.0 / c - 1.0 / rowC};
    o.RiskDifference = {true, pE - pC, pE * (1.0 - pE) / rowE + pC * (1.0 - pC) / rowC};
    SetDs(o);
    return Finish(o, n1 > n2 ? DesignItem::N1 : DesignItem::N2);
}

TwoByTwoOutcome FromReportedOddsRatio(double oddsRatio, double lower, double upper, double level) noexcept {
    if (!std::isfinite(oddsRatio) || !(oddsRatio > 0.0)) return Refuse(DesignItem::OddsRatio, kOddsRatioMessage);
    if (!std::isfinite(lower) || !(lower > 0.0)) return Refuse(DesignItem::OrCiLower, kLowerMessage);
    if (!std::isfinite(upper) || !(upper > lower)) return Refuse(DesignItem::OrCiUpper, kUpperMessage);
    if (!(level > 0.0 && level < 1.0)) return Refuse(DesignItem::Level, kLevelMessage);

    TwoByTwoOutcome o;
    const double se = (portable::Log(upper) - portable::Log(lower)) / (2.0 * NormalCriticalValue(level));
    o.LogOddsRatio = {true, portable::Log(oddsRatio), se * se};
    SetDs(o);
    o.Notes.Add(DesignNote::ReportedOddsRatioOnly);
    return Finish(o, DesignItem::OddsRatio);
}

} // namespace talvern::stats
