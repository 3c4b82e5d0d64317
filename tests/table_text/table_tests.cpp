/*
 * Checks ProcessTable end to end: each case feeds CSV text through a StringSource, reads what the
 * StringSink holds, and splits it back into rows with Rows to compare cells, counts and error
 * text. The statistics are compared against the stats library called directly on the same entries,
 * under both Rules values, so the table layer is held to add nothing of its own but row, column
 * and cell context. Other cases cover header mapping, delimiter and decimal-comma hints, refusals
 * word for word, JSON Lines escaping and naming of pass-through columns.
 */
#include "table_text/table.h"

#include "tests/table_text/csv_rows.h"

#include "number_text/number_text.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace talvern::table_text;
using talvern::number_text::FormatShortest;
using talvern::number_text::ReadNumber;
using talvern::stats::CalcKind;
using talvern::table_text::test::Rows;
namespace stats = talvern::stats;
namespace number_text = talvern::number_text;

// Both halves are kept because many cases need the output even when the run reports an error, as
// the rows before a reader error are still written.
struct Output {
    TableResult result;
    std::string text;
};

// A fresh source and sink each call, so cases share no state; options default to CSV output with
// no mapping.
Output Process(std::string_view input, TableOptions options = {}) {
    StringSource source(input);
    StringSink sink;
    Output out;
    out.result = ProcessTable(source, sink, options);
    out.text = sink.Text();
    return out;
}

// The thirteen fixed output columns in order: four describing the row, eight statistics at indices
// 4 to 11, and the input line number at index 12, which the index arithmetic below relies on.
constexpr const char *kHeader = "id,kind,source,message,pooled_sd,mean_diff,glass_delta,cohen_d,r_besd,unbiased_d,"
                                "unbiased_d_sd,cles,line";

class TableRules : public testing::TestWithParam<Rules> {};

TEST_P(TableRules, AgreeWithTheLibraryOnEveryRow) {
    // Random rows of every kind: the output must be the library's outcome
    // for the same entries under the same rules, each statistic the same
    // double, the unfilled empty.
    const Rules rules = GetParam();
    // A fixed seed keeps the 3000 rows the same from run to run, so a failure names a row that can
    // be reproduced.
    std::mt19937_64 random(6);
    std::uniform_real_distribution<double> mean(-20.0, 200.0);
    // Ranges run below zero, and sizes down to -1, so that refusals for negative deviations and
    // too-small groups are drawn as well as valid rows.
    std::uniform_real_distribution<double> sd(-1.0, 40.0);
    std::uniform_int_distribution<int> size(-1, 60);
    // One value in ten clears a field, giving blank entries that reach the partial outcomes.
    std::uniform_int_distribution<int> blank(0, 9);
    std::string input = "m1,sd1,n1,m2,sd2,n2\n";
    std::vector<std::array<std::string, 6>> entries;
    for (int i = 0; i < 3000; ++i) {
        std::array<std::string, 6> e = {FormatShortest(mean(random)), FormatShortest(sd(random)),
                                        std::to_string(size(random)), FormatShortest(mean(random)),
                                        FormatShortest(sd(random)),   std::to_string(size(random))};
        for (auto &field : e) {
            if (blank(random) == 0) field.clear();
        }
        input += e[0] + ',' + e[1] + ',' + e[2] + ',' + e[3] + ',' + e[4] + ',' + e[5] + '\n';
        entries.push_back(e);
    }
    TableOptions options;
    options.EntryRules = rules;
    const Output out = Process(input, options);
    ASSERT_TRUE(out.result.Error.empty()) << out.result.Error;
    const auto rows = Rows(out.text);
    ASSERT_EQ(rows.size(), entries.size() + 1);

    std::array<int, 4> kinds{};
    std::int64_t refused = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto &e = entries[i];
        // A blank size reads as 0 here, but the Present flags below still mark it absent, so the
        // library sees the blank and not a written zero.
        const double n1 = e[2].empty() ? 0 : std::stod(e[2]);
        const double n2 = e[5].empty() ? 0 : std::stod(e[5]);
        const talvern::stats::GroupSummary control{ReadNumber(e[0]).Value, ReadNumber(e[1]).Value,
                                                   static_cast<std::int64_t>(n1)};
        const talvern::stats::GroupSummary experimental{ReadNumber(e[3]).Value, ReadNumber(e[4]).Value,
                                                        static_cast<std::int64_t>(n2)};
        talvern::stats::ResearchEntries research{control, experimental, {}};
        for (std::size_t k = 0; k < 6; ++k)
            research.Present[k] = !e[k].empty();
        // Window rules ignore presence and take the summaries alone; research rules also get which
        // of the six fields were written.
        const auto expected = rules == Rules::Window ? talvern::stats::CalculateEffectSizes(control, experimental)
                                                     : talvern::stats::CalculateResearchEffectSizes(research);
        const auto &row = rows[i + 1];
        ++kinds[static_cast<std::size_t>(expected.Kind)];
        refused += expected.Kind == CalcKind::Rejected;
        ASSERT_EQ(row.size(), 13u);
        EXPECT_EQ(row[1], KindName(expected.Kind)) << "row " << i;
        if (expected.Kind == CalcKind::Rejected) {
            EXPECT_TRUE(row[3].starts_with("Line " + std::to_string(i + 2) + ", column ")) << row[3];
            EXPECT_TRUE(row[3].ends_with(expected.Message)) << row[3] << " | " << expected.Message;
        } else {
            EXPECT_EQ(row[3], "");
            EXPECT_EQ(row[2], "mean_sd");
        }
        EXPECT_EQ(row[12], std::to_string(i + 2));
        const auto &s = expected.Sizes;
        const std::array<double, 8> statistics = {s.PooledSD, s.MeanDiff,  s.GlassDelta,  s.CohenD,
                                                  s.RBESD,    s.UnbiasedD, s.UnbiasedDSD, s.CLES};
        for (std::size_t k = 0; k < 8; ++k) {
            // PooledSDOnly fills only pooled_sd (k = 0) and MeanDiffOnly fills mean_diff and
            // glass_delta (k = 1, 2); every other statistic must be an empty cell.
            const bool filled = expected.Kind == CalcKind::Complete ||
                                (expected.Kind == CalcKind::PooledSDOnly && k == 0) ||
                                (expected.Kind == CalcKind::MeanDiffOnly && (k == 1 || k == 2));
            if (!filled) {
                EXPECT_EQ(row[4 + k], "") << "row " << i << " column " << k;
                continue;
            }
            const number_text::ParsedNumber back = ReadNumber(row[4 + k]);
            ASSERT_FALSE(back.Error) << row[4 + k];
            // Exact equality: the written text must read back to the very double the library gave,
            // not a rounded one.
            EXPECT_EQ(back.Value, statistics[k]) << "row " << i << " column " << k;
        }
    }
    // Rows counts data rows only, so the header is not among the 3000.
    EXPECT_EQ(out.result.Rows, 3000);
    EXPECT_EQ(out.result.Count[static_cast<std::size_t>(CalcKind::Rejected)], refused);
    for (const int count : kinds)
        EXPECT_GT(count, 0) << "the rows should reach every kind";
}

INSTANTIATE_TEST_SUITE_P(Both, TableRules, testing::Values(Rules::Research, Rules::Window));

struct RefusalCase {
    const char *row;
    const char *message;
    Rules rules = Rules::Research;
};

// Lets a failing case print as its row text instead of raw bytes.
void PrintTo(const RefusalCase &c, std::ostream *os) {
    *os << c.row;
}

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NameTheFaultWordForWord) {
    const RefusalCase &c = GetParam();
    TableOptions options;
    options.EntryRules = c.rules;
    const Output out =
        Process(std::string("id,m1,sd1,n1,m2,sd2,n2,note\n\nok,1,1,3,1,1,3,x\n") + c.row + "\n", options);
    ASSERT_TRUE(out.result.Error.empty());
    const auto rows = Rows(out.text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1], "Complete");
    EXPECT_EQ(out.result.Count[static_cast<std::size_t>(CalcKind::Rejected)], 1);
    // The message may hold a comma or a quote, so it is quoted; compare it whole.
    const std::size_t rejected = out.text.find("Rejected,");
    ASSERT_NE(rejected, std::string::npos) << out.text;
    // rejected + 9 steps past "Rejected," and the next comma ends the source cell, so start is the
    // first byte of the message cell.
    const std::size_t start = out.text.find(',', rejected + 9) + 1; // after the source
    ASSERT_NE(start, std::string::npos) << out.text;
    std::string message;
    // Builds the CSV form of the expected message: each quote doubled, and the whole wrapped in
    // quotes when it holds a comma or a quote.
    for (const char *m = c.message; *m != '\0'; ++m)
        message += *m == '"' ? std::string("\"\"") : std::string(1, *m);
    if (message.find_first_of(",\"") != std::string::npos) message = '"' + message + '"';
    EXPECT_EQ(out.text.substr(start, message.size()), message);
    // Nine commas then 4: the eight statistic cells after the message are empty and the line cell
    // holds 4.
    EXPECT_EQ(out.text.find(",,,,,,,,,4", start + message.size()), start + message.size())
        << "no statistic for a refused row: " << out.text.substr(start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    testing::Values(
        // The window's own refusals, from the library, word for word.
        RefusalCase{"a,-5,15,20,110,15,20,x", "Line 4, column 2 (m1): Mean of Control Group Must > 0.", Rules::Window},
        RefusalCase{"a,100,15,2,,15,20,x", "Line 4, column 4 (n1): Number of Subjects in Control Group Must > 2.",
                    Rules::Window},
        RefusalCase{"a,100,15,20,,15,20,x", "Line 4, column 5 (m2): Mean of Experimental Group Must > 0.",
                    Rules::Window},
        RefusalCase{"a,100,15,3,110,15,9e18,x",
                    "Line 4, column 7 (n2): Number of Subjects in Experimental Group Must > 2.", Rules::Window},
        RefusalCase{"a,100,NA,20,110,15,20,x",
                    "Line 4, column 3 (sd1) holds \"NA\": Standard Deviation of Control Group Must Be a Number.",
                    Rules::Window},
        RefusalCase{"a,1e7,15,20,110,15,20,x",
                    "Line 4, column 2 (m1): Mean of Control Group Must Be 0 or Between 0.00001 and 999999 in Size.",
                    Rules::Window},
        // Research data: each rule its own words.
        RefusalCase{"a,100,0,20,110,15,20,x", "Line 4, column 3 (sd1): Standard Deviation of Control Group Must > 0."},
        RefusalCase{"a,100,15,20,110,-2,20,x",
                    "Line 4, column 6 (sd2): Standard Deviation of Experimental Group Must > 0."},
        RefusalCase{"a,100,15,1,110,15,20,x",
                    "Line 4, column 4 (n1): Number of Subjects in Control Group Must Be at Least 2."},
        RefusalCase{"a,100,15,20,110,15,-3,x",
                    "Line 4, column 7 (n2): Number of Subjects in Experimental Group Must Be at Least 2."},
        RefusalCase{"a,100,15,2.9,110,15,20,x",
                    "Line 4, column 4 (n1): Number of Subjects in Control Group Must Be a Whole Number."},
        RefusalCase{"a,100,15,20,,15,20,x", "Line 4, column 5 (m2): Mean of Experimental Group Is Missing."},
        RefusalCase{"a,100,NA,20,110,15,20,x",
                    "Line 4, column 3 (sd1): Standard Deviation of Control Group Is Missing."},
        RefusalCase{"a,100,15,4e9,110,15,3e9,x",
                    "Line 4, column 4 (n1): Number of Subjects in Control Group Is Too Large: the Sizes' Sum or "
                    "Product Leaves the 64-bit Range."},
        RefusalCase{"a,100,15,20,110,1e200,20,x", "Line 4, column 6 (sd2): Standard Deviation of Experimental Group Is "
                                                  "Too Large: the Results Leave the Range of a Double."},
        RefusalCase{"a,1e300,1e-300,20,1,1e-300,20,x", "Line 4, column 3 (sd1): Standard Deviation of Control Group "
                                                       "Is Too Small: the Results Leave the Range of a Double."},
        // Input no window could hold: line and column named.
        RefusalCase{"a,100,15,twenty,110,15,20,x",
                    "Line 4, column 4 (n1) holds \"twenty\": Number of Subjects in Control Group Must Be a Number."},
        RefusalCase{"a,100,15,20,+110,15,20,x",
                    "Line 4, column 5 (m2) holds \"+110\": Mean of Experimental Group Must Be a Number."},
        RefusalCase{"a,100,15,20,110,15,1e19,x", "Line 4, column 7 (n2): Number of Subjects in Experimental "
                                                 "Group Must Be Within the Range of a Signed 64-bit Integer."},
        RefusalCase{"a,100,15,20,110,1e999,20,x", "Line 4, column 6 (sd2): Standard Deviation of Experimental "
                                                  "Group Must Be Within the Range of a Double."},
        // The first fault in check order wins, as in the library.
        RefusalCase{"a,x,15,y,110,15,20,x",
                    "Line 4, column 2 (m1) holds \"x\": Mean of Control Group Must Be a Number."},
        RefusalCase{"a,100,15,20,110,15", "Line 4, column 7 (n2): Missing; the row has 6 fields, the header 8."},
        RefusalCase{"a,100,15,20,110,15,20", "Line 4, column 8 (note): Missing; the row has 7 fields, the header 8."},
        RefusalCase{"a,100,15,20,110,15,20,x,y",
                    "Line 4, column 9: Extra field; the row has 9 fields, the header 8."}));

// Each row lists the outcome expected under research rules and under window rules, and both are
// run.
TEST(Table, ResearchRulesChooseTheOutcomeByWhatIsPresent) {
    const struct {
        const char *row;
        CalcKind research;
        CalcKind window;
    } rows[] = {
        {"-5,2,10,-3,2,10", CalcKind::Complete, CalcKind::PooledSDOnly}, // means of any sign
        {"0,2,10,0,2,10", CalcKind::Complete, CalcKind::PooledSDOnly},
        {",2,10,,2,10", CalcKind::PooledSDOnly, CalcKind::PooledSDOnly},
        {"NA,2,10, NA ,2,10", CalcKind::PooledSDOnly, CalcKind::Rejected}, // R's missing value
        {"1,2,10,2,,10", CalcKind::MeanDiffOnly, CalcKind::MeanDiffOnly},
        {"1,2,,2,3,10", CalcKind::MeanDiffOnly, CalcKind::MeanDiffOnly},
        {"1,,10,2,3,10", CalcKind::Rejected, CalcKind::Rejected},
        {"1,2,2,2,3,2", CalcKind::Complete, CalcKind::MeanDiffOnly}, // two subjects a group
        {"1,2,20.0,2,3,2e1", CalcKind::Complete, CalcKind::Complete},
    };
    for (const auto &row : rows) {
        for (const Rules rules : {Rules::Research, Rules::Window}) {
            TableOptions options;
            options.EntryRules = rules;
            // Each row is processed alone, so its line is 2 and the output has just the header and
            // one row.
            const auto out = Rows(Process(std::string("m1,sd1,n1,m2,sd2,n2\n") + row.row + "\n", options).text);
            ASSERT_EQ(out.size(), 2u) << row.row;
            EXPECT_EQ(out[1][1], KindName(rules == Rules::Research ? row.research : row.window))
                << row.row << (rules == Rules::Research ? " (research)" : " (window)");
        }
    }
    // Cohen's d for negative means is the same as for the means shifted.
    const auto negative = Rows(Process("m1,sd1,n1,m2,sd2,n2\n-5,2,10,-3,2,10\n").text);
    const auto positive = Rows(Process("m1,sd1,n1,m2,sd2,n2\n5,2,10,7,2,10\n").text);
    EXPECT_EQ(negative[1][7], "1");
    for (std::size_t k = 4; k < 12; ++k)
        EXPECT_EQ(negative[1][k], positive[1][k]) << negative[0][k];
}

TEST(Table, RefusesAHeaderItCannotUse) {
    // An empty input has no header, so it is refused before any row.
    EXPECT_EQ(Process("").result.Error, "the input is empty: it needs a header row");
    // With m1, sd1, n1 and m2 only, the mean_sd source lacks sd2 and n2, and the error lists
    // exactly what is absent.
    EXPECT_EQ(Process("m1,sd1,n1,m2\n1,2,3,4\n").result.Error,
              "the header has the columns of no complete source (name the columns to use with --map): mean_sd "
              "lacks \"sd2\", \"n2\"");
    // M1 counts as m1 again, so header names are matched without regard to case.
    EXPECT_EQ(Process("m1,sd1,n1,m2,sd2,n2,M1\n").result.Error, "the header names column \"m1\" twice");
    // metafor's names get no guessed direction: both mappings are offered.
    const std::string metafor = Process("study,m1i,sd1i,n1i,m2i,sd2i,n2i\nA,1,1,3,2,1,3\n").result.Error;
    EXPECT_NE(metafor.find("--map m2=m1i,sd2=sd1i,n2=n1i,m1=m2i,sd1=sd2i,n1=n2i"), std::string::npos) << metafor;
    EXPECT_NE(metafor.find("--map m1=m1i,sd1=sd1i,n1=n1i,m2=m2i,sd2=sd2i,n2=n2i"), std::string::npos) << metafor;
    TableOptions mapped;
    // Index 0 names the id column and indices 1 to 6 name m1, sd1, n1, m2, sd2, n2, so this maps
    // the i-suffixed 2-columns to the control group; choosing a direction clears the refusal.
    mapped.Columns = {"study", "m2i", "sd2i", "n2i", "m1i", "sd1i", "n1i"};
    EXPECT_EQ(Process("study,m1i,sd1i,n1i,m2i,sd2i,n2i\nA,1,1,3,2,1,3\n", mapped).result.Error, "");
}

TEST(Table, SuggestsTheDelimiterAHeaderWasWrittenWith) {
    const std::string missing = "the header has the columns of no complete source (name the columns to use with "
                                "--map): mean_sd lacks \"m1\", \"sd1\", \"n1\", \"m2\", \"sd2\", \"n2\"; ";
    // This suffix follows a semicolon or tab hint unless DecimalComma is already set; a comma hint
    // never carries it.
    const std::string decimalComma = " (and --decimal-comma if its numbers are written 12,5)";
    struct Case {
        const char *input;
        char delimiter;
        std::string error;
        bool decimalComma = false;
    };
    for (const Case &c : {
             Case{"m1;sd1;n1;m2;sd2;n2\n", ',',
                  missing + "split at \";\" it has them all: give --delimiter semicolon" + decimalComma},
             Case{"m1;sd1;n1;m2;sd2;n2\n", ',', missing + "split at \";\" it has them all: give --delimiter semicolon",
                  true},
             Case{"M1\tSD1\tN1\tM2\tSD2\tN2\tx;y\n", ';',
                  missing + "split at tabs it has them all: give --delimiter tab" + decimalComma},
             Case{"m1,sd1,n1,m2,sd2,n2\n", '\t', missing + "split at \",\" it has them all: give --delimiter comma"},
             Case{"Mittelwert;SD\n", ',',
                  missing +
                      "it is one field holding \";\": for a file separated by semicolons, give --delimiter "
                      "semicolon" +
                      decimalComma},
         }) {
        TableOptions options;
        options.Delimiter = c.delimiter;
        options.DecimalComma = c.decimalComma;
        EXPECT_EQ(Process(c.input, options).result.Error, c.error) << c.input;
    }
}

// A front end with other controls gives its own words for them: each refusal
// that names an option names the control instead, and says the same; a
// header of metafor's names is told apart by its kind.
TEST(Table, NamesTheFrontEndsControls) {
    TableOptions options;
    // Each of these words replaces the option name in the messages checked below, and nowhere else
    // changes the text.
    options.Words = {.NameColumns = "NAME-COLUMNS",
                     .Map = "MAP",
                     .GiveDelimiter = "GIVE-DELIMITER",
                     .AlsoDecimalComma = "ALSO-DECIMAL-COMMA",
                     .GiveDecimalComma = "GIVE-DECIMAL-COMMA",
                     .UnderDecimalComma = "UNDER-DECIMAL-COMMA"};
    const std::string missing = "the header has the columns of no complete source (NAME-COLUMNS): mean_sd lacks "
                                "\"m1\", \"sd1\", \"n1\", \"m2\", \"sd2\", \"n2\"; ";
    options.Delimiter = ',';
    EXPECT_EQ(Process("m1;sd1;n1;m2;sd2;n2\n", options).result.Error,
              missing + "split at \";\" it has them all: GIVE-DELIMITER semicolon (and ALSO-DECIMAL-COMMA if its "
                        "numbers are written 12,5)");
    options.Delimiter = 0;
    // Maps m1 to column a; Mapped marks the key as given explicitly, which the conflict check at
    // 317 depends on.
    options.Columns[1] = "a";
    options.Mapped[1] = true;
    EXPECT_EQ(Process("a,sd1,n1,m2,sd2,n2\n", options).result.Error, "");
    // m1 is mapped to sd1 while sd1 is still found by its own name, so one column would feed two
    // keys and the run is refused.
    options.Columns[1] = "sd1";
    EXPECT_EQ(Process("m1,sd1,n1,m2,sd2,n2\n", options).result.Error,
              "MAP: column \"sd1\" is given to two keys (\"m1=sd1\", and sd1 by its name)");
    options.Mapped[1] = false;
    options.Columns[1] = "m1";
    options.Format = OutputFormat::JsonLines;
    // The quotes keep 12,5 one field under the comma delimiter, and the row's message ends with
    // the front end's decimal-comma hint.
    EXPECT_NE(Process("m1,sd1,n1,m2,sd2,n2\n\"12,5\",1,3,1,1,3\n", options)
                  .text.find("For a decimal comma, GIVE-DECIMAL-COMMA."),
              std::string::npos);
    options.DecimalComma = true;
    EXPECT_NE(Process("m1;sd1;n1;m2;sd2;n2\n1.5;1;3;1;1;3\n", options).text.find("UNDER-DECIMAL-COMMA, a point"),
              std::string::npos);
    // Run with default words so the error text can be checked against kMetaforNamesSaid, while
    // ErrorKind alone tells the metafor case apart.
    const TableResult metafor = Process("study,m1i,sd1i,n1i,m2i,sd2i,n2i\nA,1,1,3,2,1,3\n").result;
    EXPECT_EQ(metafor.ErrorKind, TableErrorKind::MetaforNames);
    EXPECT_TRUE(metafor.Error.starts_with(kMetaforNamesSaid)) << metafor.Error;
    EXPECT_EQ(Process("a,b\n").result.ErrorKind, TableErrorKind::Other);
    EXPECT_EQ(Process("m1,sd1,n1,m2,sd2,n2\n").result.ErrorKind, TableErrorKind::None);
}

TEST(Table, StopsAtWhatTheReaderCannotRead) {
    const Output unclosed = Process("m1,sd1,n1,m2,sd2,n2\n1,1,3,1,1,3\n\"2,1,3,1,1,3\n1,1,3,1,1,3\n");
    EXPECT_EQ(unclosed.result.Error, "line 3, column 1: the quote that opens this field is never closed (a quote "
                                     "inside a quoted field is written twice: \"\")");
    EXPECT_EQ(unclosed.result.Rows, 1);
    EXPECT_EQ(Rows(unclosed.text).size(), 2u) << "the rows before it are written";
    using namespace std::string_view_literals;
    // A string_view literal is needed so the embedded zero bytes are not taken as the string's
    // end.
    EXPECT_EQ(Process("\xFF\xFE\0\0m\0\0\0"sv).result.Error,
              "the input is UTF-32 text (little-endian, by its byte-order mark); save it as UTF-8 or UTF-16");
}

TEST(Table, ReadsADecimalCommaInTheEntriesOnly) {
    TableOptions options;
    options.DecimalComma = true;
    // Under a decimal comma, entries read 24,1 as 24.1 and -,5 as -0.5, while the id A,1 and the
    // note x,y are passed through untouched.
    const Output comma = Process("id;m1;sd1;n1;m2;sd2;n2;note\n"
                                 "A,1;24,1;6,2;35;21,8;5,9;33;x,y\n"
                                 "B;1e1;2,5E-1;3;-,5;1;3;z.w\n",
                                 options);
    const Output point = Process("id,m1,sd1,n1,m2,sd2,n2,note\n"
                                 "\"A,1\",24.1,6.2,35,21.8,5.9,33,\"x,y\"\n"
                                 "B,1e1,2.5E-1,3,-.5,1,3,z.w\n");
    ASSERT_TRUE(comma.result.Error.empty()) << comma.result.Error;
    // Both inputs must give identical output, so the comma form changes only how entries are read;
    // A,1 is quoted on output because it holds the output's comma.
    EXPECT_EQ(comma.text, point.text);
    EXPECT_NE(comma.text.find("\"A,1\",Complete,"), std::string::npos) << comma.text;
}

TEST(Table, OffersTheDecimalCommaWhereItWouldBeRead) {
    // Each row's m1 is not a number; the message, after the cell, says
    // whether the decimal separator is why.
    const std::string notANumber = ": Mean of Control Group Must Be a Number.";
    struct Case {
        bool decimalComma;
        const char *m1;
        std::string message;
    };
    for (const Case &c : {
             // Only a text that would read as a number with a decimal comma gets the hint: 12,5
             // and -,5e3 do, while 12,5,1 and 1.234,5 have more than one separator and do not.
             Case{false, "12,5", notANumber + " For a decimal comma, give --decimal-comma."},
             Case{false, "-,5e3", notANumber + " For a decimal comma, give --decimal-comma."},
             Case{false, "12,5,1", notANumber},
             Case{false, "1.234,5", notANumber},
             Case{false, "abc", notANumber},
             Case{true, "1.234",
                  notANumber + " With --decimal-comma, a point is not read (it could be a thousands "
                               "separator)."},
             Case{true, "1.234,5",
                  notANumber + " With --decimal-comma, a point is not read (it could be a "
                               "thousands separator)."},
             Case{true, "12;5", notANumber},
         }) {
        TableOptions options;
        options.DecimalComma = c.decimalComma;
        // Tab is the delimiter so commas and semicolons stay inside the m1 cell.
        options.Delimiter = '\t';
        options.Format = OutputFormat::JsonLines;
        const Output out = Process(std::string("m1\tsd1\tn1\tm2\tsd2\tn2\n") + c.m1 + "\t1\t3\t1\t1\t3\n", options);
        // The message sits in a JSON string, so the quotes around the cell are written escaped.
        const std::string cell = "Line 2, column 1 (m1) holds \\\"" + std::string(c.m1) + "\\\"";
        EXPECT_NE(out.text.find("\"message\":\"" + cell + c.message + "\""), std::string::npos) << out.text;
    }
}

TEST(Table, ReadsRsRowNamesAsTheId) {
    // write.csv writes the row names first, under an empty name.
    const Output rowNames = Process("\"\",\"m1\",\"sd1\",\"n1\",\"m2\",\"sd2\",\"n2\"\n\"s1\",100,15,20,110,15,20\n");
    ASSERT_TRUE(rowNames.result.Error.empty()) << rowNames.result.Error;
    EXPECT_EQ(Rows(rowNames.text)[0].size(), 13u) << "no pass-through column";
    EXPECT_EQ(Rows(rowNames.text)[1][0], "s1");
    // With an id column, the row names pass through.
    const Output withId = Process(" ,id,m1,sd1,n1,m2,sd2,n2\n1,s1,100,15,20,110,15,20\n");
    EXPECT_EQ(Rows(withId.text)[0].back(), "");
    EXPECT_EQ(Rows(withId.text)[1][0], "s1");
    EXPECT_EQ(Rows(withId.text)[1].back(), "1");
}

TEST(Table, MapsColumnsAndPassesTheOthersThrough) {
    TableOptions options;
    options.Columns = {"Study", "mc", "sc", "nc", "me", "se", "ne"};
    // year and kind are not mapped, so they pass through after the fixed columns; kind becomes
    // input_kind because the output already has a kind column.
    const Output out = Process("year\tStudy\tmc\tsc\tnc\tme\tse\tne\tkind\n"
                               "1999\tSmith, 1999\t100\t15\t20\t110\t15\t20\tRCT\n",
                               options);
    ASSERT_TRUE(out.result.Error.empty()) << out.result.Error;
    // Mean difference 110 - 100 = 10 over a pooled deviation of 15 gives 0.666...; unbiased_d is
    // written 0.6534, and the line cell is 2.
    EXPECT_EQ(out.text, std::string(kHeader) + ",year,input_kind\n" +
                            "\"Smith, 1999\",Complete,mean_sd,,15,10,0.6666666666666666,0.6666666666666666,"
                            "0.31622776601683794,0.6534,0.32455607296736877,0.681324047186616,2,1999,RCT\n");
}

TEST(Table, WritesJsonLines) {
    TableOptions options;
    options.Format = OutputFormat::JsonLines;
    const Output out = Process("id,m1,sd1,n1,m2,sd2,n2\n"
                               "\"say \"\"x\"\"\\\",,10,20,,12,25\n"
                               "b,1,0,3,1,1,3\n"
                               "\xff\xfe,1,1,3,2,1,3\n",
                               options);
    // Locates the third record by its id, whose two bytes are each replaced by U+FFFD.
    const std::size_t third = out.text.find("{\"id\":\"\uFFFD");
    ASSERT_NE(third, std::string::npos) << out.text;
    // Bytes that are not UTF-8 are replaced, and the row says so.
    EXPECT_TRUE(out.text.substr(third).starts_with(
        "{\"id\":\"\uFFFD\uFFFD\",\"kind\":\"Complete\",\"source\":\"mean_sd\",\"message\":"
        "\"Invalid UTF-8 in the input replaced by U+FFFD.\",\"pooled_sd\":1,"))
        << out.text.substr(third);
    EXPECT_EQ(
        out.text.substr(0, third),
        "{\"id\":\"say \\\"x\\\"\\\\\",\"kind\":\"PooledSDOnly\",\"source\":\"mean_sd\",\"message\":null,\"pooled_sd\":"
        "11.160561792978152,\"mean_diff\":null,\"glass_delta\":null,\"cohen_d\":null,\"r_besd\":null,"
        "\"unbiased_d\":null,\"unbiased_d_sd\":null,\"cles\":null,\"line\":2}\n"
        "{\"id\":\"b\",\"kind\":\"Rejected\",\"source\":\"mean_sd\",\"message\":\"Line 3, column 3 (sd1): Standard "
        "Deviation of Control "
        "Group Must > 0.\",\"pooled_sd\":null,"
        "\"mean_diff\":null,\"glass_delta\":null,\"cohen_d\":null,\"r_besd\":null,\"unbiased_d\":null,"
        "\"unbiased_d_sd\":null,\"cles\":null,\"line\":3}\n");
}

TEST(Table, KeepsJsonNamesUniqueWhenBytesAreReplaced) {
    // Two names that differ only in bytes that are not UTF-8, or in a byte
    // and the replacement character itself, are one name once written.
    TableOptions options;
    options.Format = OutputFormat::JsonLines;
    // All three names are written as the same replacement character, so the first keeps it and the
    // later ones take the input_ prefix and then a _2 suffix.
    const Output out = Process("m1,sd1,n1,m2,sd2,n2,\xff,\xfe,\uFFFD\n1,1,3,2,1,3,a,b,c\n", options);
    EXPECT_TRUE(out.text.ends_with(",\"\uFFFD\":\"a\",\"input_\uFFFD\":\"b\",\"input_\uFFFD_2\":\"c\"}\n")) << out.text;
}

TEST(Table, NamesManyInputColumnsOfOneNameApart) {
    // A spreadsheet's export may end its header with thousands of empty
    // names; each gets a name of its own, and a name already in the input
    // ("input__3" here) is not given again.
    std::string header = "m1,sd1,n1,m2,sd2,n2,input__3";
    std::string row = "1,1,3,2,1,3,x";
    for (int i = 0; i < 5000; ++i) {
        header += ",";
        row += ",";
    }
    const Output out = Process(header + "\n" + row + "\n", TableOptions{});
    const std::vector<std::string> names = Rows(out.text).at(0);
    // Thirteen fixed columns plus input__3 and 5000 empty names.
    ASSERT_EQ(names.size(), 13u + 5001u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 13, names.begin() + 18),
              (std::vector<std::string>{"input__3", "", "input_", "input__2", "input__4"}));
    // Numbering follows position even past the skipped name, so the 5000th empty name is
    // input__5000.
    EXPECT_EQ(names.back(), "input__5000");
    // No two output names may be equal.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(Table, AddsTheExtrasForCompleteRowsOnly) {
    TableOptions options;
    options.WithExtras = true;
    // Normal intervals at 0.9 with the exact bias correction; these choices are echoed in the
    // row's correction, ci_method and confidence cells.
    options.Extras = {stats::CiMethod::Normal, 0.9, stats::Correction::Exact};
    const Output out = Process("m1,sd1,n1,m2,sd2,n2\n100,15,20,110,15,20\n50,10,,55,,\n", options);
    const auto rows = Rows(out.text);
    ASSERT_EQ(rows.size(), 3u);
    // Sixteen extra columns, at indices 13 to 28, follow the thirteen fixed ones.
    EXPECT_EQ(rows[0].size(), 29u);
    EXPECT_EQ(rows[0][13], "unbiased_d_var");
    EXPECT_EQ(rows[0][19], "yi");
    EXPECT_EQ(rows[0][21], "correction");
    EXPECT_EQ(rows[0][22], "unbiased_d_correction");
    EXPECT_EQ(rows[0][28], "ci_method");
    EXPECT_EQ(rows[1][21], "exact"); // the factor behind yi and vi
    EXPECT_EQ(rows[1][22], "table"); // and behind unbiased_d
    EXPECT_EQ(rows[1][27], "0.9");
    EXPECT_EQ(rows[1][28], "normal");
    // The exact correction takes 38 degrees of freedom, from n1 + n2 - 2 = 20 + 20 - 2.
    EXPECT_EQ(rows[1][16], FormatShortest(stats::ExactBiasCorrection(38.0)));
    // yi is d = 2/3 times the exact factor, while unbiased_d at index 9 stays at the table value
    // 0.6534.
    EXPECT_EQ(rows[1][19], FormatShortest(2.0 / 3.0 * stats::ExactBiasCorrection(38.0))); // yi follows --correction
    EXPECT_EQ(rows[1][9], "0.6534");                                                      // unbiased_d keeps the table
    // The second row lacks n1, sd2 and n2, so only the mean difference is given and every extra
    // cell stays empty.
    EXPECT_EQ(rows[2][1], "MeanDiffOnly");
    for (std::size_t k = 13; k < 29; ++k)
        EXPECT_EQ(rows[2][k], "") << rows[0][k];
}

} // namespace
