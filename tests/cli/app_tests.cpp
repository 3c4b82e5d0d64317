#include "cli/app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace talvern::cli;

struct Ran {
    int status;
    std::string out;
    std::string err;
};

std::string Slurp(std::FILE *file) {
    std::rewind(file);
    std::string text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    return text;
}

Ran RunWith(std::vector<std::string_view> args, std::string_view input = {}) {
    std::FILE *in = std::tmpfile();
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    if (!input.empty()) std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    const int status = Run(args, in, out, err);
    Ran ran{status, Slurp(out), Slurp(err)};
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return ran;
}

TEST(SingleComparison, PrintsTheWorkedExampleInTheWindowsForms) {
    const Ran ran = RunWith({"--m1", "100", "--sd1", "15", "--n1", "20", "--m2", "110", "--sd2", "15", "--n2", "20"});
    EXPECT_EQ(ran.status, kExitOk);
    EXPECT_EQ(ran.out, "Pooled SD                 15.00\n"
                       "Mean difference           +10.00\n"
                       "Glass's \u2206                 +0.667\n"
                       "Cohen's d                 +0.667\n"
                       "r (BESD)                  +0.316\n"
                       "Unbiased d                +0.653\n"
                       "SD of unbiased d          +0.325\n"
                       "CLES                      0.681\n");
}

TEST(SingleComparison, PrintsOnlyWhatTheOutcomeFills) {
    // Left-out entries are empty, as in the window.
    const Ran pooled = RunWith({"--sd1", "10", "--n1", "20", "--sd2", "12", "--n2", "25"});
    EXPECT_EQ(pooled.status, kExitOk);
    EXPECT_EQ(pooled.out, "Pooled SD                 11.16\n");
    const Ran meanDiff = RunWith({"--m1=50", "--sd1=10", "--m2=45"});
    EXPECT_EQ(meanDiff.out, "Mean difference           -5.00\n"
                            "Glass's \u2206                 -0.500\n");
}

TEST(SingleComparison, RefusalsPrintTheirMessageAndFail) {
    const Ran window = RunWith(
        {"--window-rules", "--m1", "100", "--sd1", "15", "--n1", "20", "--m2", "-5", "--sd2", "15", "--n2", "20"});
    EXPECT_EQ(window.status, kExitRefused);
    EXPECT_EQ(window.out, "Mean of Experimental Group Must > 0.\n");
    const Ran research = RunWith({"--m1", "100", "--sd1", "15", "--n1", "20", "--m2", "-5", "--sd2", "15"});
    EXPECT_EQ(research.status, kExitOk);
    EXPECT_EQ(research.out, "Mean difference           -105.00\nGlass's \u2206                 -7.000\n");
    const Ran text = RunWith({"--m1", "100", "--sd1", "1/2"});
    EXPECT_EQ(text.status, kExitRefused);
    EXPECT_EQ(text.out, "--sd1: Standard Deviation of Control Group Must Be a Number.\n");
    const Ran csv = RunWith({"--m1", "-5", "--format", "csv"});
    EXPECT_EQ(csv.status, kExitRefused);
    EXPECT_EQ(csv.out.substr(csv.out.find('\n') + 1),
              ",Rejected,,Standard Deviation of Control Group Is Missing.,,,,,,,,,\n");
}

TEST(SingleComparison, ShowsTheExtrasOnRequest) {
    const Ran ran = RunWith({"--m1", "100", "--sd1", "15", "--n1", "20", "--m2", "110", "--sd2", "15", "--n2", "20",
                             "-x", "--level", "90"});
    EXPECT_EQ(ran.status, kExitOk);
    EXPECT_NE(ran.out.find("\nCohen's d 90% CI          [+"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\nBias correction (table)   0.9801\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\nBias correction (exact)   0.980110\n"), std::string::npos) << ran.out;
}

TEST(Table, ExitStatusAndSummarySayWhatWasNotComplete) {
    const std::string table = "m1,sd1,n1,m2,sd2,n2\n100,15,20,110,15,20\n";
    const Ran complete = RunWith({}, table + "-1,1,3,1,1,3\n");
    EXPECT_EQ(complete.status, kExitOk);
    EXPECT_EQ(complete.err, "");
    const Ran partial = RunWith({}, table + ",10,20,,12,25\n1,2,3,4,,\n");
    EXPECT_EQ(partial.status, kExitOk);
    EXPECT_EQ(partial.err, "talvern-cli: 2 of 3 rows not Complete: 1 PooledSDOnly (line 3), 1 MeanDiffOnly (line 4)\n");
    const Ran strict = RunWith({"--strict"}, table + ",10,20,,12,25\n");
    EXPECT_EQ(strict.status, kExitRefused);
    std::string many = table;
    for (int i = 0; i < 7; ++i)
        many += "1,1,3,1,-1,3\n";
    const Ran refused = RunWith({"-"}, many);
    EXPECT_EQ(refused.status, kExitRefused);
    EXPECT_EQ(refused.err, "talvern-cli: 7 of 8 rows not Complete: 7 Rejected (lines 3, 4, 5, 6, 7, ...)\n");
    const Ran unusable = RunWith({}, "a,b\n1,2\n");
    EXPECT_EQ(unusable.status, kExitUsage);
    EXPECT_EQ(unusable.out, "");
    const Ran missing = RunWith({"/nonexistent/table.csv"});
    EXPECT_EQ(missing.status, kExitUsage);
    EXPECT_EQ(missing.err, "talvern-cli: cannot read /nonexistent/table.csv\n");
}

struct BadArguments {
    std::vector<std::string_view> args;
    const char *error;
};

void PrintTo(const BadArguments &c, std::ostream *os) {
    for (const auto arg : c.args)
        *os << arg << ' ';
}

class Arguments : public testing::TestWithParam<BadArguments> {};

TEST_P(Arguments, AreRefusedWithAReason) {
    const BadArguments &c = GetParam();
    const Ran ran = RunWith(c.args);
    EXPECT_EQ(ran.status, kExitUsage);
    EXPECT_EQ(ran.err, std::string("talvern-cli: ") + c.error + "\n");
    EXPECT_EQ(ran.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    testing::Values(
        BadArguments{{"--m3", "1"}, "unknown option --m3 (see --help)"},
        BadArguments{{"--m1"}, "option --m1 needs a value"},
        BadArguments{{"--format", "xml"}, "option --format: \"xml\" is not text, csv or jsonl"},
        BadArguments{{"--ci", "bootstrap"}, "option --ci: \"bootstrap\" is not noncentral-t, normal or none"},
        BadArguments{{"--level", "100"},
                     "option --level: \"100\" is not a level between 0 and 1 (0.95) or a percentage (95)"},
        BadArguments{{"--level=0"}, "option --level: \"0\" is not a level between 0 and 1 (0.95) or a percentage (95)"},
        BadArguments{{"--map", "mean1=x"},
                     "option --map: \"mean1=x\" is not KEY=NAME with KEY one of id, m1, sd1, n1, m2, sd2, n2, se1, "
                     "ci1_lower, ci1_upper, median1, q1_1, q3_1, min1, max1, "
                     "se2, ci2_lower, ci2_upper, median2, q1_2, q3_2, min2, max2, ci_level, t, F, p, direction, d"},
        BadArguments{{"--map", "m1="},
                     "option --map: \"m1=\" is not KEY=NAME with KEY one of id, m1, sd1, n1, m2, sd2, n2, se1, "
                     "ci1_lower, ci1_upper, median1, q1_1, q3_1, min1, max1, "
                     "se2, ci2_lower, ci2_upper, median2, q1_2, q3_2, min2, max2, ci_level, t, F, p, direction, d"},
        BadArguments{{"--m1", "1", "table.csv"},
                     "give either the entries of one comparison (--m1 ... --n2) or a table, not both"},
        BadArguments{{"--m1", "1", "--map", "m1=a"},
                     "--map, --delimiter and --mean-ci-level apply to a table, not to one comparison"},
        BadArguments{{"-f", "text", "t.csv"},
                     "--format text is for one comparison; a table is written as csv or jsonl"},
        BadArguments{{"a.csv", "b.csv"}, "only one input file can be given (\"a.csv\", \"b.csv\")"}));

TEST(Help, DocumentsEveryOptionAndColumn) {
    const Ran ran = RunWith({"--help"});
    EXPECT_EQ(ran.status, kExitOk);
    for (const char *word : {"--m1",
                             "--sd1",
                             "--n1",
                             "--m2",
                             "--sd2",
                             "--n2",
                             "--map",
                             "--delimiter",
                             "--format",
                             "--output",
                             "--extras",
                             "--ci",
                             "--level",
                             "--correction",
                             "--version",
                             "pooled_sd",
                             "mean_diff",
                             "glass_delta",
                             "cohen_d",
                             "r_besd",
                             "unbiased_d_sd",
                             "cles",
                             "line",
                             "unbiased_d_var",
                             "unbiased_d_se",
                             "bias_correction_table",
                             "bias_correction_exact",
                             "cohen_u3",
                             "overlap",
                             "yi, vi",
                             "cohen_d_ci_lower",
                             "unbiased_d_ci_upper",
                             "ci_level",
                             "ci_method",
                             "PooledSDOnly",
                             "MeanDiffOnly",
                             "Rejected",
                             "Complete",
                             "EXIT STATUS"}) {
        EXPECT_NE(ran.out.find(word), std::string::npos) << word;
    }
}

} // namespace
