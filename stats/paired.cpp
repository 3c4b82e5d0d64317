/*
 * Computes the paired-design differences d_z, d_rm and d_av, and the meta-analytic SMCC and SMCR,
 * from one of three entries: both measurements' summaries, the differences' mean and SD, or a
 * paired t. Each public function checks its entries in a fixed order and refuses at the first one
 * at fault. It then fills a PairedOutcome through SetPairs (df and correction) and SetChangeFamily
 * (d_z, SMCC, d_rm). For summaries it also adds d_av and SMCR. It ends in Finish, which refuses
 * the whole result if any value present left a double's range.
 */
#include "stats/paired.h"
#include "stats/bias_correction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvern::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr std::string_view kM1Message = "Mean of the First Measurement Must Be a Finite Number.";
constexpr std::string_view kSD1Message = "SD of the First Measurement Must Be Finite and > 0.";
constexpr std::string_view kM2Message = "Mean of the Second Measurement Must Be a Finite Number.";
constexpr std::string_view kSD2Message = "SD of the Second Measurement Must Be Finite and > 0.";
constexpr std::string_view kNMessage = "Number of Pairs Must Be at Least 2.";
constexpr std::string_view kRMessage = "r Must Be Between -1 and 1.";
constexpr std::string_view kNoSpreadMessage = "r Leaves the Differences No Spread: with These SDs It Must Be Below 1.";
constexpr std::string_view kMeanDiffMessage = "Mean Difference Must Be a Finite Number.";
constexpr std::string_view kSDDiffMessage = "SD of the Differences Must Be Finite and > 0.";
constexpr std::string_view kTMessage = "Paired t Must Be a Finite Number.";
constexpr std::string_view kOutOfRangeMessage = "Entries Must Be Within a Double's Range After Conversion.";

PairedOutcome Refuse(DesignItem item, std::string_view message) noexcept {
    PairedOutcome refused;
    refused.Item = item;
    refused.Message = message;
    return refused;
}

// An absent r passes; a present one must lie in [-1, 1], and a NaN fails both comparisons, so it
// is refused.
bool IsCorrelation(std::optional<double> r) noexcept {
    return !r || (*r >= -1.0 && *r <= 1.0);
}

// The pivot takes its t and df from o, so SetPairs and o.T must be set first; factor maps the
// noncentral t's interval into D's units, e.g. 1/sqrt(n) for d_z.
PairedStatistic Statistic(double d, const PairedOutcome &o, double factor, bool hasInterval) noexcept {
    PairedStatistic s;
    s.Present = true;
    s.D = d;
    s.Corrected = d * o.Correction;
    s.HasInterval = hasInterval;
    s.Pivot = {o.T, o.Df, factor};
    return s;
}

// Sets the degrees of freedom and the bias correction for o.N pairs.
void SetPairs(PairedOutcome &o) noexcept {
    o.Df = static_cast<double>(o.N) - 1.0;
    o.Correction = ExactBiasCorrection(o.Df);
    if (o.N == 2) o.Notes.Add(DesignNote::OnePairDf);
}

// d_z, SMCC and, with r, d_rm, for o.N pairs whose paired t is set.
void SetChangeFamily(PairedOutcome &o, double dz, std::optional<double> r) noexcept {
    const double rootN = std::sqrt(static_cast<double>(o.N));
    // With 2 pairs df is 1: d_z is still given, but with no interval flag and no SMCC.
    const bool corrected = o.N > 2;
    o.Dz = Statistic(dz, o, 1.0 / rootN, corrected);
    if (corrected) {
        const double yi = o.Correction * dz;
        o.Smcc = {true, yi, 1.0 / static_cast<double>(o.N) + yi * yi / (2.0 * static_cast<double>(o.N))};
    }
    if (r) {
        // r = 0.5 gives scale 1, so d_rm equals d_z; r = -1 gives scale 2 and r = 1 gives 0.
        const double scale = std::sqrt(2.0 * (1.0 - *r));
        o.Drm = Statistic(dz * scale, o, scale / rootN, corrected);
    }
}

// The outcome, or a refusal at `blame` when a value left a double's range.
PairedOutcome Finish(PairedOutcome o, DesignItem blame) noexcept {
    // A non-finite T counts only when d_z is present; from summaries without r, T is NaN and d_z
    // absent, which is accepted.
    bool finite = std::isfinite(o.T) || !o.Dz.Present;
    for (const PairedStatistic *s : {&o.Dz, &o.Drm, &o.Dav}) {
        if (s->Present && !std::isfinite(s->D)) finite = false;
    }
    for (const MetaEstimate *m : {&o.Smcc, &o.Smcr}) {
        if (m->Present && !(std::isfinite(m->Yi) && std::isfinite(m->Vi))) finite = false;
    }
    if (!finite) return Refuse(blame, kOutOfRangeMessage);
    o.Computed = true;
    return o;
}

} // namespace

PairedOutcome PairedFromSummaries(const PairedSummaries &e) noexcept {
    if (!std::isfinite(e.M1)) return Refuse(DesignItem::M1, kM1Message);
    if (!std::isfinite(e.SD1) || !(e.SD1 > 0.0)) return Refuse(DesignItem::SD1, kSD1Message);
    if (!std::isfinite(e.M2)) return Refuse(DesignItem::M2, kM2Message);
    if (!std::isfinite(e.SD2) || !(e.SD2 > 0.0)) return Refuse(DesignItem::SD2, kSD2Message);
    if (e.N < 2) return Refuse(DesignItem::N, kNMessage);
    if (!IsCorrelation(e.R)) return Refuse(DesignItem::R, kRMessage);

    PairedOutcome o;
    o.N = e.N;
    o.MeanDiff = e.M2 - e.M1;
    SetPairs(o);
    const double n = static_cast<double>(e.N);
    // Halving each SD before adding keeps two SDs near a double's maximum from overflowing in
    // their sum.
    const double averageSD = e.SD1 / 2.0 + e.SD2 / 2.0;
    const double dav = *o.MeanDiff / averageSD;
    if (!e.R) {
        o.T = kNaN;
        o.Notes.Add(DesignNote::NoCorrelationSummaries);
        o.Dav = Statistic(dav, o, kNaN, false);
        return Finish(o, DesignItem::M2);
    }

    const double r = *e.R;
    // In units of the larger SD, so that tiny or huge SDs keep their squares.
    const double unit = std::max(e.SD1, e.SD2);
    const double a = e.SD1 / unit;
    const double b = e.SD2 / unit;
    // The variance of the differences over unit squared; e.g. SD1 = SD2 = 2, r = 0.5: a = b = 1,
    // variance 1, SDDiff 2, and a mean difference of 1 gives d_z = 0.5. Equal SDs with r = 1 give
    // 0 and are refused.
    const double variance = a * a + b * b - 2.0 * r * a * b;
    if (!(variance > 0.0)) return Refuse(DesignItem::R, kNoSpreadMessage);
    o.SDDiff = unit * std::sqrt(variance);
    const double dz = *o.MeanDiff / *o.SDDiff;
    o.T = dz * std::sqrt(n);
    SetChangeFamily(o, dz, r);
    // d_av's interval reuses the paired t: the factor SDDiff / (averageSD sqrt n) carries t into
    // d_av's units.
    o.Dav = Statistic(dav, o, *o.SDDiff / (averageSD * std::sqrt(n)), o.N > 2);
    if (o.N > 2) {
        // SMCR is standardized by the first SD alone, and its variance takes r.
        const double yi = o.Correction * *o.MeanDiff / e.SD1;
        o.Smcr = {true, yi, 2.0 * (1.0 - r) / n + yi * yi / (2.0 * n)};
    }
    return Finish(o, DesignItem::M2);
}

PairedOutcome PairedFromDifferences(double meanDiff, double sdDiff, std::int64_t n, std::optional<double> r) noexcept {
    if (!std::isfinite(meanDiff)) return Refuse(DesignItem::MeanDiff, kMeanDiffMessage);
    if (!std::isfinite(sdDiff) || !(sdDiff > 0.0)) return Refuse(DesignItem::SDDiff, kSDDiffMessage);
    if (n < 2) return Refuse(DesignItem::N, kNMessage);
    if (!IsCorrelation(r)) return Refuse(DesignItem::R, kRMessage);

    PairedOutcome o;
    o.N = n;
    o.MeanDiff = meanDiff;
    o.SDDiff = sdDiff;
    SetPairs(o);
    const double dz = meanDiff / sdDiff;
    o.T = dz * std::sqrt(static_cast<double>(n));
    SetChangeFamily(o, dz, r);
    o.Notes.Add(DesignNote::NoSeparateSDs);
    if (!r) o.Notes.Add(DesignNote::NoCorrelationDifferences);
    return Finish(o, DesignItem::MeanDiff);
}

PairedOutcome PairedFromT(double t, std::int64_t n, std::optional<double> r) noexcept {
    if (!std::isfinite(t)) return Refuse(DesignItem::TPaired, kTMessage);
    if (n < 2) return Refuse(DesignItem::N, kNMessage);
    if (!IsCorrelation(r)) return Refuse(DesignItem::R, kRMessage);

    PairedOutcome o;
    o.N = n;
    SetPairs(o);
    o.T = t;
    SetChangeFamily(o, t / std::sqrt(static_cast<double>(n)), r);
    o.Notes.Add(DesignNote::NoSeparateSDs);
    if (!r) o.Notes.Add(DesignNote::NoCorrelationDifferences);
    return Finish(o, DesignItem::TPaired);
}

} // namespace talvern::stats
