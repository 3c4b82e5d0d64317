#include "table_text/sources.h"

#include "number_text/entries.h"
#include "number_text/number_text.h"
#include "stats/conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace talvern::table_text {
namespace {

using stats::CalcKind;
using stats::ConversionItem;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr std::size_t KeyOf(std::string_view key) {
    const std::size_t index = KeyIndex(key);
    // A name missing from kInputColumns makes this not a constant expression.
    if (index == kKeyCount) throw "not an input column";
    return index;
}

// The keys of one group's columns.
struct GroupKeys {
    std::size_t M, SD, N, SE, CiLower, CiUpper, Median, Q1, Q3, Min, Max;
};
constexpr std::array<GroupKeys, 2> kGroups = {{
    {KeyOf("m1"), KeyOf("sd1"), KeyOf("n1"), KeyOf("se1"), KeyOf("ci1_lower"), KeyOf("ci1_upper"), KeyOf("median1"),
     KeyOf("q1_1"), KeyOf("q3_1"), KeyOf("min1"), KeyOf("max1")},
    {KeyOf("m2"), KeyOf("sd2"), KeyOf("n2"), KeyOf("se2"), KeyOf("ci2_lower"), KeyOf("ci2_upper"), KeyOf("median2"),
     KeyOf("q1_2"), KeyOf("q3_2"), KeyOf("min2"), KeyOf("max2")},
}};
constexpr std::size_t kLevel = KeyOf("ci_level");
constexpr std::size_t kT = KeyOf("t");
constexpr std::size_t kF = KeyOf("F");
constexpr std::size_t kP = KeyOf("p");
constexpr std::size_t kDirection = KeyOf("direction");
constexpr std::size_t kD = KeyOf("d");
constexpr std::size_t kN1 = KeyOf("n1");
constexpr std::size_t kN2 = KeyOf("n2");
constexpr std::size_t kFirstOtherKey = KeyOf("se1"); // the columns after m1 ... n2

enum class GroupSourceId { MeanSD, MeanSE, MeanCI, MedianIQRRange, MedianIQR, MedianRange };
using GroupKey = std::size_t GroupKeys::*;

// A group's sources in the order a row chooses them (each group its own).
struct GroupSource {
    GroupSourceId Id;
    std::string_view Name;         // as the source column gives it
    std::array<GroupKey, 6> Needs; // the first Count; the size last
    std::size_t Count;
    // Whether it gives the mean and SD themselves, up to the rounding of the
    // reported numbers; the median methods give estimates, which are not
    // compared with other sources.
    bool Exact;
};
constexpr std::array<GroupSource, 6> kGroupSources = {{
    {GroupSourceId::MeanSD, kMeanSDSource, {&GroupKeys::M, &GroupKeys::SD, &GroupKeys::N}, 3, true},
    {GroupSourceId::MeanSE, "mean_se", {&GroupKeys::M, &GroupKeys::SE, &GroupKeys::N}, 3, true},
    {GroupSourceId::MeanCI, "mean_ci", {&GroupKeys::CiLower, &GroupKeys::CiUpper, &GroupKeys::N}, 3, true},
    {GroupSourceId::MedianIQRRange,
     "median_iqr_range",
     {&GroupKeys::Median, &GroupKeys::Q1, &GroupKeys::Q3, &GroupKeys::Min, &GroupKeys::Max, &GroupKeys::N},
     6,
     false},
    {GroupSourceId::MedianIQR,
     "median_iqr",
     {&GroupKeys::Median, &GroupKeys::Q1, &GroupKeys::Q3, &GroupKeys::N},
     4,
     false},
    {GroupSourceId::MedianRange,
     "median_range",
     {&GroupKeys::Median, &GroupKeys::Min, &GroupKeys::Max, &GroupKeys::N},
     4,
     false},
}};

// The study's sources, chosen in this order when no group source is complete
// for both groups.
enum class StudySourceId { T, F, P, D };
struct StudySource {
    StudySourceId Id;
    std::string_view Name;
    std::array<std::size_t, 4> Needs; // the statistic first
    std::size_t Count;
    bool Signed; // its sign is the direction (a direction beside it must agree)
};
constexpr std::array<StudySource, 4> kStudySources = {{
    {StudySourceId::T, "t", {kT, kN1, kN2}, 3, true},
    {StudySourceId::F, "F", {kF, kDirection, kN1, kN2}, 4, false},
    {StudySourceId::P, "p", {kP, kDirection, kN1, kN2}, 4, false},
    {StudySourceId::D, "d", {kD, kN1, kN2}, 3, true},
}};

using number_text::HalfUnit;

// A row's cells, read.
struct Cells {
    std::array<bool, kKeyCount> Present{};
    std::array<double, kKeyCount> Value{};
    std::array<double, kKeyCount> Half{};
    std::array<std::int64_t, 2> N{};

    [[nodiscard]] bool Has(std::size_t key) const noexcept { return Present[key]; }
    [[nodiscard]] double Of(std::size_t key) const noexcept { return Present[key] ? Value[key] : std::nan(""); }
};

bool Complete(const Cells &cells, const GroupSource &source, std::size_t group) noexcept {
    for (std::size_t i = 0; i < source.Count; ++i) {
        if (!cells.Has(kGroups[group].*source.Needs[i])) return false;
    }
    return true;
}

bool Complete(const Cells &cells, const StudySource &source) noexcept {
    for (std::size_t i = 0; i < source.Count; ++i) {
        if (!cells.Has(source.Needs[i])) return false;
    }
    return true;
}

// The key of the cell a conversion found at fault.
std::size_t KeyOfItem(ConversionItem item, std::size_t group) noexcept {
    const GroupKeys &k = kGroups[group];
    switch (item) {
    case ConversionItem::N: return k.N;
    case ConversionItem::Mean: return k.M;
    case ConversionItem::SE: return k.SE;
    case ConversionItem::CiLower: return k.CiLower;
    case ConversionItem::CiUpper: return k.CiUpper;
    case ConversionItem::Level: return kLevel;
    case ConversionItem::Min: return k.Min;
    case ConversionItem::Q1: return k.Q1;
    case ConversionItem::Median: return k.Median;
    case ConversionItem::Q3: return k.Q3;
    case ConversionItem::Max: return k.Max;
    case ConversionItem::T: return kT;
    case ConversionItem::F: return kF;
    case ConversionItem::P: return kP;
    case ConversionItem::D: return kD;
    case ConversionItem::Direction: return kDirection;
    case ConversionItem::N1: return kN1;
    case ConversionItem::N2: return kN2;
    }
    return kKeyCount;
}

// A group's mean and SD from one source, with how far each may be off
// through the rounding of the reported numbers (infinite for estimates).
struct GroupEstimate {
    stats::GroupConversion Conversion;
    double MeanHalf = kInfinity;
    double SDHalf = kInfinity;
};

GroupEstimate ConvertGroup(const Cells &c, const GroupSource &source, std::size_t group, double defaultLevel) {
    const GroupKeys &k = kGroups[group];
    const std::int64_t n = c.N[group];
    GroupEstimate e;
    switch (source.Id) {
    case GroupSourceId::MeanSD:
        // Checked with the pair, by the research rules.
        e.Conversion.Converted = true;
        e.Conversion.Group = {c.Of(k.M), c.Of(k.SD), n};
        e.MeanHalf = c.Half[k.M];
        e.SDHalf = c.Half[k.SD];
        break;
    case GroupSourceId::MeanSE:
        e.Conversion = stats::GroupFromMeanSE(c.Of(k.M), c.Of(k.SE), n);
        e.MeanHalf = c.Half[k.M];
        e.SDHalf = c.Half[k.SE] * std::sqrt(static_cast<double>(n));
        break;
    case GroupSourceId::MeanCI: {
        double level = defaultLevel;
        if (c.Has(kLevel)) level = LevelFraction(c.Value[kLevel]).value_or(std::nan(""));
        const double lower = c.Of(k.CiLower);
        const double upper = c.Of(k.CiUpper);
        e.Conversion = stats::GroupFromMeanCI(lower, upper, level, n);
        const double half = c.Half[k.CiLower] + c.Half[k.CiUpper];
        e.MeanHalf = half / 2.0;
        if (e.Conversion.Converted) e.SDHalf = e.Conversion.Group.SD * half / (upper - lower);
        break;
    }
    case GroupSourceId::MedianIQRRange:
        e.Conversion =
            stats::GroupFromMedianIQRRange(c.Of(k.Min), c.Of(k.Q1), c.Of(k.Median), c.Of(k.Q3), c.Of(k.Max), n);
        break;
    case GroupSourceId::MedianIQR:
        e.Conversion = stats::GroupFromMedianIQR(c.Of(k.Q1), c.Of(k.Median), c.Of(k.Q3), n);
        break;
    case GroupSourceId::MedianRange:
        e.Conversion = stats::GroupFromMedianRange(c.Of(k.Min), c.Of(k.Median), c.Of(k.Max), n);
        break;
    }
    return e;
}

stats::StudyConversion ConvertStudy(const StudySource &source, double statistic, const Cells &c) noexcept {
    const double direction = c.Of(kDirection);
    switch (source.Id) {
    case StudySourceId::T: return stats::StudyFromT(statistic, c.N[0], c.N[1]);
    case StudySourceId::F: return stats::StudyFromF(statistic, direction, c.N[0], c.N[1]);
    case StudySourceId::P: return stats::StudyFromP(statistic, direction, c.N[0], c.N[1]);
    case StudySourceId::D: return stats::StudyFromD(statistic, c.N[0], c.N[1]);
    }
    return {};
}

// A t statistic and how far it may be off through rounding.
struct RoundedT {
    double T = 0.0;
    double Half = kInfinity;
};

RoundedT StudyT(std::size_t source, const Cells &c) noexcept {
    const std::size_t key = kStudySources[source].Needs[0];
    const stats::StudyConversion at = ConvertStudy(kStudySources[source], c.Value[key], c);
    if (!at.Converted) return {std::nan(""), kInfinity};
    RoundedT t{at.T, 0.0};
    for (const double side : {-1.0, 1.0}) {
        const stats::StudyConversion edge = ConvertStudy(kStudySources[source], c.Value[key] + side * c.Half[key], c);
        t.Half = edge.Converted ? std::max(t.Half, std::fabs(edge.T - at.T)) : kInfinity;
    }
    return t;
}

// The t the groups' means and SDs give (pooled SD, as Cohen's d), with how
// far it may be off through the rounding of the reported numbers (to first
// order).
RoundedT GroupsT(const std::array<GroupEstimate, 2> &groups, const stats::EffectSizes &sizes) noexcept {
    const stats::GroupSummary &a = groups[0].Conversion.Group;
    const stats::GroupSummary &b = groups[1].Conversion.Group;
    const auto n1 = static_cast<double>(a.N);
    const auto n2 = static_cast<double>(b.N);
    const double k = std::sqrt(1.0 / n1 + 1.0 / n2);
    const double sp = sizes.PooledSD;
    RoundedT t{sizes.CohenD / k, 0.0};
    const double spHalf =
        ((n1 - 1.0) * a.SD * groups[0].SDHalf + (n2 - 1.0) * b.SD * groups[1].SDHalf) / ((n1 + n2 - 2.0) * sp);
    t.Half = (groups[0].MeanHalf + groups[1].MeanHalf) / (sp * k) + std::fabs(t.T) * spHalf / sp;
    return t;
}

bool Disagree(double a, double aHalf, double b, double bHalf) noexcept {
    // A relative margin for the binary noise of the conversions themselves.
    return std::fabs(a - b) > aHalf + bHalf + 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

std::string Brief(double value) {
    return number_text::FormatSignificant(value, 4);
}

// "t disagrees beyond rounding (d 1.476 against 0.6894)"
std::string Disagreement(const std::string &other, std::string_view quantity, double theirs, double mine) {
    return other + " disagrees beyond rounding (" + std::string(quantity) + " " + Brief(theirs) + " against " +
           Brief(mine) + ")";
}

std::string GroupSourceName(std::size_t source, std::size_t group) {
    return std::string(kGroupSources[source].Name) + " of group " + (group == 0 ? "1" : "2");
}

void AddNote(RowResult &row, std::string &message, std::string_view used, const std::string &note) {
    row.SourcesDisagree = true;
    message += message.empty() ? "Computed from " + std::string(used) + "; " : "; ";
    message += note;
}

std::string_view NameOf(const SourceOptions &options, std::size_t key) noexcept {
    return options.Names != nullptr ? std::string_view((*options.Names)[key]) : kInputColumns[key].Key;
}

std::size_t Refuse(RowResult &row, std::string &message, std::string_view text, std::size_t key) {
    row.Kind = CalcKind::Rejected;
    message.assign(text);
    return key;
}

std::size_t FromWindowRules(const KeyTexts &texts, const stats::ExtrasCalculator *calculator, stats::Extras &extras,
                            std::string &message, RowResult &row) {
    number_text::EntryTexts six;
    for (std::size_t i = 0; i < number_text::kEntryCount; ++i)
        six[i] = texts[i + 1];
    const auto fault = ComputeRow(six, Rules::Window, calculator, extras, row);
    if (row.Kind != CalcKind::Rejected) return kKeyCount;
    message = fault ? fault->Message : std::string(row.Message);
    return static_cast<std::size_t>(row.Item) + 1;
}

std::size_t FromGroups(const Cells &c, const std::array<std::size_t, 2> &chosen, const SourceOptions &options,
                       const stats::ExtrasCalculator *calculator, stats::Extras &extras, std::string &message,
                       RowResult &row) {
    row.Source = kGroupSources[chosen[0]].Name;
    if (chosen[1] != chosen[0]) row.SecondSource = kGroupSources[chosen[1]].Name;
    std::array<GroupEstimate, 2> groups;
    for (std::size_t g = 0; g < 2; ++g) {
        groups[g] = ConvertGroup(c, kGroupSources[chosen[g]], g, options.MeanCiLevel);
        const stats::GroupConversion &conversion = groups[g].Conversion;
        if (!conversion.Converted) return Refuse(row, message, conversion.Message, KeyOfItem(conversion.Item, g));
    }
    stats::ResearchEntries entries{groups[0].Conversion.Group, groups[1].Conversion.Group, {}};
    entries.Present.fill(true);
    const stats::CalcOutcome outcome = stats::CalculateResearchEffectSizes(entries);
    if (outcome.Kind == CalcKind::Rejected) {
        // An entry the pair refuses: a size, or (for means and SDs) an SD.
        const auto item = static_cast<std::size_t>(outcome.Item);
        const std::size_t g = item / 3;
        const GroupSource &source = kGroupSources[chosen[g]];
        std::size_t key = item + 1;
        if (source.Id != GroupSourceId::MeanSD) key = item % 3 == 2 ? kGroups[g].N : kGroups[g].*source.Needs[0];
        return Refuse(row, message, outcome.Message, key);
    }
    row.Kind = outcome.Kind;
    row.Sizes = outcome.Sizes;
    if (calculator != nullptr) {
        extras = calculator->Compute(outcome.Sizes, entries.Control.N, entries.Experimental.N);
        row.Extra = &extras;
    }

    // Other complete sources that disagree beyond the rounding of what was
    // reported: the row keeps its source and says so.
    const std::string used = row.SecondSource.empty() ? std::string(row.Source)
                                                      : std::string(row.Source) + "+" + std::string(row.SecondSource);
    bool exact = true;
    for (std::size_t g = 0; g < 2; ++g) {
        if (!kGroupSources[chosen[g]].Exact) {
            exact = false;
            continue;
        }
        const stats::GroupSummary &mine = groups[g].Conversion.Group;
        for (std::size_t s = chosen[g] + 1; s < kGroupSources.size(); ++s) {
            if (!kGroupSources[s].Exact || !Complete(c, kGroupSources[s], g)) continue;
            const GroupEstimate other = ConvertGroup(c, kGroupSources[s], g, options.MeanCiLevel);
            if (!other.Conversion.Converted) {
                AddNote(row, message, used,
                        GroupSourceName(s, g) + " is not used: " + std::string(other.Conversion.Message));
                continue;
            }
            const stats::GroupSummary &theirs = other.Conversion.Group;
            if (Disagree(mine.Mean, groups[g].MeanHalf, theirs.Mean, other.MeanHalf)) {
                AddNote(row, message, used, Disagreement(GroupSourceName(s, g), "mean", theirs.Mean, mine.Mean));
            }
            if (Disagree(mine.SD, groups[g].SDHalf, theirs.SD, other.SDHalf)) {
                AddNote(row, message, used, Disagreement(GroupSourceName(s, g), "SD", theirs.SD, mine.SD));
            }
        }
    }
    if (exact) {
        const RoundedT mine = GroupsT(groups, outcome.Sizes);
        const double k = std::sqrt(1.0 / static_cast<double>(c.N[0]) + 1.0 / static_cast<double>(c.N[1]));
        for (std::size_t s = 0; s < kStudySources.size(); ++s) {
            if (!Complete(c, kStudySources[s])) continue;
            const RoundedT theirs = StudyT(s, c);
            if (std::isnan(theirs.T)) {
                AddNote(row, message, used,
                        std::string(kStudySources[s].Name) + " is not used: it cannot be converted");
            } else if (Disagree(mine.T, mine.Half, theirs.T, theirs.Half)) {
                AddNote(row, message, used,
                        Disagreement(std::string(kStudySources[s].Name), "d", theirs.T * k, outcome.Sizes.CohenD));
            }
        }
    }
    return kKeyCount;
}

std::size_t FromStudy(const Cells &c, std::size_t chosen, const stats::ExtrasCalculator *calculator,
                      stats::Extras &extras, std::string &message, RowResult &row) {
    row.Source = kStudySources[chosen].Name;
    const stats::StudyConversion conversion =
        ConvertStudy(kStudySources[chosen], c.Value[kStudySources[chosen].Needs[0]], c);
    if (!conversion.Converted) return Refuse(row, message, conversion.Message, KeyOfItem(conversion.Item, 0));
    row.Kind = CalcKind::Complete;
    row.StudyLevel = true;
    row.Sizes = conversion.Sizes;
    if (calculator != nullptr) {
        extras = calculator->Compute(conversion.Sizes, c.N[0], c.N[1]);
        row.Extra = &extras;
    }

    const double k = std::sqrt(1.0 / static_cast<double>(c.N[0]) + 1.0 / static_cast<double>(c.N[1]));
    const RoundedT mine = StudyT(chosen, c);
    for (std::size_t s = chosen + 1; s < kStudySources.size(); ++s) {
        if (!Complete(c, kStudySources[s])) continue;
        const RoundedT theirs = StudyT(s, c);
        if (std::isnan(theirs.T)) {
            AddNote(row, message, row.Source,
                    std::string(kStudySources[s].Name) + " is not used: it cannot be converted");
        } else if (Disagree(mine.T, mine.Half, theirs.T, theirs.Half)) {
            AddNote(row, message, row.Source,
                    Disagreement(std::string(kStudySources[s].Name), "d", theirs.T * k, conversion.Sizes.CohenD));
        }
    }
    // A t or d carries its own sign; a direction beside it must agree.
    const double direction = c.Of(kDirection);
    if (kStudySources[chosen].Signed && (direction == 1.0 || direction == -1.0) && conversion.T * direction < 0.0) {
        AddNote(row, message, row.Source,
                "direction " + Brief(direction) + " disagrees with the sign of " + std::string(row.Source));
    }
    return kKeyCount;
}

// Whether a cell tells that a row (or a header) meant to use a group source:
// not the size, which every source needs, nor (beyond means and SDs) the
// mean, which is there for means and SDs.
bool Telling(const GroupSource &source, std::size_t group, std::size_t key) noexcept {
    if (key == kGroups[group].N) return false;
    return key != kGroups[group].M || source.Id == GroupSourceId::MeanSD;
}

// A row with no complete source: what each source it has begun lacks. Empty
// when it has begun none but means and SDs.
std::size_t NoSource(const Cells &c, const SourceOptions &options, std::string &text) {
    std::size_t blame = kKeyCount;
    bool other = false;
    const auto lacks = [&](std::string name, const auto &keys) {
        text += text.empty() ? "No Complete Source: " : "; ";
        text += name + " needs ";
        bool first = true;
        for (const std::size_t key : keys) {
            if (c.Has(key)) continue;
            if (blame == kKeyCount) blame = key;
            text += first ? "" : ", ";
            text += NameOf(options, key);
            first = false;
        }
    };
    for (std::size_t s = 0; s < kGroupSources.size(); ++s) {
        const GroupSource &source = kGroupSources[s];
        for (std::size_t g = 0; g < 2; ++g) {
            std::vector<std::size_t> keys;
            bool begun = false;
            for (std::size_t i = 0; i < source.Count; ++i) {
                const std::size_t key = kGroups[g].*source.Needs[i];
                keys.push_back(key);
                begun = begun || (Telling(source, g, key) && c.Has(key));
            }
            if (!begun || Complete(c, source, g)) continue;
            other = other || s > 0;
            lacks(GroupSourceName(s, g), keys);
        }
    }
    for (std::size_t s = 0; s < kStudySources.size(); ++s) {
        const StudySource &source = kStudySources[s];
        if (!c.Has(source.Needs[0]) || Complete(c, source)) continue;
        other = true;
        lacks(std::string(kStudySources[s].Name),
              std::vector<std::size_t>(source.Needs.begin(), source.Needs.begin() + static_cast<long>(source.Count)));
    }
    if (!other) text.clear();
    if (!text.empty()) text += '.';
    return blame;
}

} // namespace

std::optional<double> LevelFraction(double value) noexcept {
    if (value > 0.0 && value < 1.0) return value;
    // Not below 50: a "5" or "1.5" is a slip (an alpha, a fraction), not a level.
    if (value >= 50.0 && value < 100.0) return value / 100.0;
    return std::nullopt;
}

std::string HeaderSourceError(const std::array<bool, kKeyCount> &present, const ColumnNames &names) {
    const auto has = [&](const GroupSource &source, std::size_t g) {
        for (std::size_t i = 0; i < source.Count; ++i) {
            if (!present[kGroups[g].*source.Needs[i]]) return false;
        }
        return true;
    };
    std::array<bool, 2> group{};
    for (std::size_t g = 0; g < 2; ++g) {
        for (const GroupSource &source : kGroupSources)
            group[g] = group[g] || has(source, g);
    }
    if (group[0] && group[1]) return {};
    for (const StudySource &source : kStudySources) {
        bool all = true;
        for (std::size_t i = 0; i < source.Count; ++i)
            all = all && present[source.Needs[i]];
        if (all) return {};
    }
    // Name what means and SDs lack, and what each source begun lacks.
    std::string text = "the header has the columns of no complete source (name the columns to use with --map):";
    const auto list = [&](std::string_view name, const auto &keys) {
        text += text.back() == ':' ? " " : "; ";
        text += name;
        text += " lacks ";
        bool first = true;
        for (const std::size_t key : keys) {
            if (present[key]) continue;
            text += first ? "\"" : ", \"";
            text += names[key];
            text += '"';
            first = false;
        }
    };
    for (std::size_t s = 0; s < kGroupSources.size(); ++s) {
        const GroupSource &source = kGroupSources[s];
        std::vector<std::size_t> keys;
        bool begun = s == 0;
        for (std::size_t g = 0; g < 2; ++g) {
            for (std::size_t i = 0; i < source.Count; ++i) {
                const std::size_t key = kGroups[g].*source.Needs[i];
                keys.push_back(key);
                begun = begun || (Telling(source, g, key) && present[key]);
            }
        }
        if (begun) list(kGroupSources[s].Name, keys);
    }
    for (std::size_t s = 0; s < kStudySources.size(); ++s) {
        const StudySource &source = kStudySources[s];
        if (!present[source.Needs[0]]) continue;
        list(kStudySources[s].Name,
             std::vector<std::size_t>(source.Needs.begin(), source.Needs.begin() + static_cast<long>(source.Count)));
    }
    return text;
}

std::size_t ComputeSourcedRow(const KeyTexts &texts, const SourceOptions &options,
                              const stats::ExtrasCalculator *calculator, stats::Extras &extras, std::string &message,
                              RowResult &row) {
    message.clear();
    if (options.EntryRules == Rules::Window) return FromWindowRules(texts, calculator, extras, message, row);

    // Means, SDs and sizes as the research rules read them, then the rest.
    number_text::EntryTexts six;
    for (std::size_t i = 0; i < number_text::kEntryCount; ++i)
        six[i] = texts[i + 1];
    stats::ResearchEntries entries;
    if (const auto fault = number_text::ReadResearchEntries(six, entries))
        return Refuse(row, message, fault->Message, static_cast<std::size_t>(fault->Item) + 1);
    Cells c;
    c.N = {entries.Control.N, entries.Experimental.N};
    for (std::size_t key = 1; key < kKeyCount; ++key) {
        c.Present[key] = !number_text::IsMissing(texts[key]);
        if (!c.Present[key]) continue;
        const number_text::ParsedNumber number = number_text::ReadNumber(texts[key]);
        if (key >= kFirstOtherKey && number.Error) {
            return Refuse(row, message,
                          std::string(kInputColumns[key].Label) + (*number.Error == number_text::NumberError::NotANumber
                                                                       ? " Must Be a Number."
                                                                       : " Must Be Within the Range of a Double."),
                          key);
        }
        c.Value[key] = number.Value;
        c.Half[key] = HalfUnit(texts[key]);
    }

    std::array<std::optional<std::size_t>, 2> chosen;
    for (std::size_t g = 0; g < 2; ++g) {
        for (std::size_t s = 0; s < kGroupSources.size() && !chosen[g]; ++s) {
            if (Complete(c, kGroupSources[s], g)) chosen[g] = s;
        }
    }
    if (chosen[0] && chosen[1])
        return FromGroups(c, {*chosen[0], *chosen[1]}, options, calculator, extras, message, row);
    for (std::size_t s = 0; s < kStudySources.size(); ++s) {
        if (Complete(c, kStudySources[s])) return FromStudy(c, s, calculator, extras, message, row);
    }

    // No complete source: means and SDs as far as they go (a partial outcome,
    // or the first entry at fault), unless other sources were begun.
    const stats::CalcOutcome outcome = stats::CalculateResearchEffectSizes(entries);
    if (outcome.Kind != CalcKind::Rejected) {
        row.Kind = outcome.Kind;
        row.Sizes = outcome.Sizes;
        row.Source = kGroupSources[0].Name;
        return kKeyCount;
    }
    std::string lacking;
    const std::size_t blame = NoSource(c, options, lacking);
    if (lacking.empty()) return Refuse(row, message, outcome.Message, static_cast<std::size_t>(outcome.Item) + 1);
    return Refuse(row, message, lacking, blame);
}

} // namespace talvern::table_text
