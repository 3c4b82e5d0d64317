/*
 * Checks each reported entry in parameter order, turning the first fault into a refusal through
 * RefuseGroup or RefuseStudy, and otherwise computes the estimate. Group conversions end in Group,
 * which turns a mean or SD that the arithmetic pushed out of a double's range into a refusal
 * blamed on the entry that carries the magnitude. Study conversions check the statistic and
 * direction, then both sizes through SizesFault, then derive t and d and end in Study, which
 * refuses any non-finite member of the d-family. The median-based estimators share FirstOutOfOrder
 * for their ordering checks and the two normal-score divisors.
 */
#include "stats/conversions.h"

#include "stats/checked_int.h"
#include "stats/portable_math/portable_math.h"
#include "stats/quiet_policy.h"
#include "stats/student_t.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <cmath>
#include <initializer_list>
#include <optional>

namespace talvern::stats {
namespace {

using Item = ConversionItem;

// The messages, one per fault.
constexpr std::string_view kSizeMessage = "Number of Subjects Must Be at Least 2.";
constexpr std::string_view kSize1Message = "Number of Subjects in Control Group Must Be at Least 2.";
constexpr std::string_view kSize2Message = "Number of Subjects in Experimental Group Must Be at Least 2.";
constexpr std::string_view kSizesTooLargeMessage =
    "Numbers of Subjects Must Have a Sum and a Product Within the 64-Bit Range.";
constexpr std::string_view kOutOfRangeMessage = "Entries Must Be Within a Double's Range After Conversion.";
constexpr std::string_view kMeanMessage = "Mean Must Be a Finite Number.";
constexpr std::string_view kSEMessage = "Standard Error of the Mean Must Be Finite and > 0.";
constexpr std::string_view kCiLowerMessage = "Lower Confidence Limit Must Be a Finite Number.";
constexpr std::string_view kCiUpperMessage = "Upper Confidence Limit Must Be Finite and Above the Lower Limit.";
constexpr std::string_view kLevelMessage = "Confidence Level Must Be Between 0 and 1.";
constexpr std::string_view kMinMessage = "Minimum Must Be a Finite Number.";
constexpr std::string_view kQ1Message = "First Quartile Must Be a Finite Number.";
constexpr std::string_view kQ1BelowMinMessage = "First Quartile Must Not Be Below the Minimum.";
constexpr std::string_view kMedianMessage = "Median Must Be a Finite Number.";
constexpr std::string_view kMedianBelowMinMessage = "Median Must Not Be Below the Minimum.";
constexpr std::string_view kMedianBelowQ1Message = "Median Must Not Be Below the First Quartile.";
constexpr std::string_view kQ3Message = "Third Quartile Must Be a Finite Number.";
constexpr std::string_view kQ3BelowMedianMessage = "Third Quartile Must Not Be Below the Median.";
constexpr std::string_view kQ3NotAboveQ1Message = "Third Quartile Must Be Above the First Quartile.";
constexpr std::string_view kMaxMessage = "Maximum Must Be a Finite Number.";
constexpr std::string_view kMaxBelowMedianMessage = "Maximum Must Not Be Below the Median.";
constexpr std::string_view kMaxBelowQ3Message = "Maximum Must Not Be Below the Third Quartile.";
constexpr std::string_view kMaxNotAboveMinMessage = "Maximum Must Be Above the Minimum.";
constexpr std::string_view kTMessage = "t Must Be a Finite Number.";
constexpr std::string_view kFMessage = "F Must Be Finite and Not Negative.";
constexpr std::string_view kPMessage = "p Must Be Above 0 and at Most 1.";
constexpr std::string_view kDMessage = "Cohen's d Must Be a Finite Number.";
constexpr std::string_view kDirectionMessage = "Direction Must Be 1 or -1.";

// Only Item and Message are set; Converted stays false and Group keeps its zero defaults, so a
// refusal never carries a partial estimate.
GroupConversion RefuseGroup(Item item, std::string_view message) noexcept {
    GroupConversion refused;
    refused.Item = item;
    refused.Message = message;
    return refused;
}

// Same as RefuseGroup for a study; T stays 0.
StudyConversion RefuseStudy(Item item, std::string_view message) noexcept {
    StudyConversion refused;
    refused.Item = item;
    refused.Message = message;
    return refused;
}

// The group's summary, or a refusal when the arithmetic left a double's range
// (`blame` is the entry that carries the magnitude).
GroupConversion Group(double mean, double sd, std::int64_t n, Item blame) noexcept {
    // !(sd > 0.0) also catches an SD that underflowed to 0 or came out NaN; isfinite catches
    // overflow, e.g. an interval width upper - lower beyond the double maximum.
    if (!std::isfinite(mean) || !std::isfinite(sd) || !(sd > 0.0)) return RefuseGroup(blame, kOutOfRangeMessage);
    GroupConversion converted;
    converted.Converted = true;
    converted.Group = {mean, sd, n};
    return converted;
}

// One value of a median summary, in ascending order: it must be finite and
// not below the value before it.
struct OrderedValue {
    Item Entry;
    double Value;
    // The message used when Value is NaN or infinite.
    std::string_view NotFinite;
    std::string_view BelowPrevious; // unused for the first value
};

// The entry to blame and its message, copied out of the list so the GroupFrom functions can build
// their refusal from it.
struct Fault {
    Item Entry;
    std::string_view Message;
};

// The first value at fault, if any. Returned by value: the list's values live
// only as long as the call's full expression.
std::optional<Fault> FirstOutOfOrder(std::initializer_list<OrderedValue> values) noexcept {
    // Points into the initializer_list's backing array, valid for the whole loop; null for the
    // first value, so that value's BelowPrevious is never read.
    const OrderedValue *previous = nullptr;
    for (const OrderedValue &v : values) {
        // The finiteness test comes first: a NaN compares false with <, so without it a NaN would
        // slip through the order check.
        if (!std::isfinite(v.Value)) return Fault{v.Entry, v.NotFinite};
        // Each value is compared only with the one before it; since every earlier value passed the
        // same test, this checks the whole chain, e.g. 1, 3, 2 fails at 2 against 3.
        if (previous != nullptr && v.Value < previous->Value) return Fault{v.Entry, v.BelowPrevious};
        previous = &v;
    }
    return std::nullopt;
}

// xi(n) = 2 Phi^-1((n - 0.375) / (n + 0.25)): the expected range of n
// standard normal scores, by Blom's approximation (Wan et al., 2014). The
// upper tail, 0.625 / (n + 0.25), keeps its digits for large n.
double RangeDivisor(double n) noexcept {
    const boost::math::normal_distribution<double, QuietPolicy> normal;
    // Since 1 - 0.625 / (n + 0.25) = (n - 0.375) / (n + 0.25), the complement's quantile is the
    // same point. For n = 2 the tail is 0.625 / 2.25 ≈ 0.278, its upper quantile ≈ 0.589, so xi ≈
    // 1.179 and a range of 4 gives SD ≈ 3.39.
    return 2.0 * boost::math::quantile(boost::math::complement(normal, 0.625 / (n + 0.25)));
}

// eta(n) = 2 Phi^-1((0.75 n - 0.125) / (n + 0.25)): the expected
// interquartile range of n standard normal scores (Wan et al., 2014).
double InterquartileDivisor(double n) noexcept {
    const boost::math::normal_distribution<double, QuietPolicy> normal;
    // For n = 18 the probability is 13.375 / 18.25 ≈ 0.733 and Phi^-1 of it ≈ 0.621, so eta ≈
    // 1.243 and an IQR of 4 gives SD ≈ 3.22. The probability tends to 0.75 as n grows, so eta
    // tends to about 1.349.
    return 2.0 * boost::math::quantile(normal, (0.75 * n - 0.125) / (n + 0.25));
}

// Student's t quantile with the upper-tail probability `tail`.
double UpperTQuantile(double df, double tail) noexcept {
    // GroupFromMeanCI passes n - 1 df with tail (1 - level) / 2; StudyFromP passes n1 + n2 - 2 df
    // with tail p / 2.
    return StudentUpperQuantile(df, tail);
}

bool IsDirection(double direction) noexcept {
    return direction == 1.0 || direction == -1.0;
}

// The refusal for two study sizes, if any: each at least 2, and their sum,
// twice their sum and their product within the 64-bit range (the larger size
// is blamed, the experimental one on a tie).
std::optional<StudyConversion> SizesFault(std::int64_t n1, std::int64_t n2) noexcept {
    // N1 is checked before N2, so with both below 2 the control group is named.
    if (n1 < 2) return RefuseStudy(Item::N1, kSize1Message);
    if (n2 < 2) return RefuseStudy(Item::N2, kSize2Message);
    std::int64_t sum = 0;
    std::int64_t scratch = 0;
    // The checked sum is reused for the doubled sum; scratch is discarded, since only whether each
    // product overflowed matters.
    if (!detail::CheckedAdd(n1, n2, sum) || !detail::CheckedMul(2, sum, scratch) ||
        !detail::CheckedMul(n1, n2, scratch)) {
        return RefuseStudy(n1 > n2 ? Item::N1 : Item::N2, kSizesTooLargeMessage);
    }
    return std::nullopt;
}

// The d-family for a t and sizes already checked; `blame` is the statistic
// the t came from.
StudyConversion Study(double t, double d, std::int64_t n1, std::int64_t n2, Item blame) noexcept {
    StudyConversion converted;
    // For StudyFromD this is the implied t; for the others it is the t that d was derived from.
    converted.T = t;
    SetDFamily(converted.Sizes, d, n1, n2);
    const EffectSizes &s = converted.Sizes;
    // t is checked as well as the d-family: StudyFromD's d / TToD can overflow even for a finite
    // d, e.g. d = 1e308 with sizes 20 and 20 gives t ≈ 3.16e308, which is infinite.
    for (const double value : {t, s.CohenD, s.RBESD, s.UnbiasedD, s.UnbiasedDSD}) {
        if (!std::isfinite(value)) return RefuseStudy(blame, kOutOfRangeMessage);
    }
    // Converted is set only after every value has passed.
    converted.Converted = true;
    return converted;
}

} // namespace

GroupConversion GroupFromMeanSE(double mean, double se, std::int64_t n) noexcept {
    if (!std::isfinite(mean)) return RefuseGroup(Item::Mean, kMeanMessage);
    if (!std::isfinite(se) || !(se > 0.0)) return RefuseGroup(Item::SE, kSEMessage);
    if (n < 2) return RefuseGroup(Item::N, kSizeMessage);
    // SE 0.5 with n = 16 gives SD 0.5 * 4 = 2; a huge SE times sqrt(n) can overflow, which Group
    // reports against SE.
    return Group(mean, se * std::sqrt(static_cast<double>(n)), n, Item::SE);
}

GroupConversion GroupFromMeanCI(double lower, double upper, double level, std::int64_t n) noexcept {
    if (!std::isfinite(lower)) return RefuseGroup(Item::CiLower, kCiLowerMessage);
    if (!std::isfinite(upper) || !(upper > lower)) return RefuseGroup(Item::CiUpper, kCiUpperMessage);
    if (!(level > 0.0 && level < 1.0)) return RefuseGroup(Item::Level, kLevelMessage);
    if (n < 2) return RefuseGroup(Item::N, kSizeMessage);
    const double size = static_cast<double>(n);
    // With level 0.95 the upper-tail probability is 0.025; for n = 10 (9 df) t ≈ 2.262, so limits
    // 8 and 12 give mean 10 and SD sqrt(10) * 4 / 4.524 ≈ 2.80.
    const double t = UpperTQuantile(size - 1.0, (1.0 - level) / 2.0);
    // Halves first: the sum of two large limits could overflow.
    const double mean = lower / 2.0 + upper / 2.0;
    return Group(mean, std::sqrt(size) * (upper - lower) / (2.0 * t), n, Item::CiUpper);
}

GroupConversion GroupFromMedianRange(double min, double median, double max, std::int64_t n) noexcept {
    if (const auto fault = FirstOutOfOrder({{Item::Min, min, kMinMessage, {}},
                                            {Item::Median, median, kMedianMessage, kMedianBelowMinMessage},
                                            {Item::Max, max, kMaxMessage, kMaxBelowMedianMessage}})) {
        return RefuseGroup(fault->Entry, fault->Message);
    }
    // FirstOutOfOrder allows equal values, so min = max would pass it and give a zero range and SD
    // 0; the strict test is needed here.
    if (!(max > min)) return RefuseGroup(Item::Max, kMaxNotAboveMinMessage);
    if (n < 2) return RefuseGroup(Item::N, kSizeMessage);
    const double size = static_cast<double>(n);
    // For n = 16, n^0.75 = 8 and w = 4 / 12 = 1/3, so the mean is one third the midrange plus two
    // thirds the median; w falls toward 0 as n grows, leaning on the median.
    const double w = 4.0 / (4.0 + portable::Pow(size, 0.75));
    // Halving each end before adding keeps min + max from overflowing, as in GroupFromMeanCI.
    const double mean = w * (min / 2.0 + max / 2.0) + (1.0 - w) * median;
    return Group(mean, (max - min) / RangeDivisor(size), n, Item::Max);
}

GroupConversion GroupFromMedianIQR(double q1, double median, double q3, std::int64_t n) noexcept {
    if (const auto fault = FirstOutOfOrder({{Item::Q1, q1, kQ1Message, {}},
                                            {Item::Median, median, kMedianMessage, kMedianBelowQ1Message},
                                            {Item::Q3, q3, kQ3Message, kQ3BelowMedianMessage}})) {
        return RefuseGroup(fault->Entry, fault->Message);
    }
    // As with the range, equal quartiles pass the ordering check but would give an SD of 0.
    if (!(q3 > q1)) return RefuseGroup(Item::Q3, kQ3NotAboveQ1Message);
    if (n < 2) return RefuseGroup(Item::N, kSizeMessage);
    const double size = static_cast<double>(n);
    // For n = 13, w = 0.7 + 0.03 = 0.73 and the median gets 0.27; w stays above 0.7 for any n.
    const double w = 0.7 + 0.39 / size;
    const double mean = w * (q1 / 2.0 + q3 / 2.0) + (1.0 - w) * median;
    return Group(mean, (q3 - q1) / InterquartileDivisor(size), n, Item::Q3);
}

GroupConversion GroupFromMedianIQRRange(double min, double q1, double median, double q3, double max,
                                        std::int64_t n) noexcept {
    if (const auto fault = FirstOutOfOrder({{Item::Min, min, kMinMessage, {}},
                                            {Item::Q1, q1, kQ1Message, kQ1BelowMinMessage},
                                            {Item::Median, median, kMedianMessage, kMedianBelowQ1Message},
                                            {Item::Q3, q3, kQ3Message, kQ3BelowMedianMessage},
                                            {Item::Max, max, kMaxMessage, kMaxBelowQ3Message}})) {
        return RefuseGroup(fault->Entry, fault->Message);
    }
    // Equal quartiles still leave the range to estimate from.
    if (!(max > min)) return RefuseGroup(Item::Max, kMaxNotAboveMinMessage);
    if (n < 2) return RefuseGroup(Item::N, kSizeMessage);
    const double size = static_cast<double>(n);
    // For n = 16: w1 = 2.2 / 10.2 ≈ 0.216, w2 = 0.7 - 0.72 / 4.595 ≈ 0.543, and the median gets ≈
    // 0.241.
    const double w1 = 2.2 / (2.2 + portable::Pow(size, 0.75));
    const double w2 = 0.7 - 0.72 / portable::Pow(size, 0.55);
    const double mean = w1 * (min / 2.0 + max / 2.0) + w2 * (q1 / 2.0 + q3 / 2.0) + (1.0 - w1 - w2) * median;
    // For n = 16, 16^0.6 ≈ 5.278 and w ≈ 1 / 1.369 ≈ 0.730, so the range-based SD gets about three
    // quarters of the weight; w falls as n grows.
    const double w = 1.0 / (1.0 + 0.07 * portable::Pow(size, 0.6));
    const double sd = w * (max - min) / RangeDivisor(size) + (1.0 - w) * (q3 - q1) / InterquartileDivisor(size);
    return Group(mean, sd, n, Item::Max);
}

StudyConversion StudyFromT(double t, std::int64_t n1, std::int64_t n2) noexcept {
    if (!std::isfinite(t)) return RefuseStudy(Item::T, kTMessage);
    // The statistic is checked before the sizes, so a bad t is named before a bad size.
    if (auto fault = SizesFault(n1, n2)) return *fault;
    return Study(t, t * TToD(n1, n2), n1, n2, Item::T);
}

StudyConversion StudyFromF(double f, double direction, std::int64_t n1, std::int64_t n2) noexcept {
    // !(f >= 0.0) refuses a NaN as well as a negative F.
    if (!std::isfinite(f) || !(f >= 0.0)) return RefuseStudy(Item::F, kFMessage);
    if (!IsDirection(direction)) return RefuseStudy(Item::Direction, kDirectionMessage);
    if (auto fault = SizesFault(n1, n2)) return *fault;
    // F = 0 gives +0 whatever the direction.
    const double t = f == 0.0 ? 0.0 : direction * std::sqrt(f);
    return Study(t, t * TToD(n1, n2), n1, n2, Item::F);
}

StudyConversion StudyFromP(double p, double direction, std::int64_t n1, std::int64_t n2) noexcept {
    // The negated form refuses NaN too; p = 0 is refused because its quantile would be infinite.
    if (!(p > 0.0 && p <= 1.0)) return RefuseStudy(Item::P, kPMessage);
    if (!IsDirection(direction)) return RefuseStudy(Item::Direction, kDirectionMessage);
    if (auto fault = SizesFault(n1, n2)) return *fault;
    // n1 + n2 cannot overflow here: SizesFault has already checked the sum.
    const double df = static_cast<double>(n1 + n2 - 2);
    // p = 1 means t = 0 and is set directly rather than by asking for the quantile at tail 0.5.
    // For p = 0.05 and sizes 20 and 20, df = 38 and the upper 0.025 quantile is ≈ 2.024.
    const double magnitude = p == 1.0 ? 0.0 : UpperTQuantile(df, p / 2.0);
    // A zero magnitude stays +0 for either direction, as in StudyFromF.
    const double t = magnitude == 0.0 ? 0.0 : direction * magnitude;
    return Study(t, t * TToD(n1, n2), n1, n2, Item::P);
}

StudyConversion StudyFromD(double d, std::int64_t n1, std::int64_t n2) noexcept {
    if (!std::isfinite(d)) return RefuseStudy(Item::D, kDMessage);
    if (auto fault = SizesFault(n1, n2)) return *fault;
    // t is recovered by dividing by the factor StudyFromT multiplies by, so StudyFromT on this T
    // gives back d up to rounding.
    return Study(d / TToD(n1, n2), d, n1, n2, Item::D);
}

double TToD(std::int64_t n1, std::int64_t n2) noexcept {
    // Each size is converted to double before dividing, so 1 / n is not integer division; sizes 10
    // and 40 give sqrt(0.1 + 0.025) ≈ 0.354.
    return std::sqrt(1.0 / static_cast<double>(n1) + 1.0 / static_cast<double>(n2));
}

} // namespace talvern::stats
