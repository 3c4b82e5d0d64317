// One row, one source: which source a table row uses, what it gives, the
// notes on cells that disagree, and every refusal, each row read through
// ProcessTable as a user's file would be.

#include "number_text/number_text.h"
#include "stats/conversions.h"
#include "table_text/sources.h"
#include "table_text/table.h"

#include "tests/table_text/csv_rows.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace talvern::table_text;
using talvern::number_text::ReadNumber;

// One output row by column name.
using Row = std::map<std::string, std::string>;

// `cells` is "key=value;key=value": the header is the keys, the one row the values.
Row RunRow(std::string_view cells, TableOptions options = {}) {
    // Builds a two-line CSV from the key=value cells: the keys, joined by commas, make the header
    // and the values the one record. For example, "t=2;n1=20" gives "t,n1\n2,20\n".
    std::string header;
    std::string values;
    while (!cells.empty()) {
        const std::size_t end = cells.find(';');
        const std::string_view cell = cells.substr(0, end);
        // find gives npos on the last cell, and cells is then emptied, which ends the loop.
        cells = end == std::string_view::npos ? std::string_view{} : cells.substr(end + 1);
        const std::size_t equals = cell.find('=');
        const bool first = header.empty();
        header += (first ? "" : ",") + std::string(cell.substr(0, equals));
        // A cell with no '=' gets npos for equals, and npos + 1 wraps to 0, so its whole text
        // becomes both the key and the value.
        values += (first ? "" : ",") + std::string(cell.substr(equals + 1));
    }
    // Every run asks for extras, whatever options the caller passed.
    options.WithExtras = true;
    const std::string input = header + "\n" + values + "\n";
    StringSource source(input);
    StringSink sink;
    const TableResult result = ProcessTable(source, sink, options);
    // A refused header fails here, with the header it was given shown beside the failure.
    EXPECT_EQ(result.Error, "") << header;
    const auto rows = talvern::table_text::test::Rows(sink.Text());
    Row row;
    // Anything but a header and one row gives an empty map, which the caller's
    // ASSERT_FALSE(row.empty()) catches.
    if (rows.size() != 2) return row;
    // Each header name maps to its cell; a repeated name keeps the last cell.
    for (std::size_t i = 0; i < rows[0].size(); ++i)
        row[rows[0][i]] = rows[1][i];
    return row;
}

// The same cells through the typed call, with the row's notes.
struct Direct {
    // Filled in by ComputeSourcedRow: the row, its notes, the message written from them, and the
    // extras.
    RowResult Row;
    std::vector<SourceNote> Notes;
    std::string Message;
    talvern::stats::Extras Extras;
};
Direct ComputeDirect(std::string_view cells) {
    // Value-initialised, so every key absent from cells stays empty.
    KeyTexts texts{};
    while (!cells.empty()) {
        const std::size_t end = cells.find(';');
        const std::string_view cell = cells.substr(0, end);
        cells = end == std::string_view::npos ? std::string_view{} : cells.substr(end + 1);
        const std::size_t equals = cell.find('=');
        // Keys go in by their default column names; no column mapping applies here.
        texts[KeyIndex(cell.substr(0, equals))] = cell.substr(equals + 1);
    }
    Direct direct;
    (void)ComputeSourcedRow(texts, {}, nullptr, direct.Extras, direct.Notes, direct.Message, direct.Row);
    return direct;
}

double Number(const Row &row, const std::string &column) {
    const auto found = row.find(column);
    // A missing or empty column gives NaN, so the checks can test for absence with isnan.
    if (found == row.end() || found->second.empty()) return std::nan("");
    // ReadNumber reads the text the same way for every column.
    return ReadNumber(found->second).Value;
}

// Independent forms of the conversions, from their published formulas.
double Pooled(double sd1, double n1, double sd2, double n2) {
    // Both groups with SD 15 and n 20 give sqrt((19·225 + 19·225) / 38) = 15.
    return std::sqrt(((n1 - 1) * sd1 * sd1 + (n2 - 1) * sd2 * sd2) / (n1 + n2 - 2));
}
double D(double m1, double sd1, double n1, double m2, double sd2, double n2) {
    // The second mean minus the first, over the pooled SD, so a higher second group gives a
    // positive d. The mean_sd case gives (110 − 100) / 15 ≈ 0.667.
    return (m2 - m1) / Pooled(sd1, n1, sd2, n2);
}
double TQuantile(double df, double p) {
    return boost::math::quantile(boost::math::students_t(df), p);
}
double Z(double p) {
    return boost::math::quantile(boost::math::normal(), p);
}
double SdFromCI(double lower, double upper, double level, double n) {
    // The half-width of the interval over the two-sided t quantile with n − 1 degrees of freedom
    // gives the SE, and sqrt(n) times that gives the SD. Both the level and n change the quantile.
    return std::sqrt(n) * (upper - lower) / (2 * TQuantile(n - 1, 1 - (1 - level) / 2));
}
// Luo et al. (2018) and Wan et al. (2014), scenarios S2 and S1.
double MeanS2(double q1, double m, double q3, double n) {
    // A weighted blend of the quartiles' midpoint and the median, with the weight set by n.
    const double w = 0.7 + 0.39 / n;
    return w * (q1 + q3) / 2 + (1 - w) * m;
}
double SdS2(double q1, double q3, double n) {
    // The IQR over twice a normal quantile whose probability depends on n.
    return (q3 - q1) / (2 * Z((0.75 * n - 0.125) / (n + 0.25)));
}
double MeanS1(double a, double m, double b, double n) {
    // A blend of the range's midpoint and the median, whose weight falls as n grows.
    const double w = 4 / (4 + std::pow(n, 0.75));
    return w * (a + b) / 2 + (1 - w) * m;
}
double SdS1(double a, double b, double n) {
    // The range over twice a normal quantile whose probability depends on n.
    return (b - a) / (2 * Z((n - 0.375) / (n + 0.25)));
}
double K(double n1, double n2) {
    // The factor that turns t into d. With n of 2 and 2 it is 1, so t = 1.5 gives d = 1.5. F = 4
    // gives sqrt(4) = 2, which direction −1 makes −2.
    return std::sqrt(1 / n1 + 1 / n2);
}

// kind, source and message are the CSV cells expected. source joins two groups' sources with '+'
// when the groups differ.
struct SourceCase {
    const char *name;
    const char *cells;
    const char *kind;
    const char *source;
    double d;            // Cohen's d expected; NaN for none
    const char *message; // the message's end ("" for none)
};

void PrintTo(const SourceCase &c, std::ostream *os) {
    *os << c.name;
}

class Sources : public testing::TestWithParam<SourceCase> {};

TEST_P(Sources, ChooseComputeAndSayWhat) {
    const SourceCase &c = GetParam();
    // First through the table, as a file would be read.
    const Row row = RunRow(c.cells);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.at("kind"), c.kind);
    EXPECT_EQ(row.at("source"), c.source);
    // Only the end of the message is compared, since the table puts the line and column in front.
    EXPECT_TRUE(row.at("message").ends_with(c.message)) << "message: " << row.at("message");
    if (std::string_view(c.message).empty()) {
        EXPECT_EQ(row.at("message"), "");
    }
    // The typed call gives the row the table wrote, and its source's level.
    const Direct direct = ComputeDirect(c.cells);
    const std::string sources = std::string(direct.Row.Source) +
                                (direct.Row.SecondSource.empty() ? "" : "+" + std::string(direct.Row.SecondSource));
    EXPECT_EQ(sources, c.source);
    // The typed message has no line or column prefix, so the table's message must end with it.
    EXPECT_TRUE(row.at("message").ends_with(direct.Message));
    // Checked only when the row names a source; some refused rows name none.
    if (const auto source = SourceNamed(direct.Row.Source)) {
        EXPECT_EQ(LevelOf(*source), direct.Row.Level);
    }
    const double d = Number(row, "cohen_d");
    if (std::isnan(c.d)) {
        EXPECT_TRUE(std::isnan(d)) << row.at("cohen_d");
        return;
    }
    // A relative tolerance of 1e-12, which becomes absolute for |d| below 1.
    EXPECT_NEAR(d, c.d, 1e-12 * std::max(1.0, std::fabs(c.d)));
    // Every Complete row has its variance; a study-level one no mean-based statistics.
    EXPECT_FALSE(std::isnan(Number(row, "vi")));
    // A study-level source gives no group means or SDs, so these columns are empty just for such
    // rows.
    const bool study = direct.Row.Level == SourceLevel::Study;
    for (const char *column : {"pooled_sd", "mean_diff", "glass_delta", "cles"})
        EXPECT_EQ(std::isnan(Number(row, column)), study) << column;
}

const double kNaN = std::nan("");

// mean_se turns SE into SD as SE·sqrt(n), so se1 = 1 and n1 = 25 give 5. In se_beyond_rounding,
// 1.02·5 = 5.1 against the written 5.0, while 1.01 gives 5.05 and stays within rounding.
// t_against_means gives 2.58·sqrt(0.1) ≈ 0.8159 against (11 − 10) / 2 = 0.5, while 1.58 gives
// about 0.4996. se_unusable pools SDs 2 and 5 at n 25 to sqrt(14.5). p = 0.032 with direction is
// turned into t at 1 − 0.016 with 68 degrees of freedom.
INSTANTIATE_TEST_SUITE_P(
    Rows, Sources,
    testing::Values(
        // Each source, typical and at its smallest sizes, with negative directions.
        SourceCase{"mean_sd", "m1=100;sd1=15;n1=20;m2=110;sd2=15;n2=20", "Complete", "mean_sd", 10.0 / 15.0, ""},
        SourceCase{"mean_se", "m1=10;se1=1;n1=25;m2=12;se2=1.2;n2=30", "Complete", "mean_se",
                   D(10, 5, 25, 12, 1.2 * std::sqrt(30.0), 30), ""},
        SourceCase{"mean_se_smallest", "m1=10;se1=1;n1=2;m2=8;se2=2;n2=2", "Complete", "mean_se",
                   D(10, std::sqrt(2.0), 2, 8, 2 * std::sqrt(2.0), 2), ""},
        SourceCase{"mean_ci_95", "ci1_lower=8;ci1_upper=12;n1=10;ci2_lower=11;ci2_upper=15.5;n2=12", "Complete",
                   "mean_ci", D(10, SdFromCI(8, 12, 0.95, 10), 10, 13.25, SdFromCI(11, 15.5, 0.95, 12), 12), ""},
        SourceCase{"mean_ci_level_column", "ci1_lower=8;ci1_upper=12;n1=2;ci2_lower=7;ci2_upper=9;n2=3;ci_level=90",
                   "Complete", "mean_ci", D(10, SdFromCI(8, 12, 0.9, 2), 2, 8, SdFromCI(7, 9, 0.9, 3), 3), ""},
        SourceCase{"median_iqr", "median1=7;q1_1=5;q3_1=9;n1=18;median2=9;q1_2=7;q3_2=12;n2=17", "Complete",
                   "median_iqr", D(MeanS2(5, 7, 9, 18), SdS2(5, 9, 18), 18, MeanS2(7, 9, 12, 17), SdS2(7, 12, 17), 17),
                   ""},
        SourceCase{"median_range", "median1=3.1;min1=1.2;max1=5;n1=2;median2=2;min2=1;max2=3.5;n2=2", "Complete",
                   "median_range",
                   D(MeanS1(1.2, 3.1, 5, 2), SdS1(1.2, 5, 2), 2, MeanS1(1, 2, 3.5, 2), SdS1(1, 3.5, 2), 2), ""},
        SourceCase{"median_iqr_range_before_its_parts",
                   "median1=50;q1_1=42;q3_1=58;min1=30;max1=75;n1=40;median2=55;q1_2=47;q3_2=63;min2=33;max2=80;n2=42",
                   "Complete", "median_iqr_range",
                   [] {
                       // The five-number case takes its expected means and SDs from the library's
                       // own GroupFromMedianIQRRange; only the d step is done here.
                       const auto a = talvern::stats::GroupFromMedianIQRRange(30, 42, 50, 58, 75, 40).Group;
                       const auto b = talvern::stats::GroupFromMedianIQRRange(33, 47, 55, 63, 80, 42).Group;
                       return D(a.Mean, a.SD, 40, b.Mean, b.SD, 42);
                   }(),
                   ""},
        SourceCase{"each_group_its_own", "m1=7.4;sd1=2.2;n1=30;median2=9;q1_2=7;q3_2=12;n2=17", "Complete",
                   "mean_sd+median_iqr", D(7.4, 2.2, 30, MeanS2(7, 9, 12, 17), SdS2(7, 12, 17), 17), ""},
        SourceCase{"t_negative", "t=-2.31;n1=15;n2=16", "Complete", "t", -2.31 * K(15, 16), ""},
        SourceCase{"t_smallest", "t=1.5;n1=2;n2=2", "Complete", "t", 1.5, ""},
        SourceCase{"F_negative_smallest", "F=4;direction=-1;n1=2;n2=2", "Complete", "F", -2.0, ""},
        SourceCase{"p", "p=0.032;direction=1;n1=35;n2=35", "Complete", "p", TQuantile(68, 1 - 0.016) * K(35, 35), ""},
        SourceCase{"d", "d=-0.41;n1=50;n2=48", "Complete", "d", -0.41, ""},
        SourceCase{"means_before_t", "m1=10;sd1=2;n1=20;m2=11;sd2=2;n2=20;t=1.58", "Complete", "mean_sd", 0.5, ""},
        SourceCase{"t_before_d", "t=2;d=0.632;n1=20;n2=20", "Complete", "t", 2 * K(20, 20), ""},
        // Cells that disagree beyond the rounding of what was written.
        SourceCase{"se_within_rounding", "m1=10;sd1=5.0;se1=1.01;n1=25;m2=12;sd2=5;n2=25", "Complete", "mean_sd", 0.4,
                   ""},
        SourceCase{"se_beyond_rounding", "m1=10;sd1=5.0;se1=1.02;n1=25;m2=12;sd2=5;n2=25", "Complete", "mean_sd", 0.4,
                   "Computed from mean_sd; mean_se of group 1 disagrees beyond rounding (SD 5.1 against 5)"},
        SourceCase{"t_against_means", "m1=10.0;sd1=2.0;n1=20;m2=11.0;sd2=2.0;n2=20;t=2.58", "Complete", "mean_sd", 0.5,
                   "Computed from mean_sd; t disagrees beyond rounding (d 0.8159 against 0.5)"},
        SourceCase{
            "se_unusable", "m1=10;sd1=2;n1=25;m2=12;sd2=5;se2=-1;n2=25", "Complete", "mean_sd", 2.0 / std::sqrt(14.5),
            "Computed from mean_sd; mean_se of group 2 is not used: Standard Error of the Mean Must Be Finite and > "
            "0."},
        SourceCase{"t_unusable", "t=2;p=0;direction=1;n1=20;n2=20", "Complete", "t", 2 * K(20, 20),
                   "Computed from t; p is not used: it cannot be converted"},
        SourceCase{"direction_against_t", "t=2;direction=-1;n1=20;n2=20", "Complete", "t", 2 * K(20, 20),
                   "Computed from t; direction -1 disagrees with the sign of t"},
        // Refusals, each naming its line and column, or what is missing.
        SourceCase{"F_without_direction", "t=;F=4;n1=10;n2=10", "Rejected", "", kNaN,
                   "Line 2: No Complete Source: F needs direction."},
        SourceCase{"p_with_empty_direction", "p=0.2;direction=;n1=10;n2=10", "Rejected", "", kNaN,
                   "Line 2, column 2 (direction): No Complete Source: p needs direction."},
        SourceCase{"direction_not_a_sign", "F=4;direction=2;n1=10;n2=10", "Rejected", "F", kNaN,
                   "Line 2, column 2 (direction): Direction Must Be 1 or -1."},
        SourceCase{"p_above_one", "p=1.5;direction=1;n1=10;n2=10", "Rejected", "p", kNaN,
                   "Line 2, column 1 (p): p Must Be Above 0 and at Most 1."},
        SourceCase{"F_negative", "F=-1;direction=1;n1=10;n2=10", "Rejected", "F", kNaN,
                   "Line 2, column 1 (F): F Must Be Finite and Not Negative."},
        SourceCase{"median_below_minimum", "median1=3;min1=5;max1=9;n1=10;m2=1;sd2=1;n2=10", "Rejected",
                   "median_range+mean_sd", kNaN, "Line 2, column 1 (median1): Median Must Not Be Below the Minimum."},
        SourceCase{"t_size_below_two", "t=2;n1=1;n2=10", "Rejected", "t", kNaN,
                   "Line 2, column 2 (n1): Number of Subjects in Control Group Must Be at Least 2."},
        SourceCase{"t_without_n2", "t=2;n1=10;n2=NA", "Rejected", "", kNaN,
                   "Line 2, column 3 (n2): No Complete Source: t needs n2."},
        SourceCase{"se_negative", "m1=10;se1=-1;n1=25;m2=12;se2=1;n2=30", "Rejected", "mean_se", kNaN,
                   "Line 2, column 2 (se1): Standard Error of the Mean Must Be Finite and > 0."},
        SourceCase{"se_not_a_number", "m1=10;se1=one;n1=25;m2=12;se2=1;n2=30", "Rejected", "", kNaN,
                   "Line 2, column 2 (se1) holds \"one\": Standard Error of Control Group Mean Must Be a Number."},
        SourceCase{"ci_reversed", "ci1_lower=12;ci1_upper=8;n1=10;m2=1;sd2=1;n2=10", "Rejected", "mean_ci+mean_sd",
                   kNaN,
                   "Line 2, column 2 (ci1_upper): Upper Confidence Limit Must Be Finite and Above the Lower Limit."},
        SourceCase{"ci_level_out_of_range",
                   "ci1_lower=8;ci1_upper=12;n1=10;ci2_lower=8;ci2_upper=12;n2=10;ci_level=100", "Rejected", "mean_ci",
                   kNaN, "Line 2, column 7 (ci_level): Confidence Level Must Be Between 0 and 1."},
        SourceCase{"quartiles_out_of_order", "median1=4;q1_1=5;q3_1=9;n1=18;median2=9;q1_2=7;q3_2=12;n2=17", "Rejected",
                   "median_iqr", kNaN, "Line 2, column 1 (median1): Median Must Not Be Below the First Quartile."},
        SourceCase{"group_source_half_begun", "m1=10;sd1=2;n1=20;m2=;sd2=;se2=1;n2=20", "Rejected", "", kNaN,
                   "Line 2, column 4 (m2): No Complete Source: mean_se of group 2 needs m2."},
        SourceCase{"means_alone_as_before", "m1=10;sd1=2;n1=20;m2=11;sd2=;n2=20", "MeanDiffOnly", "mean_sd", kNaN, ""}),
    [](const testing::TestParamInfo<SourceCase> &param) { return std::string(param.param.name); });

// The notes as the typed call gives them: which source, group and cell, and
// the values compared.
TEST(Sources, NotesSayWhichCellsDisagreeAndByHowMuch) {
    using Kind = SourceNote::Kind;
    using Quantity = SourceNote::Quantity;
    struct NoteCase {
        const char *cells;
        SourceNote note;
    };
    // The fields run: what, source, zero-based group, key, quantity, theirs, mine and reason. In
    // the first case, se1 = 1.02 gives SD 5.1 against sd1's 5.0. In the second, ci2 11 to 13 gives
    // mean 12 against m2's 12.5 in group index 1. The fourth gives t·K ≈ 0.816 against 0.5. The
    // last sets direction −1 against t = 2.
    const NoteCase cases[] = {
        {"m1=10;sd1=5.0;se1=1.02;n1=25;m2=12;sd2=5;n2=25",
         {Kind::Disagrees, SourceId::MeanSE, 0, KeyIndex("se1"), Quantity::SD, 5.1, 5.0, {}}},
        {"m1=10;sd1=2;n1=25;m2=12.5;sd2=2.42;ci2_lower=11.0;ci2_upper=13.0;n2=25",
         {Kind::Disagrees, SourceId::MeanCI, 1, KeyIndex("ci2_lower"), Quantity::Mean, 12.0, 12.5, {}}},
        {"m1=10;sd1=2;n1=25;m2=12;sd2=5;se2=-1;n2=25",
         {Kind::Unusable, SourceId::MeanSE, 1, KeyIndex("se2"), Quantity::D, 0, 0,
          talvern::stats::GroupFromMeanSE(12, -1, 25).Message}},
        {"m1=10.0;sd1=2.0;n1=20;m2=11.0;sd2=2.0;n2=20;t=2.58",
         {Kind::Disagrees, SourceId::T, 0, KeyIndex("t"), Quantity::D, 2.58 * K(20, 20), 0.5, {}}},
        {"t=2;direction=-1;n1=20;n2=20",
         {Kind::AgainstSign, SourceId::T, 0, KeyIndex("direction"), Quantity::D, -1, 2, {}}},
    };
    for (const NoteCase &c : cases) {
        SCOPED_TRACE(c.cells);
        const Direct direct = ComputeDirect(c.cells);
        // Each note kind here, unusable and against-sign included, sets SourcesDisagree.
        EXPECT_TRUE(direct.Row.SourcesDisagree);
        ASSERT_EQ(direct.Notes.size(), 1U) << direct.Message;
        const SourceNote &note = direct.Notes[0];
        EXPECT_EQ(note.What, c.note.What);
        EXPECT_EQ(note.Source, c.note.Source);
        EXPECT_EQ(note.Group, c.note.Group);
        EXPECT_EQ(note.Key, c.note.Key);
        EXPECT_EQ(note.Why, c.note.Why);
        // The message is the notes' text, written in one place.
        EXPECT_EQ(direct.Message, SourceNotesText(direct.Row.Source, direct.Notes));
        // For an unusable cell only the reason is checked; its quantity and values are not
        // compared.
        if (c.note.What == Kind::Unusable) continue;
        EXPECT_EQ(note.Of, c.note.Of);
        // The compared values must match to a relative 1e-12.
        EXPECT_NEAR(note.Theirs, c.note.Theirs, 1e-12 * std::fabs(c.note.Theirs));
        EXPECT_NEAR(note.Mine, c.note.Mine, 1e-12 * std::fabs(c.note.Mine));
    }
    // A row with no complete source: each source begun with the cells it lacks.
    const Direct lacking = ComputeDirect("n1=10;se2=1;F=4;n2=NA");
    EXPECT_EQ(lacking.Row.Kind, talvern::stats::CalcKind::Rejected);
    EXPECT_FALSE(lacking.Row.SourcesDisagree);
    ASSERT_EQ(lacking.Notes.size(), 2U) << lacking.Message;
    for (const SourceNote &note : lacking.Notes)
        EXPECT_EQ(note.What, Kind::Incomplete);
    EXPECT_EQ(lacking.Notes[0].Source, SourceId::MeanSE);
    // Group 1 is the second group.
    EXPECT_EQ(lacking.Notes[0].Group, 1U);
    // Only the first MissingCount slots of Missing hold keys, so just those two are compared.
    EXPECT_EQ(std::vector<std::size_t>(lacking.Notes[0].Missing.begin(), lacking.Notes[0].Missing.begin() + 2),
              (std::vector<std::size_t>{KeyIndex("m2"), KeyIndex("n2")}));
    EXPECT_EQ(lacking.Notes[0].MissingCount, 2U);
    EXPECT_EQ(lacking.Notes[1].Source, SourceId::F);
    // F's note names direction, the first of the cells it lacks.
    EXPECT_EQ(lacking.Notes[1].Key, KeyIndex("direction"));
    EXPECT_EQ(lacking.Notes[1].MissingCount, 2U);
    EXPECT_EQ(lacking.Message, "No Complete Source: mean_se of group 2 needs m2, n2; F needs direction, n2.");
    // With no source chosen, an empty first argument gives the same text.
    EXPECT_EQ(lacking.Message, SourceNotesText({}, lacking.Notes));

    // Rows whose cells agree have no notes.
    EXPECT_TRUE(ComputeDirect("m1=10;sd1=5.0;se1=1.01;n1=25;m2=12;sd2=5;n2=25").Notes.empty());
}

// Each name round-trips through SourceNamed and SourceName. The six mean and median sources are
// group-level and the four statistics study-level.
TEST(Sources, EachSourceHasOneNameAndLevel) {
    for (const auto &[name, level] :
         std::initializer_list<std::pair<const char *, SourceLevel>>{{"mean_sd", SourceLevel::Group},
                                                                     {"mean_se", SourceLevel::Group},
                                                                     {"mean_ci", SourceLevel::Group},
                                                                     {"median_iqr_range", SourceLevel::Group},
                                                                     {"median_iqr", SourceLevel::Group},
                                                                     {"median_range", SourceLevel::Group},
                                                                     {"t", SourceLevel::Study},
                                                                     {"F", SourceLevel::Study},
                                                                     {"p", SourceLevel::Study},
                                                                     {"d", SourceLevel::Study}}) {
        const auto source = SourceNamed(name);
        ASSERT_TRUE(source) << name;
        EXPECT_EQ(SourceName(*source), name);
        EXPECT_EQ(LevelOf(*source), level) << name;
    }
    EXPECT_FALSE(SourceNamed("mean"));
    // Names are matched exactly: "D" is not "d".
    EXPECT_FALSE(SourceNamed("D"));
}

TEST(Sources, TheMeanIntervalLevelComesFromTheRowOrTheOption) {
    const std::string cells = "ci1_lower=8;ci1_upper=12;n1=10;ci2_lower=11;ci2_upper=15;n2=12";
    TableOptions ninety;
    ninety.MeanCiLevel = 0.9;
    const double d90 = Number(RunRow(cells, ninety), "cohen_d");
    // A row's ci_level of 0.9 or 90 is read as the same level as the 0.9 option.
    EXPECT_EQ(Number(RunRow(cells + ";ci_level=0.9"), "cohen_d"), d90);
    EXPECT_EQ(Number(RunRow(cells + ";ci_level=90"), "cohen_d"), d90);
    // Without the option or the column, the default level gives a different d.
    EXPECT_NE(Number(RunRow(cells), "cohen_d"), d90);
}

TEST(Sources, ColumnsAreMappedAndAHeaderNeedsOneCompleteSource) {
    TableOptions mapped;
    mapped.Columns[KeyIndex("t")] = "t_stat";
    // The t source now reads "t_stat", so a column still named "t" is just a cell passed through.
    const Row row = RunRow("t_stat=2;n1=20;n2=20;t=keep", mapped);
    EXPECT_EQ(row.at("source"), "t");
    EXPECT_EQ(row.at("t"), "keep"); // the default name now passes through

    // Runs a header with default options and returns only the table's error.
    const auto error = [](std::string_view input) {
        StringSource source(input);
        StringSink sink;
        return ProcessTable(source, sink, {}).Error;
    };
    // Group 1 is complete through mean_se and group 2 through median_iqr, which is enough for a
    // header.
    EXPECT_EQ(error("se1,m1,n1,median2,q1_2,q3_2,n2\n"), "");
    // F is complete once direction has a column.
    EXPECT_EQ(error("F,direction,n1,n2\n"), "");
    // The error names, source by source, the header columns each one still lacks.
    EXPECT_EQ(error("t,n1,id\n"), "the header has the columns of no complete source (name the columns to use with "
                                  "--map): mean_sd lacks \"m1\", \"sd1\", \"m2\", \"sd2\", \"n2\"; t lacks \"n2\"");
    TableOptions window;
    window.EntryRules = Rules::Window;
    StringSource tOnly("t,n1,n2\n");
    StringSink sink;
    // Under the window rules the same t, n1 and n2 header is refused, and only mean_sd's four
    // columns are named as missing.
    EXPECT_EQ(ProcessTable(tOnly, sink, window).Error,
              "the header has no column \"m1\", \"sd1\", \"m2\", \"sd2\" (name the columns to use with --map)");
    EXPECT_EQ(error("m1,se1,n1,m2,n2\n"),
              "the header has the columns of no complete source (name the columns to use with --map): mean_sd lacks "
              "\"sd1\", \"sd2\"; mean_se lacks \"se2\"");
}

} // namespace
