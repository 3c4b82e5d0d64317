// What talvern-cli does with the slips a careful user makes on a first day:
// a column mapped twice or to nothing, a column that only looks like a
// source, R's own files, cells that are not numbers; each case run whole
// through Run, as the program is run.

#include "cli/command.h"
#include "number_text/number_text.h"
#include "stats/meta_analysis.h"

#include "tests/cli/run_cli.h"
#include "tests/table_text/csv_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace talvern::cli;
using talvern::cli::test::Ran;
using talvern::cli::test::RunWith;
using talvern::number_text::FormatShortest;
using talvern::number_text::ReadNumber;
using talvern::table_text::test::Rows;

// The first output row (after the header) by column name.
std::map<std::string, std::string> FirstRow(const std::string &csv) {
    const auto rows = Rows(csv);
    std::map<std::string, std::string> row;
    if (rows.size() < 2) return row;
    for (std::size_t i = 0; i < rows[0].size() && i < rows[1].size(); ++i)
        row[rows[0][i]] = rows[1][i];
    return row;
}

constexpr const char *kMetaforTable = "study,m1i,sd1i,n1i,m2i,sd2i,n2i\nA,12,3,20,10,3,22\n";
constexpr const char *kPlainTable = "study,m1,sd1,n1,m2,sd2,n2\nA,10,3,22,12,3,20\n";

struct UsageCase {
    std::vector<std::string_view> args;
    const char *input;
    const char *error; // standard error after "talvern-cli: "
};

void PrintTo(const UsageCase &c, std::ostream *os) {
    for (const auto arg : c.args)
        *os << arg << ' ';
}

class MapRefusals : public testing::TestWithParam<UsageCase> {};

TEST_P(MapRefusals, NameTheKeyAndTheColumnBeforeAnyRow) {
    const UsageCase &c = GetParam();
    const Ran ran = RunWith(c.args, c.input);
    EXPECT_EQ(ran.status, kExitUsage);
    EXPECT_EQ(ran.err, std::string("talvern-cli: ") + c.error + "\n");
    EXPECT_EQ(ran.out, "") << "no row, not even the header, before the refusal";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapRefusals,
    testing::Values(
        // One column for both groups: an easy slip when editing a map.
        UsageCase{{"--map", "m2=m1i,sd2=sd1i,n2=n1i,m1=m1i,sd1=sd1i,n1=n1i"},
                  kMetaforTable,
                  "option --map: column \"m1i\" is given to two keys (\"m2=m1i\" and \"m1=m1i\")"},
        UsageCase{{"--map", "m1=M1I", "--map", "m2=m1i"},
                  kMetaforTable,
                  "option --map: column \"m1i\" is given to two keys (\"m1=M1I\" and \"m2=m1i\")"},
        // A key given twice, in one option or across two.
        UsageCase{{"--map", "m1=m1", "--map", "m1=sd1"},
                  kPlainTable,
                  "option --map: key m1 is given twice (\"m1=m1\" and \"m1=sd1\")"},
        UsageCase{{"--map", "id=study,id=study"},
                  kPlainTable,
                  "option --map: key id is given twice (\"id=study\" and \"id=study\")"},
        // A name that is not a column, for every kind of key.
        UsageCase{{"--map", "id=studyy"}, kPlainTable, "option --map: id=studyy: the header has no column \"studyy\""},
        UsageCase{{"--map", "se1=SEc"}, kPlainTable, "option --map: se1=SEc: the header has no column \"SEc\""},
        UsageCase{{"--window-rules", "--map", "d=effect"},
                  kPlainTable,
                  "option --map: d=effect: the header has no column \"effect\""},
        UsageCase{{"--map", "m1=foo"}, kMetaforTable, "option --map: m1=foo: the header has no column \"foo\""},
        // A column claimed by a map and, by its name, by another key.
        UsageCase{{"--map", "m2=m1"},
                  kPlainTable,
                  "option --map: column \"m1\" is given to two keys (\"m2=m1\", and m1 by its name)"},
        UsageCase{{"--map", "sd1=se1"},
                  "m1,sd1,n1,m2,sd2,n2,se1\n1,1,3,2,1,3,1\n",
                  "option --map: column \"se1\" is given to two keys (\"sd1=se1\", and se1 by its name)"},
        // What is not KEY=NAME says what it should be.
        UsageCase{
            {"--map", "m2 = "},
            kPlainTable,
            "option --map: \"m2 = \" is not KEY=NAME with KEY one of id, m1, sd1, n1, m2, sd2, n2, se1, "
            "ci1_lower, ci1_upper, median1, q1_1, q3_1, min1, max1, se2, ci2_lower, ci2_upper, median2, q1_2, "
            "q3_2, min2, max2, ci_level, t, F, p, direction, d, n, r, mean_diff, sd_diff, t_paired, r_pb, events1, "
            "events2, odds_ratio, or_ci_lower, or_ci_upper, tpos, tneg, cpos, cneg, m1_pre, sd1_pre, m1_post, "
            "sd1_post, "
            "m2_pre, sd2_pre, "
            "m2_post, sd2_post"}));

TEST(Map, ReadsSpacesAroundKeysNamesAndCommas) {
    const Ran tight = RunWith({"--map", "m2=m1i,sd2=sd1i,n2=n1i,m1=m2i,sd1=sd2i,n1=n2i,id=study"}, kMetaforTable);
    const Ran spaced =
        RunWith({"--map", " m2 = m1i, sd2= sd1i ,n2 =n1i", "--map", "m1 = m2i , sd1 = sd2i, n1 = n2i, id = study"},
                kMetaforTable);
    EXPECT_EQ(tight.status, kExitOk) << tight.err;
    EXPECT_EQ(spaced.status, kExitOk) << spaced.err;
    EXPECT_EQ(spaced.out, tight.out);
    const auto row = FirstRow(spaced.out);
    EXPECT_EQ(row.at("id"), "A");
    EXPECT_EQ(row.at("mean_diff"), "2"); // m1i (12) is the experimental group here
}

struct ColumnCase {
    const char *input;
    const char *kind;
    const char *source;
};

void PrintTo(const ColumnCase &c, std::ostream *os) {
    *os << c.input;
}

class SourceColumns : public testing::TestWithParam<ColumnCase> {};

TEST_P(SourceColumns, OneLetterNamesMatchExactly) {
    const ColumnCase &c = GetParam();
    const Ran ran = RunWith({"-"}, c.input);
    const auto row = FirstRow(ran.out);
    ASSERT_FALSE(row.empty()) << ran.err;
    EXPECT_EQ(row.at("kind"), c.kind);
    EXPECT_EQ(row.at("source"), c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceColumns,
    testing::Values(
        // A column D (a duration) is not a reported d: the row has no means.
        ColumnCase{"m1,sd1,n1,m2,sd2,n2,D\nNA,2,10,NA,2,10,0.5\n", "PooledSDOnly", "mean_sd"},
        ColumnCase{"m1,sd1,n1,m2,sd2,n2,d\nNA,2,10,NA,2,10,0.5\n", "Complete", "d"},
        ColumnCase{"m1,sd1,n1,m2,sd2,n2,T\nNA,2,10,NA,2,10,2.5\n", "PooledSDOnly", "mean_sd"},
        ColumnCase{"m1,sd1,n1,m2,sd2,n2,t\nNA,2,10,NA,2,10,2.5\n", "Complete", "t"},
        ColumnCase{"m1,sd1,n1,m2,sd2,n2,f,direction\nNA,2,10,NA,2,10,4,1\n", "PooledSDOnly", "mean_sd"},
        ColumnCase{"m1,sd1,n1,m2,sd2,n2,F,Direction\nNA,2,10,NA,2,10,4,1\n", "Complete", "F"},
        ColumnCase{"m1,sd1,n1,m2,sd2,n2,P,direction\nNA,2,10,NA,2,10,0.04,1\n", "PooledSDOnly", "mean_sd"},
        // Longer names match without regard to case.
        ColumnCase{"M1,SD1,N1,M2,SD2,N2\n1,2,10,2,2,10\n", "Complete", "mean_sd"},
        ColumnCase{"n1,n2,Median1,Q1_1,Q3_1,median2,q1_2,q3_2\n10,10,5,4,6,6,5,7\n", "Complete", "median_iqr"}));

TEST(SourceColumns, ACapitalLetterIsReadWhenMapped) {
    const Ran ran = RunWith({"--map", "d=D"}, "m1,sd1,n1,m2,sd2,n2,D\nNA,2,10,NA,2,10,0.5\n");
    EXPECT_EQ(ran.status, kExitOk) << ran.err;
    EXPECT_EQ(FirstRow(ran.out).at("source"), "d");
}

TEST(Summary, CountsRowsWhoseSourcesDisagreeAndStrictFailsOnThem) {
    // Line 2's t agrees with its means and SDs (d 0.5); line 3's does not.
    const std::string table = "m1,sd1,n1,m2,sd2,n2,t\n10,2,20,11,2,20,1.58\n10,2,20,11,2,20,5\n10,2,20,11,2,20,NA\n";
    const Ran ran = RunWith({}, table);
    EXPECT_EQ(ran.status, kExitOk);
    EXPECT_EQ(ran.err, "talvern-cli: 1 of 3 rows have sources that disagree (line 3)\n");
    const auto rows = Rows(ran.out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2][3], "Computed from mean_sd; t disagrees beyond rounding (d 1.581 against 0.5)");
    const Ran strict = RunWith({"--strict"}, table);
    EXPECT_EQ(strict.status, kExitRefused);
    EXPECT_EQ(strict.err, ran.err);
    EXPECT_EQ(strict.out, ran.out);
    // Beside other rows not as expected, each kind has its line.
    const Ran mixed = RunWith({}, table + "10,2,20,11,,,\n");
    EXPECT_EQ(mixed.err, "talvern-cli: 1 of 4 rows not Complete: 1 MeanDiffOnly (line 5)\n"
                         "talvern-cli: 1 of 4 rows have sources that disagree (line 3)\n");
}

struct RowNamesCase {
    const char *input;
    std::vector<std::string_view> args;
};

void PrintTo(const RowNamesCase &c, std::ostream *os) {
    *os << c.input;
}

class RsRowNames : public testing::TestWithParam<RowNamesCase> {};

// R's write.table writes its row names first and leaves them out of the
// header: a header one field shorter than its rows, which R reads back as
// row names. Each case holds the rows of the plain table below.
TEST_P(RsRowNames, UnderAShorterHeaderAreTheId) {
    const RowNamesCase &c = GetParam();
    const Ran plain = RunWith({}, "id,m1,sd1,n1,m2,sd2,n2\ns1,100,15,20,110,15,20\ns2,24.1,6.2,35,21.8,5.9,33\n");
    std::vector<std::string_view> args = c.args;
    args.emplace_back("-");
    const Ran ran = RunWith(args, c.input);
    EXPECT_EQ(ran.status, kExitOk) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, plain.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RsRowNames,
    testing::Values(
        RowNamesCase{"m1,sd1,n1,m2,sd2,n2\ns1,100,15,20,110,15,20\ns2,24.1,6.2,35,21.8,5.9,33\n", {}},
        RowNamesCase{"\"m1\",\"sd1\",\"n1\",\"m2\",\"sd2\",\"n2\"\r\n\"s1\",100,15,20,110,15,20\r\n"
                     "\"s2\",24.1,6.2,35,21.8,5.9,33\r\n",
                     {}},
        RowNamesCase{"m1\tsd1\tn1\tm2\tsd2\tn2\ns1\t100\t15\t20\t110\t15\t20\ns2\t24.1\t6.2\t35\t21.8\t5.9\t33\n", {}},
        RowNamesCase{"\"m1\";\"sd1\";\"n1\";\"m2\";\"sd2\";\"n2\"\n\"s1\";100;15;20;110;15;20\n"
                     "\"s2\";24,1;6,2;35;21,8;5,9;33\n",
                     {"--decimal-comma"}},
        RowNamesCase{"m1;sd1;n1;m2;sd2;n2\ns1;100;15;20;110;15;20\ns2;24,1;6,2;35;21,8;5,9;33\n",
                     {"--delimiter", "semicolon", "--decimal-comma", "--threads", "2"}}));

TEST(RsRowNames, AFirstRowOfOtherWidthIsStillRefused) {
    const Ran ran = RunWith({}, "m1,sd1,n1,m2,sd2,n2\ns1,100,15,20,110,15,20,x,y\n");
    EXPECT_EQ(ran.status, kExitRefused);
    EXPECT_EQ(FirstRow(ran.out).at("message"), "Line 2, column 7: Extra field; the row has 9 fields, the header 6.");
}

struct CorrectionCase {
    std::vector<std::string_view> args;
    const char *correction; // of yi, vi and the extras
    bool exact;
};

void PrintTo(const CorrectionCase &c, std::ostream *os) {
    for (const auto arg : c.args)
        *os << arg << ' ';
}

class Corrections : public testing::TestWithParam<CorrectionCase> {};

TEST_P(Corrections, AreTheExactFactorForYiAndViUnlessAskedOrTheWindowsRules) {
    const CorrectionCase &c = GetParam();
    std::vector<std::string_view> args = c.args;
    args.emplace_back("-x");
    const Ran ran = RunWith(args, "m1,sd1,n1,m2,sd2,n2\n100,15,20,110,15,20\n");
    ASSERT_EQ(ran.status, kExitOk) << ran.err;
    const auto row = FirstRow(ran.out);
    EXPECT_EQ(row.at("correction"), c.correction);
    EXPECT_EQ(row.at("unbiased_d_correction"), "table");
    EXPECT_EQ(row.at("unbiased_d"), "0.6534"); // the window's, whatever yi uses
    const double d = ReadNumber(row.at("cohen_d")).Value;
    const double yi = c.exact ? d * talvern::stats::ExactBiasCorrection(38.0) : ReadNumber(row.at("unbiased_d")).Value;
    EXPECT_EQ(row.at("yi"), FormatShortest(yi));
    EXPECT_EQ(row.at("vi"), FormatShortest(40.0 / 400.0 + yi * yi / 80.0));
}

INSTANTIATE_TEST_SUITE_P(Cases, Corrections,
                         testing::Values(CorrectionCase{{}, "exact", true},
                                         CorrectionCase{{"--correction", "table"}, "table", false},
                                         CorrectionCase{{"--window-rules"}, "table", false},
                                         CorrectionCase{{"--window-rules", "--correction", "exact"}, "exact", true}));

struct TextCase {
    std::vector<std::string_view> args;
    int status;
    const char *out;
    const char *err;
};

void PrintTo(const TextCase &c, std::ostream *os) {
    for (const auto arg : c.args)
        *os << arg << ' ';
}

class SingleText : public testing::TestWithParam<TextCase> {};

TEST_P(SingleText, SignsOnlyWhatHasADirectionAndRefusesOnStandardError) {
    const TextCase &c = GetParam();
    const Ran ran = RunWith(c.args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleText,
    testing::Values(
        TextCase{{"--m1", "110", "--sd1", "15", "--n1", "20", "--m2", "100", "--sd2", "15", "--n2", "20"},
                 kExitOk,
                 "Pooled SD                 15.00\n"
                 "Mean difference           -10.00\n"
                 "Glass's \u2206                 -0.667\n"
                 "Cohen's d                 -0.667\n"
                 "r (BESD)                  0.316\n"
                 "Unbiased d                -0.653\n"
                 "SD of unbiased d          0.325\n"
                 "CLES                      0.681\n"
                 "Direction                 experimental minus control: negative, the control mean is the higher\n",
                 ""},
        TextCase{{"--m1", "50", "--sd1", "10", "--m2", "55"},
                 kExitOk,
                 "Mean difference           +5.00\n"
                 "Glass's \u2206                 +0.500\n"
                 "Direction                 experimental minus control: positive, the experimental mean is the "
                 "higher\n",
                 ""},
        TextCase{{"--sd1", "10", "--n1", "20", "--sd2", "12", "--n2", "25"},
                 kExitOk,
                 "Pooled SD                 11.16\n",
                 ""},
        // The window's rules keep the window's text, signs and all.
        TextCase{
            {"--window-rules", "--m1", "110", "--sd1", "15", "--n1", "20", "--m2", "100", "--sd2", "15", "--n2", "20"},
            kExitOk,
            "Pooled SD                 15.00\n"
            "Mean difference           -10.00\n"
            "Glass's \u2206                 -0.667\n"
            "Cohen's d                 -0.667\n"
            "r (BESD)                  +0.316\n"
            "Unbiased d                -0.653\n"
            "SD of unbiased d          +0.325\n"
            "CLES                      0.681\n",
            ""},
        // A refusal goes to standard error, named, whatever the rules.
        TextCase{
            {"--window-rules", "--m1", "0", "--sd1", "15", "--n1", "20", "--m2", "110", "--sd2", "15", "--n2", "20"},
            kExitRefused,
            "",
            "talvern-cli: Mean of Control Group Must > 0.\n"},
        TextCase{{"--m1", "100", "--sd1", "1/2"},
                 kExitRefused,
                 "",
                 "talvern-cli: --sd1 \"1/2\": Standard Deviation of Control Group Must Be a Number.\n"},
        TextCase{{"--m1", "100", "--sd1", "15", "--n1", "20", "--m2", "110", "--sd2", "0", "--n2", "20"},
                 kExitRefused,
                 "",
                 "talvern-cli: Standard Deviation of Experimental Group Must > 0.\n"}));

struct MessageCase {
    const char *row; // under the header m1,sd1,n1,m2,sd2,n2
    const char *message;
};

void PrintTo(const MessageCase &c, std::ostream *os) {
    *os << c.row;
}

class CellMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(CellMessages, ShowTheCellAndBlameTheEntryAtFault) {
    const MessageCase &c = GetParam();
    const Ran ran = RunWith({"-f", "jsonl"}, std::string("m1\tsd1\tn1\tm2\tsd2\tn2\n") + c.row + "\n");
    EXPECT_EQ(ran.status, kExitRefused);
    EXPECT_NE(ran.out.find(std::string("\"message\":\"") + c.message + "\""), std::string::npos) << ran.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellMessages,
    testing::Values(
        MessageCase{"1,234.5\t2\t10\t3\t2\t10",
                    "Line 2, column 1 (m1) holds \\\"1,234.5\\\": Mean of Control Group Must Be a Number."},
        MessageCase{"45%\t2\t10\t3\t2\t10",
                    "Line 2, column 1 (m1) holds \\\"45%\\\": Mean of Control Group Must Be a Number."},
        MessageCase{"1\tNaN\t10\t3\t2\t10",
                    "Line 2, column 2 (sd1) holds \\\"NaN\\\": Standard Deviation of Control Group Must Be a Number."},
        MessageCase{"1\t2\t.\t3\t2\t10",
                    "Line 2, column 3 (n1) holds \\\".\\\": Number of Subjects in Control Group Must Be a Number."},
        MessageCase{"1\t2\t10\t12,5\t2\t10",
                    "Line 2, column 4 (m2) holds \\\"12,5\\\": Mean of Experimental Group Must Be a Number. For a "
                    "decimal comma, give --decimal-comma."},
        // A long cell is cut, not a character broken.
        MessageCase{"1\t2\t10\t3\tabcdefghijklmnopqrstuvwxyz0\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                    "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\t10",
                    "Line 2, column 5 (sd2) holds \\\"abcdefghijklmnopqrstuvwxyz0\u00e9\u00e9\u00e9\u00e9\u00e9"
                    "\u00e9...\\\": Standard Deviation of Experimental Group Must Be a Number."},
        // An overflow blames the entry that overflows: a mean too large
        // beside SDs of 1, an SD too small beside means near 1.
        MessageCase{"1e300\t1\t20\t1\t1\t20", "Line 2, column 1 (m1): Mean of Control Group Is Too Large: the Results "
                                              "Leave the Range of a Double."},
        MessageCase{"-1e308\t1\t20\t1.5e308\t1\t20", "Line 2, column 4 (m2): Mean of Experimental Group Is Too Large: "
                                                     "the Results Leave the Range of a Double."},
        MessageCase{"1\t1e-300\t20\t2\t1e-300\t20", "Line 2, column 2 (sd1): Standard Deviation of Control Group Is "
                                                    "Too Small: the Results Leave the Range of a Double."},
        MessageCase{"1\t1\t20\t2\t1e200\t20", "Line 2, column 5 (sd2): Standard Deviation of Experimental Group Is "
                                              "Too Large: the Results Leave the Range of a Double."},
        MessageCase{"1\t1e-300\t20\t1e10\t\t", "Line 2, column 2 (sd1): Standard Deviation of Control Group Is Too "
                                               "Small: the Results Leave the Range of a Double."}));

TEST(Table, WithoutDataRowsSaysSo) {
    for (const char *input : {"m1,sd1,n1,m2,sd2,n2\n", "m1,sd1,n1,m2,sd2,n2\n\n  \n"}) {
        const Ran ran = RunWith({}, input);
        EXPECT_EQ(ran.status, kExitOk);
        EXPECT_EQ(ran.err, "talvern-cli: the table has a header but no rows\n");
        EXPECT_EQ(Rows(ran.out).size(), 1u) << "the output's header alone";
    }
}

TEST(Levels, OutsideZeroToOneOrFiftyToAHundredPercentAreRefused) {
    for (const char *level : {"1.5", "1", "0", "-0.95", "5", "49.9", "100", "950", "NA", "95%"}) {
        for (const char *option : {"--level", "--mean-ci-level"}) {
            const Ran ran = RunWith({option, level, "-x"}, "m1,sd1,n1,m2,sd2,n2\n1,1,5,2,1,5\n");
            EXPECT_EQ(ran.status, kExitUsage) << option << ' ' << level;
            EXPECT_EQ(ran.err, std::string("talvern-cli: option ") + option + ": \"" + level +
                                   "\" is not a level between 0 and 1 (0.95) or a percentage from 50 to 100 (95)\n");
            EXPECT_EQ(ran.out, "");
        }
    }
    for (const char *level : {"0.95", "95", "50", "99.9", "0.3"}) {
        const Ran ran = RunWith({"--level", level, "-x"}, "m1,sd1,n1,m2,sd2,n2\n1,1,5,2,1,5\n");
        EXPECT_EQ(ran.status, kExitOk) << level << ": " << ran.err;
        const double fraction = ReadNumber(level).Value;
        EXPECT_EQ(FirstRow(ran.out).at("ci_level"), FormatShortest(fraction < 1 ? fraction : fraction / 100)) << level;
    }
}

TEST(Help, ShowsTheMetaforMapRepeatedKeysAndTheClesPolynomial) {
    const Ran ran = RunWith({"--help"});
    for (const char *text : {"--map m2=m1i,sd2=sd1i,n2=n1i,m1=m2i,sd1=sd2i,n1=n2i", "given twice", "7.5e-8",
                             "0.49999999897", "write.table", "write.csv2"}) {
        EXPECT_NE(ran.out.find(text), std::string::npos) << text;
    }
    // The CLES at d = 0 is what the help says.
    const Ran zero = RunWith({"-f", "csv", "--m1=1", "--sd1=1", "--n1=5", "--m2=1", "--sd2=1", "--n2=5"});
    EXPECT_TRUE(FirstRow(zero.out).at("cles").starts_with("0.49999999897")) << zero.out;
}

} // namespace
