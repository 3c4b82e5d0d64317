// talvern-cli on the other designs' columns: how a table with them is read
// and written (the numbers themselves are held to R by cli_designs_with_r and
// the library's designs_agreement_with_r).

#include "cli/command.h"
#include "stats/measures.h"
#include "table_text/columns.h"
#include "table_text/design_rows.h"

#include "tests/cli/run_cli.h"
#include "tests/table_text/csv_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace talvern;
using cli::test::Ran;
using cli::test::RunWith;
using table_text::test::Rows;

// Every output row by column name.
std::vector<std::map<std::string, std::string>> Table(const std::string &csv) {
    const auto rows = Rows(csv);
    std::vector<std::map<std::string, std::string>> table;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        auto &row = table.emplace_back();
        for (std::size_t i = 0; i < rows[0].size() && i < rows[r].size(); ++i)
            row[rows[0][i]] = rows[r][i];
    }
    return table;
}

// A header with one design's columns alone is a table (no means and SDs
// needed); --map reads them from other names.
TEST(Designs, AHeaderWithOneDesignsColumnsIsATable) {
    struct Case {
        std::vector<std::string_view> args;
        const char *input;
        const char *design;
        const char *measure;
    };
    for (const Case &c : {
             Case{{}, "events1,n1,events2,n2\n12,40,20,38\n", "two_by_two", "OR2DL"},
             Case{{"--map", "events1=a,events2=c"}, "a,n1,c,n2\n12,40,20,38\n", "two_by_two", "OR2DL"},
             Case{{"--measure", "OR"}, "odds_ratio,or_ci_lower,or_ci_upper\n2,1,4\n", "two_by_two", "OR"},
             Case{{}, "r_pb,n\n0.3,40\n", "point_biserial", "SMD"},
             Case{{"--measure", "SMCC"}, "t_paired,n\n2.5,12\n", "paired", "SMCC"},
             Case{{}, "mean_diff,sd_diff,n\n1.4,2.1,25\n", "paired", "SMCC"},
         }) {
        const Ran ran = RunWith(c.args, c.input);
        ASSERT_EQ(ran.status, 0) << c.input << ran.err;
        const auto rows = Table(ran.out);
        ASSERT_EQ(rows.size(), 1U) << ran.out;
        EXPECT_EQ(rows[0].at("kind"), "Complete") << c.input;
        EXPECT_EQ(rows[0].at("design"), c.design) << c.input;
        EXPECT_EQ(rows[0].at("measure"), c.measure) << c.input;
        EXPECT_FALSE(rows[0].at("yi").empty()) << c.input;
    }
    // A header with neither means and SDs nor a design's whole input is refused.
    EXPECT_EQ(RunWith({}, "events1,n1\n1,2\n").status, cli::kExitUsage);
}

// With the designs' columns, a table of two groups gets them too only when
// asked (--measure); yi and vi are then written once, the designs', after
// the extras; and a row refused for its measure names its line and design.
TEST(Designs, ColumnsComeWithTheDesignsAndYiOnce) {
    const std::string_view groups = "id,m1,sd1,n1,m2,sd2,n2\nA,100,15,20,110,15,20\n";
    const auto header = [](const std::string &out) { return Rows(out).at(0); };
    const auto plain = header(RunWith({"-x"}, groups).out);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "design"), 0);
    const Ran asked = RunWith({"-x", "--measure", "SMD"}, groups);
    const auto columns = header(asked.out);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), "yi"), 1);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), "vi"), 1);
    const auto design = std::find(columns.begin(), columns.end(), "design");
    ASSERT_NE(design, columns.end());
    EXPECT_LT(std::find(columns.begin(), columns.end(), "ci_method"), design);
    EXPECT_TRUE(std::equal(table_text::kDesignColumns.begin(), table_text::kDesignColumns.end(), design));
    // The designs' yi for two groups is the extras' yi (escalc's SMD) without the columns.
    EXPECT_EQ(Table(asked.out).at(0).at("yi"), Table(RunWith({"-x"}, groups).out).at(0).at("yi"));

    const Ran refused = RunWith({"--measure", "RD"}, groups);
    EXPECT_EQ(refused.status, cli::kExitRefused);
    const auto row = Table(refused.out).at(0);
    EXPECT_EQ(row.at("kind"), "Rejected");
    EXPECT_EQ(row.at("design"), "groups");
    EXPECT_EQ(row.at("message"), "Line 2: The groups Design Gives No RD (it gives SMD, SMDH, SMD1).");
    EXPECT_EQ(row.at("yi"), "");
}

// A two-by-two table by its four counts is the table of events and sizes
// (n1 = cpos + cneg, n2 = tpos + tneg), every column the same but the source
// and the message, which says how the sizes were found; a count below 0 or
// a sum past 64 bits is refused at its column.
TEST(Designs, CountsAreTheTableOfTheirSums) {
    struct Counts {
        int tpos, tneg, cpos, cneg;
    };
    const std::vector<Counts> tables = {{4, 119, 11, 128}, {0, 10, 3, 7}, {20, 0, 20, 0}};
    std::string counts = "tpos,tneg,cpos,cneg\n";
    std::string events = "events1,n1,events2,n2\n";
    for (const Counts &c : tables) {
        counts += std::to_string(c.tpos) + ',' + std::to_string(c.tneg) + ',' + std::to_string(c.cpos) + ',' +
                  std::to_string(c.cneg) + '\n';
        events += std::to_string(c.cpos) + ',' + std::to_string(c.cpos + c.cneg) + ',' + std::to_string(c.tpos) + ',' +
                  std::to_string(c.tpos + c.tneg) + '\n';
    }
    for (const std::vector<std::string_view> &args :
         {std::vector<std::string_view>{}, {"--measure", "OR", "-x"}, {"--measure", "RD", "--level", "90"}}) {
        const auto byCounts = Table(RunWith(args, counts).out);
        const auto byEvents = Table(RunWith(args, events).out);
        ASSERT_EQ(byCounts.size(), tables.size());
        for (std::size_t r = 0; r < byCounts.size(); ++r) {
            for (const auto &[column, value] : byEvents[r]) {
                if (column == "source" || column == "message") continue;
                EXPECT_EQ(byCounts[r].at(column), value) << column << " of row " << r;
            }
            EXPECT_EQ(byCounts[r].at("source"), "counts");
            const Counts &c = tables[r];
            const std::string &message = byCounts[r].at("message");
            EXPECT_TRUE(
                message.starts_with("Sizes from the counts: n1 = cpos + cneg = " + std::to_string(c.cpos + c.cneg) +
                                    ", n2 = tpos + tneg = " + std::to_string(c.tpos + c.tneg) + "."))
                << message;
            // The table's own notes (a zero cell) follow.
            EXPECT_TRUE(message.ends_with(byEvents[r].at("message"))) << message;
        }
    }
    const auto refused =
        Table(RunWith({}, "tpos,tneg,cpos,cneg\n1,-2,3,4\n9000000000000000000,9000000000000000000,1,1\n").out);
    EXPECT_EQ(refused.at(0).at("message"),
              "Line 2, column 2 (tneg): Negative Outcomes in Experimental Group Must Be 0 or More.");
    EXPECT_EQ(refused.at(1).at("message"), "Line 3, column 2 (tneg): Negative Outcomes in Experimental Group Is Too "
                                           "Large: the Counts' Sum Leaves the 64-bit Range.");
}

// One thread and two write the same bytes for a table of every design.
TEST(Designs, OneThreadAndTwoWriteTheSame) {
    std::string table = "id,m1,sd1,n1,m2,sd2,n2,n,r,t_paired,r_pb,events1,events2\n";
    for (int i = 0; i < 3000; ++i) {
        const std::string k = std::to_string(i % 17 + 3);
        table += std::to_string(i) + ",";
        switch (i % 4) {
        case 0: table += "10,2," + k + ",11,2.5," + k + ",,,,,,\n"; break;
        case 1: table += "10,2,,11,2.5,," + k + ",0.5,,,,\n"; break;
        case 2: table += ",,," + k + ",,," + k + ",,,,0.2,,\n"; break;
        default: table += ",," + k + ",,," + k + ",,,,,1,2\n"; break;
        }
    }
    const Ran one = RunWith({"--threads", "1", "-x"}, table);
    const Ran two = RunWith({"--threads", "2", "-x"}, table);
    EXPECT_EQ(one.out, two.out);
    EXPECT_EQ(Table(one.out).size(), 3000U);
}

TEST(Designs, HelpListsEveryColumnAndMeasure) {
    const Ran help = RunWith({"--help"});
    // The designs' input columns, each by its name (those of the groups'
    // sources are shown for group 1, "the same with 2" for group 2).
    for (std::size_t key = table_text::KeyIndex("n"); key < table_text::kKeyCount; ++key) {
        const std::string_view name = table_text::kInputColumns[key].Key;
        EXPECT_NE(help.out.find(std::string(name) + (name.size() == 1 ? " " : "")), std::string::npos) << name;
    }
    for (const std::string_view column : table_text::kDesignColumns) {
        const std::string base(column.substr(0, column.find("_ci_")));
        EXPECT_NE(help.out.find(base), std::string::npos) << column;
    }
    for (const stats::MeasureInfo &info : stats::MeasureTable()) {
        EXPECT_NE(help.out.find("\n    " + std::string(info.Name) + " "), std::string::npos) << info.Name;
        EXPECT_NE(help.out.find(info.Reference), std::string::npos) << info.Reference;
    }
}

// --report apa: one comparison's line, or a table's column of each row's
// line, both from number_text::ApaLine and the same d and interval.
TEST(Designs, ReportApaWritesTheLineOfEachComparison) {
    const std::vector<std::string_view> one{"--m1", "100", "--sd1", "15", "--n1", "20",
                                            "--m2", "110", "--sd2", "15", "--n2", "20"};
    std::vector<std::string_view> args = one;
    args.insert(args.end(), {"--report", "apa"});
    const Ran single = RunWith(args);
    EXPECT_EQ(single.out, "d = 0.67, 95% CI [0.02, 1.30]\n");
    args.insert(args.end(), {"--ci", "none"});
    EXPECT_EQ(RunWith(args).out, "d = 0.67\n");
    args = one;
    args.insert(args.end(), {"--report", "apa", "-f", "csv"});
    EXPECT_EQ(RunWith(args).err, "talvern-cli: --report apa writes one comparison as one line; it takes no --format\n");
    const Ran partial = RunWith({"--sd1", "15", "--n1", "20", "--sd2", "15", "--n2", "20", "--report", "apa"});
    EXPECT_EQ(partial.status, cli::kExitRefused);
    EXPECT_EQ(partial.out, "");

    const Ran table = RunWith({"--report", "apa"}, "id,m1,sd1,n1,m2,sd2,n2,events1,events2,t_paired,n\n"
                                                   "A,100,15,20,110,15,20,,,,\n"
                                                   "B,,,40,,,38,12,20,,\n"
                                                   "C,,,,,,,,,2.5,12\n"
                                                   "D,,,,,,,,,2.5,\n");
    const auto rows = Table(table.out);
    ASSERT_EQ(rows.size(), 4U) << table.out;
    EXPECT_EQ(Rows(table.out).at(0).back(), table_text::kReportColumn);
    EXPECT_EQ(rows[0].at("report") + "\n", single.out);
    EXPECT_TRUE(rows[1].at("report").starts_with("OR = 2.")) << rows[1].at("report");
    EXPECT_TRUE(rows[2].at("report").starts_with("d_z = 0.72, 95% CI [")) << rows[2].at("report");
    EXPECT_EQ(rows[3].at("report"), "");
}

} // namespace
