#include "cli/command.h"
#include "cli/files.h"
#include "table_text/single_comparison.h"

#include "tests/cli/run_cli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace talvern::cli;
using namespace talvern::table_text;
using talvern::cli::test::Ran;
using talvern::cli::test::RunWith;
using talvern::cli::test::Slurp;

TEST(SingleComparison, PrintsTheWorkedExampleInTheWindowsForms) {
    const Ran ran = RunWith({"--m1", "100", "--sd1", "15", "--n1", "20", "--m2", "110", "--sd2", "15", "--n2", "20"});
    EXPECT_EQ(ran.status, kExitOk);
    EXPECT_EQ(ran.out, "Pooled SD                 15.00\n"
                       "Mean difference           +10.00\n"
                       "Glass's \u2206                 +0.667\n"
                       "Cohen's d                 +0.667\n"
                       "r (BESD)                  0.316\n"
                       "Unbiased d                +0.653\n"
                       "SD of unbiased d          0.325\n"
                       "CLES                      0.681\n"
                       "Direction                 experimental minus control: positive, the experimental mean is "
                       "the higher\n");
}

TEST(SingleComparison, PrintsOnlyWhatTheOutcomeFills) {
    // Left-out entries are empty, as in the window.
    const Ran pooled = RunWith({"--sd1", "10", "--n1", "20", "--sd2", "12", "--n2", "25"});
    EXPECT_EQ(pooled.status, kExitOk);
    EXPECT_EQ(pooled.out, "Pooled SD                 11.16\n");
    const Ran meanDiff = RunWith({"--m1=50", "--sd1=10", "--m2=45"});
    EXPECT_EQ(meanDiff.out, "Mean difference           -5.00\n"
                            "Glass's \u2206                 -0.500\n"
                            "Direction                 experimental minus control: negative, the control mean is the "
                            "higher\n");
}

TEST(SingleComparison, RefusalsPrintTheirMessageAndFail) {
    const Ran window = RunWith(
        {"--window-rules", "--m1", "100", "--sd1", "15", "--n1", "20", "--m2", "-5", "--sd2", "15", "--n2", "20"});
    EXPECT_EQ(window.status, kExitRefused);
    EXPECT_EQ(window.out, "");
    EXPECT_EQ(window.err, "talvern-cli: Mean of Experimental Group Must > 0.\n");
    const Ran research = RunWith({"--m1", "100", "--sd1", "15", "--n1", "20", "--m2", "-5", "--sd2", "15"});
    EXPECT_EQ(research.status, kExitOk);
    EXPECT_TRUE(research.out.starts_with("Mean difference           -105.00\nGlass's \u2206                 -7.000\n"))
        << research.out;
    const Ran text = RunWith({"--m1", "100", "--sd1", "1/2"});
    EXPECT_EQ(text.status, kExitRefused);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "talvern-cli: --sd1 \"1/2\": Standard Deviation of Control Group Must Be a Number.\n");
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
}

// Cells a spreadsheet would run are written as text, on any number of
// threads alike, and numbers are left as they are; without the option the
// bytes are the input's.
TEST(Table, SpreadsheetSafeWritesFormulasAsText) {
    std::string table = "id,m1,sd1,n1,m2,sd2,n2,=note,change\n";
    for (int i = 0; i < 3000; ++i)
        table += (i % 2 == 0 ? "=1+1" : "@SUM(1;1)") + std::string(",100,15,20,110,15,20,+cmd|' /C calc'!A0,-2.5\n");
    const Ran plain = RunWith({}, table);
    const Ran safe = RunWith({"--spreadsheet-safe", "--threads", "1"}, table);
    EXPECT_EQ(RunWith({"--spreadsheet-safe", "--threads", "2"}, table).out, safe.out);
    EXPECT_NE(plain.out.find("\n=1+1,Complete,"), std::string::npos);
    EXPECT_NE(safe.out.find("\n'=1+1,Complete,"), std::string::npos);
    EXPECT_NE(safe.out.find("\n'@SUM(1;1),Complete,"), std::string::npos);
    EXPECT_NE(safe.out.find(",'+cmd|' /C calc'!A0,-2.5\n"), std::string::npos);
    EXPECT_NE(safe.out.find(",line,'=note,change\n"), std::string::npos);
    std::string unquoted = safe.out;
    std::erase(unquoted, '\'');
    std::string plainUnquoted = plain.out;
    std::erase(plainUnquoted, '\'');
    EXPECT_EQ(unquoted, plainUnquoted);
}

TEST(Table, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    const std::string directory = testing::TempDir();
    const std::string locked = directory + "talvern_cli_locked.csv";
    std::FILE *file = std::fopen(locked.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    struct Case {
        std::vector<std::string_view> args;
        std::string error;
    };
    std::vector<Case> cases = {
        {{"/nonexistent/table.csv"}, "cannot read /nonexistent/table.csv: No such file or directory"},
        {{directory}, "cannot read " + directory + ": Is a directory"}, // fopen alone would take it
        {{"-o", "/nonexistent/out.csv", "-"}, "cannot write /nonexistent/out.csv: No such file or directory"},
    };
    if (std::FILE *readable = std::fopen(locked.c_str(), "rb")) {
        std::fclose(readable); // as root, permissions do not stop reading
    } else {
        cases.push_back({{locked}, "cannot read " + locked + ": Permission denied"});
    }
    for (const Case &c : cases) {
        const Ran ran = RunWith(c.args, "m1,sd1,n1,m2,sd2,n2\n");
        EXPECT_EQ(ran.status, kExitUsage) << c.error;
        EXPECT_EQ(ran.err, "talvern-cli: " + c.error + "\n");
        EXPECT_EQ(ran.out, "");
    }
    // Windows deletes no read-only file.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::remove(locked);
}

// Every fixture three.* holds the same three studies, with a blank and a
// whitespace-only line between them, as one kind of program writes them.
struct FileCase {
    const char *file;
    std::vector<std::string_view> args;
    int status;
    int rows;             // the first rows of three.expected.csv that are the output; kNoOutput, or kUnchecked
    const char *contains; // in the output, when unchecked
    const char *error;    // the standard error, when the status is 2
};
constexpr int kNoOutput = -1;
constexpr int kUnchecked = -2;

void PrintTo(const FileCase &c, std::ostream *os) {
    *os << c.file;
    for (const auto arg : c.args)
        *os << ' ' << arg;
}

std::string Fixture(const std::string &name) {
    std::FILE *file = std::fopen((std::string(TALVERN_CLI_TEST_DATA "/") + name).c_str(), "rb");
    if (file == nullptr) return "(no fixture " + name + ")";
    std::string text = Slurp(file);
    std::fclose(file);
    return text;
}

class Files : public testing::TestWithParam<FileCase> {};

TEST_P(Files, AreReadAsSpreadsheetsAndRWriteThem) {
    const FileCase &c = GetParam();
    const std::string path = std::string(TALVERN_CLI_TEST_DATA "/") + c.file;
    std::vector<std::string_view> args = c.args;
    args.emplace_back(path);
    const Ran ran = RunWith(args);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    if (c.rows == kNoOutput) {
        EXPECT_EQ(ran.out, "");
    } else if (c.rows != kUnchecked) {
        const std::string expected = Fixture("three.expected.csv");
        std::size_t end = 0;
        for (int line = 0; line <= c.rows; ++line)
            end = expected.find('\n', end) + 1;
        EXPECT_EQ(ran.out, expected.substr(0, end));
    }
    if (c.contains != nullptr) {
        EXPECT_NE(ran.out.find(c.contains), std::string::npos) << ran.out;
    }
    if (c.error != nullptr) {
        EXPECT_EQ(ran.err, std::string("talvern-cli: ") + c.error + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Files,
    testing::Values(
        FileCase{"three.lf.csv", {}, kExitOk, 3, nullptr, nullptr},
        FileCase{"three.crlf.csv", {}, kExitOk, 3, nullptr, nullptr},
        FileCase{"three.crlf.csv", {"--threads", "3", "--quiet"}, kExitOk, 3, nullptr, nullptr},
        FileCase{"three.cr.csv", {}, kExitOk, 3, nullptr, nullptr},      // "CSV (Macintosh)"
        FileCase{"three.utf16le.txt", {}, kExitOk, 3, nullptr, nullptr}, // "Unicode text": UTF-16LE, tabs, CRLF
        FileCase{"three.utf16be.txt", {}, kExitOk, 3, nullptr, nullptr},
        FileCase{"three.rownames.csv", {}, kExitOk, 3, nullptr, nullptr}, // R's write.csv, row names as ids
        FileCase{"three.semicolon.csv", {"--decimal-comma"}, kExitOk, 3, nullptr, nullptr},
        FileCase{"three.semicolon.csv", {"--delimiter", "semicolon", "--decimal-comma"}, kExitOk, 3, nullptr, nullptr},
        FileCase{"three.semicolon.csv",
                 {},
                 kExitRefused,
                 kUnchecked,
                 "Line 4, column 2 (m1) holds \"\"24,1\"\": Mean of Control Group Must Be a Number. For a decimal "
                 "comma, give --decimal-comma.",
                 nullptr},
        FileCase{"three.semicolon.csv",
                 {"-d", "comma"},
                 kExitUsage,
                 kNoOutput,
                 nullptr,
                 "the header has the columns of no complete source (name the columns to use with --map): "
                 "mean_sd lacks \"m1\", \"sd1\", \"n1\", \"m2\", \"sd2\", \"n2\"; split at \";\" it has them all: give "
                 "--delimiter semicolon (and "
                 "--decimal-comma if its numbers are written 12,5)"},
        FileCase{"unclosed_quote.csv",
                 {},
                 kExitUsage,
                 1,
                 nullptr,
                 "line 3, column 1: the quote that opens this field is never closed (a quote inside a quoted "
                 "field is written twice: \"\")"},
        FileCase{"three.utf32le.txt",
                 {},
                 kExitUsage,
                 kNoOutput,
                 nullptr,
                 "the input is UTF-32 text (little-endian, by its byte-order mark); save it as UTF-8 or UTF-16"},
        FileCase{"three.utf16le-nobom.txt",
                 {},
                 kExitUsage,
                 kNoOutput,
                 nullptr,
                 "the input looks like UTF-16 text without a byte-order mark (little-endian: every other byte is "
                 "0); save it as UTF-8, or as UTF-16 with its byte-order mark"}));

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
        BadArguments{
            {"--level", "100"},
            "option --level: \"100\" is not a level between 0 and 1 (0.95) or a percentage from 50 to 100 (95)"},
        BadArguments{{"--level=0"},
                     "option --level: \"0\" is not a level between 0 and 1 (0.95) or a percentage from 50 to 100 (95)"},
        BadArguments{
            {"--map", "mean1=x"},
            "option --map: \"mean1=x\" is not KEY=NAME with KEY one of id, m1, sd1, n1, m2, sd2, n2, se1, "
            "ci1_lower, ci1_upper, median1, q1_1, q3_1, min1, max1, "
            "se2, ci2_lower, ci2_upper, median2, q1_2, q3_2, min2, max2, ci_level, t, F, p, direction, d, n, r, "
            "mean_diff, sd_diff, t_paired, r_pb, events1, events2, odds_ratio, or_ci_lower, or_ci_upper, tpos, tneg, "
            "cpos, cneg, m1_pre, "
            "sd1_pre, m1_post, sd1_post, m2_pre, sd2_pre, m2_post, sd2_post"},
        BadArguments{
            {"--map", "m1="},
            "option --map: \"m1=\" is not KEY=NAME with KEY one of id, m1, sd1, n1, m2, sd2, n2, se1, "
            "ci1_lower, ci1_upper, median1, q1_1, q3_1, min1, max1, "
            "se2, ci2_lower, ci2_upper, median2, q1_2, q3_2, min2, max2, ci_level, t, F, p, direction, d, n, r, "
            "mean_diff, sd_diff, t_paired, r_pb, events1, events2, odds_ratio, or_ci_lower, or_ci_upper, tpos, tneg, "
            "cpos, cneg, m1_pre, "
            "sd1_pre, m1_post, sd1_post, m2_pre, sd2_pre, m2_post, sd2_post"},
        BadArguments{{"--m1", "1", "table.csv"},
                     "give either the entries of one comparison (--m1 ... --n2) or a table, not both"},
        BadArguments{{"--m1", "1", "--map", "m1=a"},
                     "--map, --delimiter, --decimal-comma, --mean-ci-level and --measure apply to a table, not to one "
                     "comparison"},
        BadArguments{{"--decimal-comma", "--m1", "1"},
                     "--map, --delimiter, --decimal-comma, --mean-ci-level and --measure apply to a table, not to one "
                     "comparison"},
        BadArguments{{"--delimiter", "|"}, "option --delimiter: \"|\" is not auto, comma, tab or semicolon"},
        BadArguments{{"--threads", "0"}, "option --threads: \"0\" is not a number of threads from 1 to 1024"},
        BadArguments{{"--threads=2x"}, "option --threads: \"2x\" is not a number of threads from 1 to 1024"},
        BadArguments{{"--threads", "1025"}, "option --threads: \"1025\" is not a number of threads from 1 to 1024"},
        BadArguments{{"-f", "text", "t.csv"},
                     "--format text is for one comparison; a table is written as csv or jsonl"},
        BadArguments{{"a.csv", "b.csv"}, "only one input file can be given (\"a.csv\", \"b.csv\")"},
        BadArguments{{"--measure", "smd"},
                     "option --measure: \"smd\" is not one of SMD, SMDH, SMD1, SMCC, SMCR, OR, RR, RD, OR2DL, OR2DN"},
        BadArguments{{"--measure", "SMD", "--window-rules"},
                     "--measure is for the research rules: --window-rules reads m1 ... n2 alone"},
        BadArguments{{"--report", "latex"}, "option --report: \"latex\" is not apa"},
        BadArguments{{"--plan", "sizes"}, "option --plan: \"sizes\" is not n, power or d"},
        BadArguments{{"--d", "0.5", "t.csv"}, "--d, --power, --ratio, --alpha, --sides and --paired need --plan"},
        BadArguments{{"--plan", "n", "--d", "0.5"}, "--plan n needs --d and --power"},
        BadArguments{{"--plan", "power", "--d", "0.5", "--n1", "10"}, "--plan power needs --d, --n1 and --n2"},
        BadArguments{{"--plan", "d", "--paired", "--power", "0.8"}, "--plan d needs --power and --n1"},
        BadArguments{{"--plan", "power", "--d", "0.5", "--n1", "10", "--n2", "10", "--m1", "3"},
                     "--plan takes the sizes --n1 and --n2, not the other entries"},
        BadArguments{{"--plan", "n", "--d", "0.5", "--power", "0.8", "t.csv"},
                     "--plan answers one question: it takes no table, --extras or --report"},
        BadArguments{{"--plan", "power", "--d", "0.5", "--n1", "10.5", "--n2", "10"},
                     "--n1 and --n2 must be whole numbers"},
        BadArguments{{"--plan", "n", "--d", "x", "--power", "0.8"}, "option --d: \"x\" is not a number"},
        BadArguments{{"--plan", "n", "--d", "0.5", "--power", "1"},
                     "option --power: \"1\" is not a power between 0 and 1 (0.8) or a percentage from 50 to 100 (80)"},
        BadArguments{{"--plan", "n", "--d", "0.5", "--power", "0.8", "--sides", "3"},
                     "option --sides: \"3\" is not 1 or 2"},
        // pooling
        BadArguments{{"--pool", "reml", "t.csv"},
                     "option --pool: \"reml\" is not FE, EE, DL, REML, PM, ML, HE, SJ or EB"},
        BadArguments{{"--pool", "REML", "--pool-test", "t", "t.csv"},
                     "option --pool-test: \"t\" is not z, knha or adhoc"},
        BadArguments{{"--subgroup", "region", "t.csv"},
                     "--pool-test, --subgroup, --leave-one-out, --trimfill and --egger need --pool"},
        BadArguments{{"--pool", "REML", "--m1", "1"},
                     "--pool, --pool-test, --subgroup, --leave-one-out, --trimfill and --egger apply to a table, not "
                     "to one comparison"},
        BadArguments{{"--pool", "FE", "--extras", "t.csv"}, "--pool writes pooled records, which have no --extras"}));

// A planning question is answered in each format with the same columns and
// numbers; a question with no answer is refused on standard error.
TEST(Plan, AnswersInEveryFormatOrSaysWhyNot) {
    const std::vector<std::string_view> question{"--plan", "n", "--d", "0.5", "--power", "90"};
    const auto with = [&](std::vector<std::string_view> more) {
        more.insert(more.begin(), question.begin(), question.end());
        return RunWith(more);
    };
    const Ran text = with({});
    const Ran csv = with({"-f", "csv"});
    const Ran jsonl = with({"-f", "jsonl"});
    for (const Ran *ran : {&text, &csv, &jsonl})
        EXPECT_EQ(ran->status, kExitOk) << ran->err;
    const std::string header = "design,sides,alpha,d,n1,n2,power,df,critical_t,ncp\n";
    ASSERT_TRUE(csv.out.starts_with(header + "two_groups,2,0.05,0.5,86,86,0.9032")) << csv.out;
    // The same values under the same names in the three forms.
    const std::string values = csv.out.substr(header.size(), csv.out.size() - header.size() - 1);
    std::string fromText;
    std::string fromJson = jsonl.out.substr(1, jsonl.out.size() - 3);
    for (std::size_t start = 0; start < text.out.size();) {
        const std::size_t end = text.out.find('\n', start);
        fromText += (start == 0 ? "" : ",") +
                    text.out.substr(text.out.find(": ", start) + 2, end - text.out.find(": ", start) - 2);
        start = end + 1;
    }
    EXPECT_EQ(fromText, values);
    EXPECT_NE(fromJson.find("\"design\":\"two_groups\",\"sides\":2,\"alpha\":0.05,\"d\":0.5,\"n1\":86,\"n2\":86,"),
              std::string::npos)
        << jsonl.out;
    // Paired data have no second group.
    const Ran paired = RunWith({"--plan", "d", "--paired", "--n1", "40", "--power", "0.8", "-f", "jsonl"});
    EXPECT_NE(paired.out.find("\"design\":\"paired\""), std::string::npos) << paired.out;
    EXPECT_NE(paired.out.find("\"n1\":40,\"n2\":null,"), std::string::npos) << paired.out;

    const Ran refused = RunWith({"--plan", "n", "--d", "0", "--power", "0.8"});
    EXPECT_EQ(refused.status, kExitRefused);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "talvern-cli: d Must Not Be 0: at d = 0 No Size Gives More Power Than Alpha.\n");
}

// Names are UTF-8 on every system (on Windows, main hands on the UTF-16
// arguments as UTF-8): a table is read, and its output written, in a folder
// of CJK, Greek and accented letters; a name that is not there is named in
// the message as given.
TEST(Table, ReadsAndWritesFilesNamedInAnyScript) {
    const std::u8string folderName = u8"\u6d4b\u8bd5 \u0394 \u00e9";
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / folderName;
    std::filesystem::create_directories(folder);
    const auto utf8 = [](const std::filesystem::path &path) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    };
    const std::string input = utf8(folder / u8"studies \u00fc.csv");
    const std::string output = utf8(folder / u8"out \u03a9.csv");
    {
        std::FILE *file = OpenFile(input, "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("id,m1,sd1,n1,m2,sd2,n2\nM\u00fcller 2004,100,15,20,110,15,20\n", file);
        std::fclose(file);
    }
    const Ran toStdout = RunWith({input});
    EXPECT_EQ(toStdout.status, kExitOk) << toStdout.err;
    EXPECT_NE(toStdout.out.find("\nM\u00fcller 2004,Complete,"), std::string::npos) << toStdout.out;

    const Ran toFile = RunWith({input, "-o", output});
    EXPECT_EQ(toFile.status, kExitOk) << toFile.err;
    std::FILE *written = OpenFile(output, "rb");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(Slurp(written), toStdout.out);
    std::fclose(written);

    const std::string missing = utf8(folder / u8"\u00e0 \u00fc.csv");
    const Ran refused = RunWith({missing});
    EXPECT_EQ(refused.status, kExitUsage);
    EXPECT_EQ(refused.err, "talvern-cli: cannot read " + missing + ": No such file or directory\n");
    std::filesystem::remove_all(folder);
}

// --bom puts UTF-8's byte-order mark before what would be written without
// it, and nothing else; JSON Lines take none.
TEST(Output, TheByteOrderMarkComesFirstAndOnlyOnRequest) {
    const std::string table = "id,m1,sd1,n1,m2,sd2,n2\nM\u00fcller,100,15,20,110,15,20\n";
    const std::vector<std::vector<std::string_view>> runs = {
        {"-"},
        {"-f", "csv", "-"},
        {"--m1", "100", "--sd1", "15", "--n1", "20", "--m2", "110", "--sd2", "15", "--n2", "20"}};
    for (const std::vector<std::string_view> &args : runs) {
        const Ran plain = RunWith(args, table);
        std::vector<std::string_view> withBom = args;
        withBom.insert(withBom.begin(), "--bom");
        const Ran marked = RunWith(withBom, table);
        ASSERT_FALSE(plain.out.empty());
        EXPECT_NE(plain.out.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_EQ(marked.out, "\xEF\xBB\xBF" + plain.out) << args.front();
        EXPECT_EQ(marked.status, plain.status);
        EXPECT_EQ(marked.err, plain.err);
    }
    const Ran jsonl = RunWith({"--bom", "-f", "jsonl", "-"}, table);
    EXPECT_EQ(jsonl.status, kExitUsage);
    EXPECT_EQ(jsonl.out, "");
    EXPECT_NE(jsonl.err.find("--bom"), std::string::npos) << jsonl.err;
}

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
                             "semicolon",
                             "--decimal-comma",
                             "--format",
                             "--output",
                             "--extras",
                             "--ci",
                             "--level",
                             "--correction",
                             "--version",
                             "--threads",
                             "--quiet",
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
                             "EXIT STATUS",
                             "--plan",
                             "critical_t",
                             "ncp"}) {
        EXPECT_NE(ran.out.find(word), std::string::npos) << word;
    }
}

// The option table is what parsing and --help read: every option in it is
// shown with its names, is accepted, and, if it is for tables only, refused
// beside one comparison.
TEST(Options, EveryOptionOfTheTableIsShownAcceptedAndKeptToItsPlace) {
    const Ran help = RunWith({"--help"});
    for (const OptionSpec &option : OptionTable()) {
        const std::string names =
            (option.Short.empty() ? "" : std::string(option.Short) + ", ") + std::string(option.Long);
        EXPECT_NE(help.out.find("\n  " + names), std::string::npos) << names;
        std::vector<std::string_view> args{option.Long};
        // A value that each option with a value takes: the first of a list
        // of words, or one for each placeholder.
        const std::map<std::string_view, std::string_view> kPlaceholders{{"P", "90"},
                                                                         {"N", "2"},
                                                                         {"NAME", "SMD"},
                                                                         {"FILE", "out.csv"},
                                                                         {"KEY=NAME[,KEY=NAME...]", "m1=a"},
                                                                         {"D", "0.5"},
                                                                         {"R", "1.5"},
                                                                         {"A", "0.01"},
                                                                         {"CER", "0.2"},
                                                                         {"M,SD,N", "1,1,2"},
                                                                         {"MODEL", "REML"},
                                                                         {"COLUMN", "region"}};
        const auto placeholder = kPlaceholders.find(option.ValueName);
        const std::string_view value = placeholder != kPlaceholders.end()
                                           ? placeholder->second
                                           : option.ValueName.substr(0, option.ValueName.find('|'));
        const std::string given = std::string(option.Long) + "=" + std::string(value);
        if (!option.ValueName.empty()) args = {given};
        // Accepted where it applies: a table-only option with a table, the
        // others with one comparison; a table-only option is refused beside
        // one comparison, by its name.
        std::vector<std::string_view> withTable = args;
        withTable.push_back("t.csv");
        if (option.Section == HelpSection::Arms) {
            args.insert(args.end(), {"--arm", "2,1,3"});
            EXPECT_EQ(ParseOptions(args).Error, "") << given;
            continue;
        }
        // A planning option is accepted beside a planning question.
        if (option.Section == HelpSection::Plan) {
            args.insert(args.end(), {"--plan", "power", "--d", "0.5", "--n1", "10", "--n2", "10"});
            EXPECT_EQ(ParseOptions(args).Error, "") << given;
            continue;
        }
        // Pooling's options apply to a table pooled.
        if (option.Section == HelpSection::Pooling && option.Long != "--pool") withTable.push_back("--pool=REML");
        args.insert(args.end(), {"--m1", "1"});
        const ParsedOptions single = ParseOptions(args);
        if (option.TableOnly) {
            EXPECT_EQ(ParseOptions(withTable).Error, "") << given;
            EXPECT_TRUE(single.Error.ends_with("apply to a table, not to one comparison")) << given;
            EXPECT_NE(single.Error.find(option.Long), std::string::npos) << single.Error;
        } else {
            EXPECT_EQ(single.Error, "") << given;
        }
    }
}

// Without --correction the factor follows the rules, wherever --window-rules
// stands; given, it stands whatever the rules.
TEST(Options, TheCorrectionIsTheRulesDefaultUnlessGiven) {
    using talvern::stats::Correction;
    struct Case {
        std::vector<std::string_view> Args;
        Correction Factor;
    };
    const std::vector<Case> cases = {
        {{"-x", "t.csv"}, Correction::Exact},
        {{"-x", "--window-rules", "t.csv"}, Correction::Table},
        {{"--correction", "exact", "--window-rules", "t.csv"}, Correction::Exact},
        {{"--window-rules", "--correction", "exact", "t.csv"}, Correction::Exact},
        {{"--correction", "table", "t.csv"}, Correction::Table},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = ParseOptions(c.Args);
        ASSERT_EQ(parsed.Error, "");
        EXPECT_EQ(parsed.Value.Table.Extras.Factor, c.Factor) << c.Args[0] << ' ' << c.Args[1];
    }
}

} // namespace

namespace {

// The fields of a CSV line without quotes.
std::vector<std::string> Fields(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The value of `column` in a CSV output of a header and one row.
std::string Cell(const std::string &csv, std::string_view column) {
    const std::size_t end = csv.find('\n');
    const std::vector<std::string> names = Fields(csv.substr(0, end));
    const std::vector<std::string> values = Fields(csv.substr(end + 1, csv.find('\n', end + 1) - end - 1));
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i] == column) return values[i];
    }
    return "(no column " + std::string(column) + ")";
}

} // namespace

// The numbers needed to treat join the extras only when asked for, after
// them; Kraemer & Kupfer's is 1 / erf(d / 2) of the row's own d, and its
// limits those of d's limits.
TEST(Extras, NumbersNeededToTreatOnlyWhenAskedFor) {
    // d = 1/3 on 10 and 10: its interval spans 0.
    const std::string table = "m1,sd1,n1,m2,sd2,n2\n100,15,10,105,15,10\n";
    const std::string plain = RunWith({"-x"}, table).out;
    EXPECT_EQ(plain.find("nnt"), std::string::npos);
    const Ran nnt = RunWith({"--nnt"}, table);
    const Ran cer = RunWith({"--cer", "0.2"}, table);
    const std::string header = plain.substr(0, plain.find('\n'));
    EXPECT_TRUE(nnt.out.starts_with(header + ",nnt_kk,nnt_kk_ci_from,nnt_kk_ci_to\n")) << nnt.out;
    EXPECT_TRUE(cer.out.starts_with(header + ",nnt_kk,nnt_kk_ci_from,nnt_kk_ci_to,nnt_furukawa,nnt_furukawa_ci_from,"
                                             "nnt_furukawa_ci_to\n"))
        << cer.out;
    const auto kk = [](const std::string &d) { return 1.0 / std::erf(std::stod(d) / 2.0); };
    EXPECT_NEAR(std::stod(Cell(nnt.out, "nnt_kk")), kk(Cell(nnt.out, "cohen_d")), 1e-12);
    EXPECT_NEAR(std::stod(Cell(nnt.out, "nnt_kk_ci_from")), kk(Cell(nnt.out, "cohen_d_ci_upper")), 1e-12);
    // d's interval spans 0 here: the NNT's runs through infinity, from NNTB to NNTH.
    EXPECT_NEAR(std::stod(Cell(nnt.out, "nnt_kk_ci_to")), kk(Cell(nnt.out, "cohen_d_ci_lower")), 1e-9);
    EXPECT_LT(std::stod(Cell(nnt.out, "nnt_kk_ci_to")), 0.0);
    const double d = std::stod(Cell(cer.out, "cohen_d"));
    const double furukawa = 1.0 / (0.5 * std::erfc(-(d + -0.8416212335729143) / std::sqrt(2.0)) - 0.2);
    EXPECT_NEAR(std::stod(Cell(cer.out, "nnt_furukawa")), furukawa, 1e-9);
    const std::string none = RunWith({"--nnt", "--ci", "none"}, table).out;
    EXPECT_EQ(none.find("nnt_kk_ci"), std::string::npos);
    EXPECT_NE(none.find("nnt_kk"), std::string::npos);
    // One comparison says the interval as Altman does.
    const Ran single =
        RunWith({"--m1", "100", "--sd1", "15", "--n1", "10", "--m2", "105", "--sd2", "15", "--n2", "10", "--nnt"});
    EXPECT_NE(single.out.find("\nNNT (Kraemer & Kupfer)    NNTB "), std::string::npos) << single.out;
    EXPECT_NE(single.out.find(" to \u221e to NNTH "), std::string::npos) << single.out;
    const Ran badCer = RunWith({"--cer", "20", "t.csv"});
    EXPECT_EQ(badCer.err, "talvern-cli: option --cer: \"20\" is not a control event rate between 0 and 1 (0.2)\n");
}

// Arms combined by the handbook's formula in each format; what cannot be
// combined is refused.
TEST(Arms, CombineInEveryFormatOrSayWhy) {
    const Ran csv = RunWith({"--arm", "10,2,20", "--arm", "12, 2, 20", "-f", "csv"});
    EXPECT_EQ(csv.status, kExitOk);
    ASSERT_TRUE(csv.out.starts_with("m,sd,n\n")) << csv.out;
    EXPECT_EQ(Cell(csv.out, "m"), "11");
    EXPECT_EQ(Cell(csv.out, "n"), "40");
    // ((19 * 4 + 19 * 4 + 20 * 20 / 40 * 2^2) / 39)^(1/2)
    EXPECT_NEAR(std::stod(Cell(csv.out, "sd")), std::sqrt(192.0 / 39.0), 1e-15);
    const Ran text = RunWith({"--arm", "10,2,20", "--arm", "12,2,20"});
    EXPECT_TRUE(text.out.starts_with("m: 11\nsd: ")) << text.out;
    const Ran jsonl = RunWith({"--arm", "10,2,20", "--arm", "12,2,20", "-f", "jsonl"});
    EXPECT_TRUE(jsonl.out.starts_with("{\"m\":11,\"sd\":")) << jsonl.out;

    const Ran refused = RunWith({"--arm", "10,-2,20", "--arm", "12,2,20"});
    EXPECT_EQ(refused.status, kExitRefused);
    EXPECT_EQ(refused.err, "talvern-cli: Each Arm's SD Must Be Finite and >= 0.\n");
    for (const auto &[args, error] : std::vector<std::pair<std::vector<std::string_view>, std::string>>{
             {{"--arm", "10,2,20"}, "--arm needs two or more arms to combine"},
             {{"--arm", "10,2", "--arm", "1,1,2"}, "option --arm: \"10,2\" is not an arm's mean, SD and size: M,SD,N"},
             {{"--arm", "10,2,2.5", "--arm", "1,1,2"},
              "option --arm: \"10,2,2.5\" is not an arm's mean, SD and size: M,SD,N with N whole"},
             {{"--arm", "10,2,20", "--arm", "1,1,2", "--m1", "3"},
              "--arm combines arms on its own: it takes no entries, table, --plan, --extras or --report"}}) {
        const Ran ran = RunWith(args);
        EXPECT_EQ(ran.status, kExitUsage);
        EXPECT_EQ(ran.err, "talvern-cli: " + error + "\n");
    }
}

// Pretest-posttest-control rows, read from their own columns (here by
// --map): of the eight statistics the pooled pretest SD, the difference of
// the changes, d over the pooled pretest SD and Morris's d_ppc2 with its
// standard error; yi and vi the difference of the groups' SMCR.
TEST(Designs, PretestPosttestControlRows) {
    const std::string table = "study,pre_c,sdpre_c,post_c,sdpost_c,nc,pre_e,sdpre_e,post_e,sdpost_e,ne,rho\n"
                              "S1,30,5,32,6,20,30,5,36,6,20,0.5\n";
    const Ran ran =
        RunWith({"--map", "id=study,m1_pre=pre_c,sd1_pre=sdpre_c,m1_post=post_c,sd1_post=sdpost_c,n1=nc,m2_pre=pre_e,"
                          "sd2_pre=sdpre_e,m2_post=post_e,sd2_post=sdpost_e,n2=ne,r=rho"},
                table);
    ASSERT_EQ(ran.status, kExitOk) << ran.err;
    EXPECT_EQ(Cell(ran.out, "design"), "pretest_posttest");
    EXPECT_EQ(Cell(ran.out, "measure"), "SMCR");
    EXPECT_EQ(Cell(ran.out, "pooled_sd"), "5");
    EXPECT_EQ(Cell(ran.out, "mean_diff"), "4");
    EXPECT_EQ(Cell(ran.out, "cohen_d"), "0.8");
    // Morris (2008): c_p = 1 - 3 / (4 (n_e + n_c - 2) - 1), and eq. 25.
    const double cp = 1.0 - 3.0 / (4.0 * 38.0 - 1.0);
    const double d = cp * 0.8;
    const double scale = 2.0 * 0.5 * 40.0 / 400.0;
    EXPECT_NEAR(std::stod(Cell(ran.out, "unbiased_d")), d, 1e-15);
    EXPECT_NEAR(std::stod(Cell(ran.out, "unbiased_d_sd")),
                std::sqrt(cp * cp * scale * (38.0 / 36.0) * (1.0 + d * d / scale) - d * d), 1e-15);
    // Each group's SMCR is J(19) times its change over its pretest SD, with
    // J(m) = Gamma(m / 2) / (sqrt(m / 2) Gamma((m - 1) / 2)).
    const double j = std::exp(std::lgamma(9.5) - std::lgamma(9.0)) / std::sqrt(9.5);
    EXPECT_NEAR(std::stod(Cell(ran.out, "yi")), j * 6.0 / 5.0 - j * 2.0 / 5.0, 1e-14);
    const auto vi = [&](double yi) { return 2.0 * 0.5 / 20.0 + yi * yi / 40.0; };
    EXPECT_NEAR(std::stod(Cell(ran.out, "vi")), vi(j * 6.0 / 5.0) + vi(j * 2.0 / 5.0), 1e-14);

    // A row without r names what it lacks; a refusal of the library is said.
    const Ran lacking =
        RunWith({}, "m1_pre,sd1_pre,m1_post,sd1_post,n1,m2_pre,sd2_pre,m2_post,sd2_post,n2,r\n30,5,32,6,20,30,5,36,6,"
                    "20,\n30,5,32,6,20,30,5,36,6,20,1\n");
    EXPECT_EQ(lacking.status, kExitRefused);
    EXPECT_NE(lacking.out.find("Line 2: No Complete Source: pretest_posttest needs r."), std::string::npos)
        << lacking.out;
    EXPECT_NE(lacking.out.find("Line 3: Pretest-Posttest r Must Be Above -1 and Below 1."), std::string::npos)
        << lacking.out;
}
