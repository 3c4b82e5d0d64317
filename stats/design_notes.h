#pragma once

// What the design functions share: the entries they read, the notes an
// outcome carries about what it left out or changed, and an estimate with
// its sampling variance as a meta-analysis takes it (yi, vi).

#include <cstdint>
#include <string_view>

namespace talvern::stats {

// The entries of the designs beyond two independent groups' summaries.
enum class DesignItem {
    M1,        // mean of the first measurement (or the control group)
    SD1,       // its SD
    M2,        // mean of the second measurement (or the experimental group)
    SD2,       // its SD
    N,         // pairs, or the total size of a study
    R,         // correlation of the two measurements
    MeanDiff,  // mean of the differences, second minus first
    SDDiff,    // SD of the differences
    TPaired,   // paired t, sign = direction
    N1,        // size of the control group
    N2,        // size of the experimental group
    RPb,       // point-biserial correlation of group (experimental = 1) and outcome
    Events1,   // events in the control group
    Events2,   // events in the experimental group
    OddsRatio, // a reported odds ratio, experimental against control
    OrCiLower, // its confidence interval
    OrCiUpper,
    Level, // the confidence level of that interval, a fraction
};

// Something an outcome left out, assumed or changed, for the row's message.
enum class DesignNote : std::uint8_t {
    NoCorrelationSummaries,   // two measurements' summaries without r
    NoCorrelationDifferences, // differences or a paired t without r
    NoSeparateSDs,            // differences or a paired t: the two SDs are unknown
    OnePairDf,                // 2 pairs: 1 degree of freedom
    OneControlDf,             // a control group of 2: its SD has 1 degree of freedom
    HalfAddedToCells,         // a two-by-two table with a zero cell
    EqualGroupsAssumed,       // a correlation with only the total size
    ReportedOddsRatioOnly,    // an odds ratio without its table
};

// The notes of one outcome, a set.
class DesignNotes {
public:
    void Add(DesignNote note) noexcept { bits_ |= Bit(note); }
    [[nodiscard]] bool Has(DesignNote note) const noexcept { return (bits_ & Bit(note)) != 0; }
    [[nodiscard]] bool Empty() const noexcept { return bits_ == 0; }

private:
    static constexpr std::uint32_t Bit(DesignNote note) noexcept { return 1U << static_cast<unsigned>(note); }
    std::uint32_t bits_ = 0;
};

// The sentence that says what a note means:
//   DesignNoteText(DesignNote::HalfAddedToCells) == "A cell is 0: 0.5 added to every cell."
[[nodiscard]] std::string_view DesignNoteText(DesignNote note) noexcept;

// An estimate and its large-sample sampling variance, as metafor's escalc
// gives them (yi, vi); Present is false where the outcome could not have one.
struct MetaEstimate {
    bool Present = false;
    double Yi = 0.0;
    double Vi = 0.0;
};

} // namespace talvern::stats
