#include "cli/command.h"
#include "cli/files.h"
#include "table_text/single_comparison.h"

#include "tests/cli/run_cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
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
            "mean_diff, sd_diff, t_paired, r_pb, events1, events2, odds_ratio, or_ci_lower, or_ci_upper"},
        BadArguments{
            {"--map", "m1="},
            "option --map: \"m1=\" is not KEY=NAME with KEY one of id, m1, sd1, n1, m2, sd2, n2, se1, "
            "ci1_lower, ci1_upper, median1, q1_1, q3_1, min1, max1, "
            "se2, ci2_lower, ci2_upper, median2, q1_2, q3_2, min2, max2, ci_level, t, F, p, direction, d, n, r, "
            "mean_diff, sd_diff, t_paired, r_pb, events1, events2, odds_ratio, or_ci_lower, or_ci_upper"},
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
        BadArguments{{"--report", "latex"}, "option --report: \"latex\" is not apa"}));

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
                             "EXIT STATUS"}) {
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
        const std::map<std::string_view, std::string_view> kPlaceholders{
            {"P", "90"}, {"N", "2"}, {"NAME", "SMD"}, {"FILE", "out.csv"}, {"KEY=NAME[,KEY=NAME...]", "m1=a"}};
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
