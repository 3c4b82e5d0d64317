#include "table_text/sources.h"

#include "number_text/entries.h"
#include "number_text/number_text.h"
#include "stats/conversions.h"
#include "table_text/refusal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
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

// The cells a group source reads; each group has its own column of each.
enum class GroupCell { M, SD, N, SE, CiLower, CiUpper, Median, Q1, Q3, Min, Max };
constexpr std::size_t kGroupCells = 11;
constexpr std::array<std::array<std::size_t, kGroupCells>, 2> kGroupKeys = {{
    {KeyOf("m1"), KeyOf("sd1"), KeyOf("n1"), KeyOf("se1"), KeyOf("ci1_lower"), KeyOf("ci1_upper"), KeyOf("median1"),
     KeyOf("q1_1"), KeyOf("q3_1"), KeyOf("min1"), KeyOf("max1")},
    {KeyOf("m2"), KeyOf("sd2"), KeyOf("n2"), KeyOf("se2"), KeyOf("ci2_lower"), KeyOf("ci2_upper"), KeyOf("median2"),
     KeyOf("q1_2"), KeyOf("q3_2"), KeyOf("min2"), KeyOf("max2")},
}};
constexpr std::size_t KeyIn(GroupCell cell, std::size_t group) noexcept {
    return kGroupKeys[group][static_cast<std::size_t>(cell)];
}
constexpr std::size_t kLevel = KeyOf("ci_level");
constexpr std::size_t kT = KeyOf("t");
constexpr std::size_t kF = KeyOf("F");
constexpr std::size_t kP = KeyOf("p");
constexpr std::size_t kD = KeyOf("d");
constexpr std::size_t kDirection = KeyOf("direction");
constexpr std::size_t kN1 = KeyOf("n1");
constexpr std::size_t kN2 = KeyOf("n2");
constexpr std::size_t kFirstOtherKey = KeyOf("se1"); // the columns after m1 ... n2

// The keys of the cells a source needs.
struct Needs {
    std::array<std::size_t, 6> Keys{};
    std::size_t Count = 0;
    [[nodiscard]] constexpr std::span<const std::size_t> All() const noexcept { return {Keys.data(), Count}; }
};
constexpr Needs Need(std::initializer_list<std::string_view> keys) {
    Needs needs;
    for (const std::string_view key : keys)
        needs.Keys[needs.Count++] = KeyOf(key);
    return needs;
}

// Every source, in the order a row chooses them.
struct Source {
    SourceId Id;
    std::string_view Name; // as the source column gives it
    SourceLevel Level;
    // A group source's as group 1's columns (group 2 reads its own), the size
    // last; a study source's with the statistic first.
    Needs Reads;
    // A group source: whether it gives the mean and SD themselves, up to the
    // rounding of the reported numbers (the median methods give estimates,
    // which are not compared with other sources).
    bool Exact = false;
    // A study source: whether the statistic's sign is the direction (a
    // direction beside it must agree).
    bool Signed = false;
};
constexpr SourceLevel kGroup = SourceLevel::Group;
constexpr SourceLevel kStudy = SourceLevel::Study;
constexpr std::array<Source, 10> kSources = {{
    {SourceId::MeanSD, kMeanSDSource, kGroup, Need({"m1", "sd1", "n1"}), true},
    {SourceId::MeanSE, "mean_se", kGroup, Need({"m1", "se1", "n1"}), true},
    {SourceId::MeanCI, "mean_ci", kGroup, Need({"ci1_lower", "ci1_upper", "n1"}), true},
    {SourceId::MedianIQRRange, "median_iqr_range", kGroup, Need({"median1", "q1_1", "q3_1", "min1", "max1", "n1"})},
    {SourceId::MedianIQR, "median_iqr", kGroup, Need({"median1", "q1_1", "q3_1", "n1"})},
    {SourceId::MedianRange, "median_range", kGroup, Need({"median1", "min1", "max1", "n1"})},
    {SourceId::T, "t", kStudy, Need({"t", "n1", "n2"}), false, true},
    {SourceId::F, "F", kStudy, Need({"F", "direction", "n1", "n2"})},
    {SourceId::P, "p", kStudy, Need({"p", "direction", "n1", "n2"})},
    {SourceId::D, "d", kStudy, Need({"d", "n1", "n2"}), false, true},
}};

constexpr const Source &SourceOf(SourceId id) noexcept {
    return kSources[static_cast<std::size_t>(id)];
}
constexpr bool InOrder() noexcept {
    for (std::size_t s = 0; s < kSources.size(); ++s) {
        if (static_cast<std::size_t>(kSources[s].Id) != s) return false;
        if (s > 0 && kSources[s - 1].Level == kStudy && kSources[s].Level == kGroup) return false;
    }
    return true;
}
static_assert(kSources.size() == kSourceCount);
static_assert(InOrder(), "kSources lists each source at its SourceId, the groups' before the study's");

// The cells a source needs in `group` (a study source's are the same for both).
constexpr Needs NeedsIn(const Source &source, std::size_t group) noexcept {
    Needs needs = source.Reads;
    if (source.Level == kStudy || group == 0) return needs;
    for (std::size_t &key : needs.Keys) {
        for (std::size_t cell = 0; cell < kGroupCells; ++cell) {
            if (kGroupKeys[0][cell] == key) {
                key = kGroupKeys[1][cell];
                break;
            }
        }
    }
    return needs;
}
constexpr std::array<std::array<Needs, 2>, kSources.size()> kNeeds = [] {
    std::array<std::array<Needs, 2>, kSources.size()> needs{};
    for (std::size_t s = 0; s < kSources.size(); ++s)
        needs[s] = {NeedsIn(kSources[s], 0), NeedsIn(kSources[s], 1)};
    return needs;
}();
std::span<const std::size_t> NeedsOf(const Source &source, std::size_t group = 0) noexcept {
    return kNeeds[static_cast<std::size_t>(source.Id)][group].All();
}

// A set of keys as bits (key k is bit k).
using KeySet = std::uint64_t;
static_assert(kKeyCount <= 64, "a KeySet holds every key");
constexpr KeySet KeyBit(std::size_t key) noexcept {
    return KeySet{1} << key;
}
// The cells each source needs in each group, as sets.
constexpr std::array<std::array<KeySet, 2>, kSources.size()> kNeedSets = [] {
    std::array<std::array<KeySet, 2>, kSources.size()> sets{};
    for (std::size_t s = 0; s < kSources.size(); ++s) {
        for (std::size_t g = 0; g < 2; ++g) {
            for (const std::size_t key : kNeeds[s][g].All())
                sets[s][g] |= KeyBit(key);
        }
    }
    return sets;
}();
// The cells beyond m1 ... n2, which every source but means and SDs needs.
constexpr KeySet kOtherKeys = ~(KeyBit(kFirstOtherKey) - 1);

using number_text::HalfUnit;

// A row's cells, read. The half unit of a cell's last digit is taken from
// its text only when a comparison between sources needs it.
struct Cells {
    const KeyTexts *Texts = nullptr;
    KeySet Present = 0; // the cells not missing (a column the table lacks is missing in every row)
    // A present cell's value; the others are never read, and not set.
    std::array<double, kKeyCount> Value;
    std::array<std::int64_t, 2> N{};

    [[nodiscard]] bool Has(std::size_t key) const noexcept { return (Present & KeyBit(key)) != 0; }
    // Whether the row has a cell beyond m1 ... n2: without one, means and SDs are its only possible source.
    [[nodiscard]] bool HasOthers() const noexcept { return (Present & kOtherKeys) != 0; }
    [[nodiscard]] double Of(std::size_t key) const noexcept { return Has(key) ? Value[key] : std::nan(""); }
    [[nodiscard]] double Half(std::size_t key) const noexcept { return Has(key) ? HalfUnit((*Texts)[key]) : 0.0; }
};

bool Complete(const Cells &cells, const Source &source, std::size_t group = 0) noexcept {
    const KeySet needs = kNeedSets[static_cast<std::size_t>(source.Id)][group];
    return (cells.Present & needs) == needs;
}

// The key of the cell a conversion found at fault.
std::size_t KeyOfItem(ConversionItem item, std::size_t group) noexcept {
    switch (item) {
    case ConversionItem::N: return KeyIn(GroupCell::N, group);
    case ConversionItem::Mean: return KeyIn(GroupCell::M, group);
    case ConversionItem::SE: return KeyIn(GroupCell::SE, group);
    case ConversionItem::CiLower: return KeyIn(GroupCell::CiLower, group);
    case ConversionItem::CiUpper: return KeyIn(GroupCell::CiUpper, group);
    case ConversionItem::Level: return kLevel;
    case ConversionItem::Min: return KeyIn(GroupCell::Min, group);
    case ConversionItem::Q1: return KeyIn(GroupCell::Q1, group);
    case ConversionItem::Median: return KeyIn(GroupCell::Median, group);
    case ConversionItem::Q3: return KeyIn(GroupCell::Q3, group);
    case ConversionItem::Max: return KeyIn(GroupCell::Max, group);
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

// The estimate's halves (see GroupEstimate), for a comparison between sources.
void AddHalves(const Cells &c, const Source &source, std::size_t group, GroupEstimate &e) noexcept {
    const auto half = [&](GroupCell cell) { return c.Half(KeyIn(cell, group)); };
    switch (source.Id) {
    case SourceId::MeanSD:
        e.MeanHalf = half(GroupCell::M);
        e.SDHalf = half(GroupCell::SD);
        break;
    case SourceId::MeanSE:
        e.MeanHalf = half(GroupCell::M);
        e.SDHalf = half(GroupCell::SE) * std::sqrt(static_cast<double>(c.N[group]));
        break;
    case SourceId::MeanCI: {
        const double limitsHalf = half(GroupCell::CiLower) + half(GroupCell::CiUpper);
        e.MeanHalf = limitsHalf / 2.0;
        if (e.Conversion.Converted) {
            e.SDHalf = e.Conversion.Group.SD * limitsHalf /
                       (c.Of(KeyIn(GroupCell::CiUpper, group)) - c.Of(KeyIn(GroupCell::CiLower, group)));
        }
        break;
    }
    case SourceId::MedianIQRRange:
    case SourceId::MedianIQR:
    case SourceId::MedianRange:
    case SourceId::T:
    case SourceId::F:
    case SourceId::P:
    case SourceId::D: break; // estimates, or the study's: infinite
    }
}

// A group's mean and SD from one source, without the halves (AddHalves).
GroupEstimate ConvertGroup(const Cells &c, const Source &source, std::size_t group, double defaultLevel) {
    const auto of = [&](GroupCell cell) { return c.Of(KeyIn(cell, group)); };
    const std::int64_t n = c.N[group];
    GroupEstimate e;
    switch (source.Id) {
    case SourceId::MeanSD:
        // Checked with the pair, by the research rules.
        e.Conversion.Converted = true;
        e.Conversion.Group = {of(GroupCell::M), of(GroupCell::SD), n};
        break;
    case SourceId::MeanSE: e.Conversion = stats::GroupFromMeanSE(of(GroupCell::M), of(GroupCell::SE), n); break;
    case SourceId::MeanCI: {
        double level = defaultLevel;
        if (c.Has(kLevel)) level = LevelFraction(c.Value[kLevel]).value_or(std::nan(""));
        e.Conversion = stats::GroupFromMeanCI(of(GroupCell::CiLower), of(GroupCell::CiUpper), level, n);
        break;
    }
    case SourceId::MedianIQRRange:
        e.Conversion = stats::GroupFromMedianIQRRange(of(GroupCell::Min), of(GroupCell::Q1), of(GroupCell::Median),
                                                      of(GroupCell::Q3), of(GroupCell::Max), n);
        break;
    case SourceId::MedianIQR:
        e.Conversion = stats::GroupFromMedianIQR(of(GroupCell::Q1), of(GroupCell::Median), of(GroupCell::Q3), n);
        break;
    case SourceId::MedianRange:
        e.Conversion = stats::GroupFromMedianRange(of(GroupCell::Min), of(GroupCell::Median), of(GroupCell::Max), n);
        break;
    case SourceId::T:
    case SourceId::F:
    case SourceId::P:
    case SourceId::D: break; // the study's, not a group's
    }
    return e;
}

stats::StudyConversion ConvertStudy(const Source &source, double statistic, const Cells &c) noexcept {
    const double direction = c.Of(kDirection);
    switch (source.Id) {
    case SourceId::T: return stats::StudyFromT(statistic, c.N[0], c.N[1]);
    case SourceId::F: return stats::StudyFromF(statistic, direction, c.N[0], c.N[1]);
    case SourceId::P: return stats::StudyFromP(statistic, direction, c.N[0], c.N[1]);
    case SourceId::D: return stats::StudyFromD(statistic, c.N[0], c.N[1]);
    case SourceId::MeanSD:
    case SourceId::MeanSE:
    case SourceId::MeanCI:
    case SourceId::MedianIQRRange:
    case SourceId::MedianIQR:
    case SourceId::MedianRange: break; // a group's, not the study's
    }
    return {};
}

// A t statistic and how far it may be off through rounding.
struct RoundedT {
    double T = 0.0;
    double Half = kInfinity;
};

RoundedT StudyT(const Source &source, const Cells &c) noexcept {
    const std::size_t key = NeedsOf(source).front();
    const stats::StudyConversion at = ConvertStudy(source, c.Value[key], c);
    if (!at.Converted) return {std::nan(""), kInfinity};
    RoundedT t{at.T, 0.0};
    for (const double side : {-1.0, 1.0}) {
        const stats::StudyConversion edge = ConvertStudy(source, c.Value[key] + side * c.Half(key), c);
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
    const double k = stats::TToD(a.N, b.N);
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

// Whether a cell tells that a row (or a header) meant to use a group source:
// not the size, which every source needs, nor (beyond means and SDs) the
// mean, which is there for means and SDs.
bool Telling(const Source &source, std::size_t group, std::size_t key) noexcept {
    if (source.Level == kStudy) return key == NeedsOf(source).front();
    if (key == KeyIn(GroupCell::N, group)) return false;
    return key != KeyIn(GroupCell::M, group) || source.Id == SourceId::MeanSD;
}

// The first cell that tells a source (see SourceNote::Key).
std::size_t TellingKey(const Source &source, std::size_t group) noexcept {
    for (const std::size_t key : NeedsOf(source, group)) {
        if (Telling(source, group, key)) return key;
    }
    return kKeyCount;
}

// A row's notes.
using Notes = std::vector<SourceNote>;

void NoteUnusable(Notes &notes, const Source &other, std::size_t group, std::string_view why) {
    notes.push_back({.What = SourceNote::Kind::Unusable,
                     .Source = other.Id,
                     .Group = group,
                     .Key = TellingKey(other, group),
                     .Why = why});
}

void NoteDisagreement(Notes &notes, const Source &other, std::size_t group, SourceNote::Quantity of, double theirs,
                      double mine) {
    notes.push_back({.What = SourceNote::Kind::Disagrees,
                     .Source = other.Id,
                     .Group = group,
                     .Key = TellingKey(other, group),
                     .Of = of,
                     .Theirs = theirs,
                     .Mine = mine});
}

// Why a study source that is complete is not used beside another.
constexpr std::string_view kNotConverted = "it cannot be converted";

// Compares each complete study source after `first` with the t (and d) of
// the row's source, which `mineT` gives (only called when there is one).
template <typename MineT>
void CompareStudySources(const Cells &c, std::size_t first, const MineT &mineT, double d, Notes &notes) {
    std::optional<RoundedT> mine;
    for (std::size_t s = first; s < kSources.size(); ++s) {
        const Source &other = kSources[s];
        if (other.Level != kStudy || !Complete(c, other)) continue;
        if (!mine) mine = mineT();
        const RoundedT theirs = StudyT(other, c);
        if (std::isnan(theirs.T)) {
            NoteUnusable(notes, other, 0, kNotConverted);
        } else if (Disagree(mine->T, mine->Half, theirs.T, theirs.Half)) {
            NoteDisagreement(notes, other, 0, SourceNote::Quantity::D, theirs.T * stats::TToD(c.N[0], c.N[1]), d);
        }
    }
}

void AddExtras(const stats::ExtrasCalculator *calculator, stats::Extras &extras, RowResult &row,
               const std::array<std::int64_t, 2> &n) {
    if (calculator == nullptr) return;
    extras = calculator->Compute(row.Sizes, n[0], n[1]);
    row.Extra = &extras;
}

std::size_t FromWindowRules(const KeyTexts &texts, const stats::ExtrasCalculator *calculator, stats::Extras &extras,
                            std::string &message, RowResult &row) {
    number_text::EntryTexts six;
    for (std::size_t i = 0; i < number_text::kEntryCount; ++i)
        six[i] = texts[i + 1];
    const auto fault = ComputeRow(six, Rules::Window, calculator, extras, row);
    if (row.Kind != CalcKind::Rejected) return kKeyCount;
    if (fault) return Refuse(row, message, fault->Message, KeyOfEntry(fault->Item), fault->Kind);
    return Refuse(row, message, row.Message, KeyOfEntry(row.Item));
}

// Other complete group sources that disagree with the ones used beyond the
// rounding of what was reported.
// The halves of `groups` are added the first time they are needed
// (`halved`).
void CompareGroupSources(const Cells &c, const std::array<std::size_t, 2> &chosen, std::array<GroupEstimate, 2> &groups,
                         std::array<bool, 2> &halved, double defaultLevel, Notes &notes) {
    for (std::size_t g = 0; g < 2; ++g) {
        if (!kSources[chosen[g]].Exact) continue;
        const stats::GroupSummary &mine = groups[g].Conversion.Group;
        for (std::size_t s = chosen[g] + 1; s < kSources.size(); ++s) {
            const Source &other = kSources[s];
            if (!other.Exact || !Complete(c, other, g)) continue;
            if (!halved[g]) AddHalves(c, kSources[chosen[g]], g, groups[g]);
            halved[g] = true;
            GroupEstimate theirs = ConvertGroup(c, other, g, defaultLevel);
            AddHalves(c, other, g, theirs);
            if (!theirs.Conversion.Converted) {
                NoteUnusable(notes, other, g, theirs.Conversion.Message);
                continue;
            }
            const stats::GroupSummary &estimate = theirs.Conversion.Group;
            if (Disagree(mine.Mean, groups[g].MeanHalf, estimate.Mean, theirs.MeanHalf))
                NoteDisagreement(notes, other, g, SourceNote::Quantity::Mean, estimate.Mean, mine.Mean);
            if (Disagree(mine.SD, groups[g].SDHalf, estimate.SD, theirs.SDHalf))
                NoteDisagreement(notes, other, g, SourceNote::Quantity::SD, estimate.SD, mine.SD);
        }
    }
}

std::size_t FromGroups(const Cells &c, const std::array<std::size_t, 2> &chosen, const SourceOptions &options,
                       const stats::ExtrasCalculator *calculator, stats::Extras &extras, Notes &notes,
                       std::string &message, RowResult &row) {
    row.Source = kSources[chosen[0]].Name;
    if (chosen[1] != chosen[0]) row.SecondSource = kSources[chosen[1]].Name;
    // Means and SDs, the usual source, need no conversion.
    const auto convert = [&](std::size_t g) {
        if (chosen[g] != static_cast<std::size_t>(SourceId::MeanSD))
            return ConvertGroup(c, kSources[chosen[g]], g, options.MeanCiLevel);
        GroupEstimate e;
        e.Conversion.Converted = true;
        e.Conversion.Group = {c.Value[KeyIn(GroupCell::M, g)], c.Value[KeyIn(GroupCell::SD, g)], c.N[g]};
        return e;
    };
    std::array<GroupEstimate, 2> groups = {convert(0), convert(1)};
    for (std::size_t g = 0; g < 2; ++g) {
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
        const Source &source = kSources[chosen[g]];
        std::size_t key = item + 1;
        if (source.Id != SourceId::MeanSD) key = item % 3 == 2 ? KeyIn(GroupCell::N, g) : NeedsOf(source, g).front();
        return Refuse(row, message, outcome.Message, key);
    }
    row.Kind = outcome.Kind;
    row.Sizes = outcome.Sizes;
    AddExtras(calculator, extras, row, c.N);

    // Other complete sources that disagree beyond the rounding of what was
    // reported: the row keeps its source and says so. A row of means and SDs
    // alone has no other.
    if (!c.HasOthers()) return kKeyCount;
    std::array<bool, 2> halved{};
    CompareGroupSources(c, chosen, groups, halved, options.MeanCiLevel, notes);
    if (kSources[chosen[0]].Exact && kSources[chosen[1]].Exact) {
        const auto groupsT = [&] {
            for (std::size_t g = 0; g < 2; ++g) {
                if (!halved[g]) AddHalves(c, kSources[chosen[g]], g, groups[g]);
            }
            return GroupsT(groups, outcome.Sizes);
        };
        CompareStudySources(c, 0, groupsT, outcome.Sizes.CohenD, notes);
    }
    return kKeyCount;
}

std::size_t FromStudy(const Cells &c, std::size_t chosen, const stats::ExtrasCalculator *calculator,
                      stats::Extras &extras, Notes &notes, std::string &message, RowResult &row) {
    const Source &source = kSources[chosen];
    row.Source = source.Name;
    row.Level = kStudy;
    const stats::StudyConversion conversion = ConvertStudy(source, c.Value[NeedsOf(source).front()], c);
    if (!conversion.Converted) return Refuse(row, message, conversion.Message, KeyOfItem(conversion.Item, 0));
    row.Kind = CalcKind::Complete;
    row.Sizes = conversion.Sizes;
    AddExtras(calculator, extras, row, c.N);

    CompareStudySources(
        c, chosen + 1, [&] { return StudyT(source, c); }, conversion.Sizes.CohenD, notes);
    // A t or d carries its own sign; a direction beside it must agree.
    const double direction = c.Of(kDirection);
    if (source.Signed && (direction == 1.0 || direction == -1.0) && conversion.T * direction < 0.0) {
        notes.push_back({.What = SourceNote::Kind::AgainstSign,
                         .Source = source.Id,
                         .Key = kDirection,
                         .Theirs = direction,
                         .Mine = conversion.T});
    }
    return kKeyCount;
}

// "mean_se of group 2", "t".
std::string NameInRow(const Source &source, std::size_t group) {
    if (source.Level == kStudy) return std::string(source.Name);
    return std::string(source.Name) + " of group " + (group == 0 ? "1" : "2");
}

// The row from its most direct complete source: each group's first, or
// else the study's first. Returns the key at fault (kKeyCount for none), or
// nothing when the row has no complete source.
std::optional<std::size_t> FromCompleteSource(const Cells &c, const SourceOptions &options,
                                              const stats::ExtrasCalculator *calculator, stats::Extras &extras,
                                              Notes &notes, std::string &message, RowResult &row) {
    std::array<std::optional<std::size_t>, 2> chosen;
    for (std::size_t g = 0; g < 2; ++g) {
        for (std::size_t s = 0; s < kSources.size() && kSources[s].Level == kGroup && !chosen[g]; ++s) {
            if (Complete(c, kSources[s], g)) chosen[g] = s;
        }
    }
    if (chosen[0] && chosen[1])
        return FromGroups(c, {*chosen[0], *chosen[1]}, options, calculator, extras, notes, message, row);
    for (std::size_t s = 0; s < kSources.size(); ++s) {
        if (kSources[s].Level == kStudy && Complete(c, kSources[s]))
            return FromStudy(c, s, calculator, extras, notes, message, row);
    }
    return std::nullopt;
}

// A row with no complete source: the sources it has begun, with what each
// lacks. None when it has begun none but means and SDs.
void NoSource(const Cells &c, Notes &notes) {
    bool other = false;
    for (const Source &source : kSources) {
        for (std::size_t g = 0; g < (source.Level == kGroup ? 2U : 1U); ++g) {
            const std::span<const std::size_t> needs = NeedsOf(source, g);
            const bool begun = std::any_of(needs.begin(), needs.end(),
                                           [&](std::size_t key) { return Telling(source, g, key) && c.Has(key); });
            if (!begun || Complete(c, source, g)) continue;
            other = other || source.Id != SourceId::MeanSD;
            SourceNote note{.What = SourceNote::Kind::Incomplete, .Source = source.Id, .Group = g};
            for (const std::size_t key : needs) {
                if (!c.Has(key)) note.Missing[note.MissingCount++] = key;
            }
            note.Key = note.Missing[0];
            notes.push_back(note);
        }
    }
    if (!other) notes.clear();
}

std::string_view QuantityName(SourceNote::Quantity quantity) noexcept {
    switch (quantity) {
    case SourceNote::Quantity::Mean: return "mean";
    case SourceNote::Quantity::SD: return "SD";
    case SourceNote::Quantity::D: return "d";
    }
    return {};
}

// Means, SDs and sizes as the research rules read them, then the rest.
// Returns the key of the cell at fault, with the refusal in `message`.
// m1 ... n2 are read once, by ReadResearchEntries; of the rest, the table's
// (every key when it has none set).
std::optional<std::size_t> ReadCells(const KeyTexts &texts, const SourceOptions &options,
                                     stats::ResearchEntries &entries, Cells &c, std::string &message, RowResult &row) {
    const std::span<const std::string_view, number_text::kEntryCount> six(texts.data() + 1, number_text::kEntryCount);
    if (const auto fault = number_text::ReadResearchEntries(six, entries))
        return Refuse(row, message, fault->Message, KeyOfEntry(fault->Item), fault->Kind);
    c.Texts = &texts;
    c.N = {entries.Control.N, entries.Experimental.N};
    for (std::size_t g = 0; g < 2; ++g) {
        const stats::GroupSummary &group = g == 0 ? entries.Control : entries.Experimental;
        const std::size_t first = 3 * g;
        // A missing entry stays 0 in `entries`; a size was read as a number equal to it.
        c.Value[first + 1] = group.Mean;
        c.Value[first + 2] = group.SD;
        c.Value[first + 3] = static_cast<double>(group.N);
        for (std::size_t i = first; i < first + 3; ++i) {
            if (entries.Present[i]) c.Present |= KeyBit(i + 1);
        }
    }
    const auto read = [&](std::size_t key) -> bool {
        if (number_text::ReadPlainDecimal(texts[key], c.Value[key])) {
            c.Present |= KeyBit(key);
            return true;
        }
        if (number_text::IsMissing(texts[key])) return true;
        c.Present |= KeyBit(key);
        const number_text::ParsedNumber number = number_text::ReadNumber(texts[key]);
        if (number.Error) {
            RefuseCell(row, message, kInputColumns[key].Label, *number.Error, key);
            return false;
        }
        c.Value[key] = number.Value;
        return true;
    };
    if (options.Keys) {
        for (const std::size_t key : options.OtherKeys) {
            if (!read(key)) return key;
        }
    } else {
        for (std::size_t key = kFirstOtherKey; key < kKeyCount; ++key) {
            if (!read(key)) return key;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<double> LevelFraction(double value) noexcept {
    if (value > 0.0 && value < 1.0) return value;
    // Not below 50: a "5" or "1.5" is a slip (an alpha, a fraction), not a level.
    if (value >= 50.0 && value < 100.0) return value / 100.0;
    return std::nullopt;
}

std::string_view SourceName(SourceId source) noexcept {
    return SourceOf(source).Name;
}

SourceLevel LevelOf(SourceId source) noexcept {
    return SourceOf(source).Level;
}

std::optional<SourceId> SourceNamed(std::string_view name) noexcept {
    for (const Source &source : kSources) {
        if (source.Name == name) return source.Id;
    }
    return std::nullopt;
}

std::string SourceNotesText(std::string_view used, std::span<const SourceNote> notes, const ColumnNames *names) {
    std::string text;
    for (const SourceNote &note : notes) {
        const bool incomplete = note.What == SourceNote::Kind::Incomplete;
        if (text.empty()) {
            text = incomplete ? "No Complete Source: " : "Computed from " + std::string(used) + "; ";
        } else {
            text += "; ";
        }
        const Source &source = SourceOf(note.Source);
        switch (note.What) {
        case SourceNote::Kind::Incomplete:
            // "mean_se of group 2 needs m2, se2"
            text += NameInRow(source, note.Group) + " needs ";
            for (std::size_t i = 0; i < note.MissingCount; ++i) {
                const std::size_t key = note.Missing[i];
                text += i == 0 ? "" : ", ";
                text += names != nullptr ? std::string_view((*names)[key]) : kInputColumns[key].Key;
            }
            break;
        case SourceNote::Kind::Disagrees:
            // "t disagrees beyond rounding (d 1.476 against 0.6894)"
            text += NameInRow(source, note.Group) + " disagrees beyond rounding (";
            text += QuantityName(note.Of);
            text += " " + number_text::FormatSignificant(note.Theirs, 4) + " against " +
                    number_text::FormatSignificant(note.Mine, 4) + ")";
            break;
        case SourceNote::Kind::Unusable:
            text += NameInRow(source, note.Group) + " is not used: ";
            text += note.Why;
            break;
        case SourceNote::Kind::AgainstSign:
            text += "direction " + number_text::FormatSignificant(note.Theirs, 4) + " disagrees with the sign of ";
            text += source.Name;
            break;
        }
    }
    if (!notes.empty() && notes.front().What == SourceNote::Kind::Incomplete) text += '.';
    return text;
}

std::string HeaderSourceError(const std::array<bool, kKeyCount> &present, const ColumnNames &names,
                              std::string_view nameColumns) {
    const auto has = [&](const Source &source, std::size_t g) {
        const std::span<const std::size_t> needs = NeedsOf(source, g);
        return std::all_of(needs.begin(), needs.end(), [&](std::size_t key) { return present[key]; });
    };
    std::array<bool, 2> group{};
    for (const Source &source : kSources) {
        if (source.Level == kStudy && has(source, 0)) return {};
        for (std::size_t g = 0; g < 2 && source.Level == kGroup; ++g)
            group[g] = group[g] || has(source, g);
    }
    if (group[0] && group[1]) return {};
    // Name what means and SDs lack, and what each source begun lacks.
    std::string text = "the header has the columns of no complete source (" + std::string(nameColumns) + "):";
    for (const Source &source : kSources) {
        const std::size_t groups = source.Level == kGroup ? 2 : 1;
        bool begun = source.Id == SourceId::MeanSD;
        for (std::size_t g = 0; g < groups; ++g) {
            for (const std::size_t key : NeedsOf(source, g))
                begun = begun || (Telling(source, g, key) && present[key]);
        }
        if (!begun) continue;
        text += text.back() == ':' ? " " : "; ";
        text += source.Name;
        text += " lacks ";
        bool first = true;
        for (std::size_t g = 0; g < groups; ++g) {
            for (const std::size_t key : NeedsOf(source, g)) {
                if (present[key]) continue;
                text += first ? "\"" : ", \"";
                text += names[key];
                text += '"';
                first = false;
            }
        }
    }
    return text;
}

void SetTableKeys(SourceOptions &options, std::vector<std::size_t> keys) {
    options.OtherKeys.clear();
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(options.OtherKeys),
                 [](std::size_t key) { return key >= kFirstOtherKey; });
    options.Keys = std::move(keys);
}

std::size_t ComputeSourcedRow(const KeyTexts &texts, const SourceOptions &options,
                              const stats::ExtrasCalculator *calculator, stats::Extras &extras,
                              std::vector<SourceNote> &notes, std::string &message, RowResult &row) {
    message.clear();
    notes.clear();
    if (options.EntryRules == Rules::Window) return FromWindowRules(texts, calculator, extras, message, row);

    stats::ResearchEntries entries;
    Cells c;
    if (const auto fault = ReadCells(texts, options, entries, c, message, row)) return *fault;

    if (const auto blame = FromCompleteSource(c, options, calculator, extras, notes, message, row)) {
        if (!notes.empty()) {
            row.SourcesDisagree = true;
            const std::string used = row.SecondSource.empty()
                                         ? std::string(row.Source)
                                         : std::string(row.Source) + "+" + std::string(row.SecondSource);
            message = SourceNotesText(used, notes);
        }
        return *blame;
    }

    // No complete source: means and SDs as far as they go (a partial outcome,
    // or the first entry at fault), unless other sources were begun.
    const stats::CalcOutcome outcome = stats::CalculateResearchEffectSizes(entries);
    if (outcome.Kind != CalcKind::Rejected) {
        row.Kind = outcome.Kind;
        row.Sizes = outcome.Sizes;
        row.Source = kMeanSDSource;
        return kKeyCount;
    }
    NoSource(c, notes);
    if (notes.empty()) return Refuse(row, message, outcome.Message, KeyOfEntry(outcome.Item));
    return Refuse(row, message, SourceNotesText({}, notes, options.Names), notes.front().Key);
}

std::size_t ComputeSourcedRow(const KeyTexts &texts, const SourceOptions &options,
                              const stats::ExtrasCalculator *calculator, stats::Extras &extras, std::string &message,
                              RowResult &row) {
    std::vector<SourceNote> notes;
    return ComputeSourcedRow(texts, options, calculator, extras, notes, message, row);
}

} // namespace talvern::table_text
