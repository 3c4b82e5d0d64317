// A table computed on several threads is written as one thread writes it,
// byte for byte, stops where one thread stops, and counts the same.
#include "cli/parallel_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace talvern::cli;
using namespace talvern::table_text;
using talvern::stats::CalcKind;
namespace stats = talvern::stats;

// Fails after handing on `limit` bytes, as a disk or a pipe may.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::string_view text, std::size_t limit) noexcept : text_(text.substr(0, limit)) {}
    std::size_t Read(char *buffer, std::size_t size) override {
        const std::size_t n = std::min(size, text_.size());
        std::memcpy(buffer, text_.data(), n);
        text_.remove_prefix(n);
        failed_ = n == 0;
        return n;
    }
    bool Failed() const override { return failed_; }

private:
    std::string_view text_;
    bool failed_ = false;
};

struct Output {
    TableResult result;
    std::string text;
};

// Read whole, or failing after `failAfter` bytes.
Output Process(std::string_view input, const TableOptions &options, std::size_t failAfter = std::string_view::npos) {
    FailingSource failing(input, failAfter);
    StringSource whole(input);
    ByteSource &source = failAfter == std::string_view::npos ? static_cast<ByteSource &>(whole) : failing;
    StringSink sink;
    Output run;
    run.result = talvern::cli::ProcessTable(source, sink, options);
    run.text = sink.Text();
    return run;
}

// Rows of every kind, refusals of every sort, quoted fields over several
// lines, blank lines and both line ends, with an id and a passed-through
// column.
std::string GeneratedTable(std::size_t rows, unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto number = [&](double low, double high) {
        return std::to_string(std::uniform_real_distribution<double>(low, high)(random));
    };
    std::string text = "id,m1,sd1,n1,m2,sd2,n2,note\r\n";
    for (std::size_t i = 0; i < rows; ++i) {
        std::vector<std::string> f = {"s" + std::to_string(i),
                                      number(-50, 150),
                                      number(0.5, 30),
                                      std::to_string(2 + pick(200)),
                                      number(-50, 150),
                                      number(0.5, 30),
                                      std::to_string(2 + pick(200)),
                                      "n" + std::to_string(pick(1000))};
        switch (pick(16)) {
        case 0: f[1] = f[4] = ""; break;                     // no means
        case 1: f[5] = "NA"; break;                          // no second SD
        case 2: f[3] = "x"; break;                           // not a number
        case 3: f[2] = "-" + f[2]; break;                    // a negative SD
        case 4: f.pop_back(); break;                         // a short row
        case 5: f.emplace_back("extra"); break;              // a long row
        case 6: f[7] = "\"a, \"\"quoted\"\"\nnote\""; break; // a note over two lines
        case 7: f[1] = "\"1,5\""; break;                     // a decimal comma
        case 8: f[0] = "\xC3\x28"; break;                    // invalid UTF-8
        case 9: f[6] = "1e300"; break;                       // a size beyond 64 bits
        case 10: text += "\n  \t\n"; break;                  // blank lines
        default: break;
        }
        for (std::size_t k = 0; k < f.size(); ++k)
            text += (k > 0 ? "," : "") + f[k];
        text += pick(2) == 0 ? "\n" : "\r\n";
    }
    return text;
}

void ExpectSame(const Output &one, const Output &many, const std::string &what) {
    EXPECT_EQ(many.result.Error, one.result.Error) << what;
    EXPECT_EQ(many.result.Rows, one.result.Rows) << what;
    EXPECT_EQ(many.result.Count, one.result.Count) << what;
    EXPECT_EQ(many.result.FirstLines, one.result.FirstLines) << what;
    ASSERT_EQ(many.text.size(), one.text.size()) << what;
    EXPECT_TRUE(many.text == one.text) << what; // not printed: megabytes
}

// 0 threads: one per core.
struct ThreadLayout {
    unsigned threads;
    std::size_t blockBytes;
};

struct ThreadCase {
    const char *name;
    std::size_t rows;
    Rules rules;
    OutputFormat format;
    bool extras;
    stats::CiMethod method;
    std::vector<ThreadLayout> layouts;
};

class TableThreads : public testing::TestWithParam<ThreadCase> {};

TEST_P(TableThreads, WriteWhatOneThreadWrites) {
    const ThreadCase &c = GetParam();
    const std::string input = GeneratedTable(c.rows, 7);
    TableOptions options;
    options.EntryRules = c.rules;
    options.Format = c.format;
    options.WithExtras = c.extras;
    options.Extras.Method = c.method;
    options.Threads = 1;
    const Output one = Process(input, options);
    for (const CalcKind kind : {CalcKind::Complete, CalcKind::PooledSDOnly, CalcKind::MeanDiffOnly, CalcKind::Rejected})
        EXPECT_GT(one.result.Count[static_cast<std::size_t>(kind)], 0) << "the table has rows of every kind";

    // Stopped midway, in the middle of a batch, by an unclosed quote or by
    // a failed read.
    std::size_t middle = input.size() / 2;
    do { // a line start outside quotes
        middle = input.find('\n', middle) + 1;
    } while (std::count(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(middle), '"') % 2 != 0);
    std::string rest = input.substr(middle); // without a quote that could close it
    rest.erase(std::remove(rest.begin(), rest.end(), '"'), rest.end());
    const std::string unclosed = input.substr(0, middle) + "\"s,1,2,3\n" + rest;
    const Output oneUnclosed = Process(unclosed, options);
    ASSERT_NE(oneUnclosed.result.Error.find("never closed"), std::string::npos) << oneUnclosed.result.Error;
    const Output oneFailed = Process(input, options, middle + 13);
    ASSERT_EQ(oneFailed.result.Error.rfind("reading the input failed after line ", 0), 0u) << oneFailed.result.Error;

    for (const ThreadLayout &layout : c.layouts) {
        options.Threads = layout.threads;
        options.ThreadBlockBytes = layout.blockBytes;
        const std::string what =
            std::to_string(layout.threads) + " threads, blocks of " + std::to_string(layout.blockBytes) + " bytes";
        ExpectSame(one, Process(input, options), what);
        ExpectSame(oneUnclosed, Process(unclosed, options), what + ", unclosed quote");
        ExpectSame(oneFailed, Process(input, options, middle + 13), what + ", failed read");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TableThreads,
    testing::Values(
        ThreadCase{"Research",
                   200000,
                   Rules::Research,
                   OutputFormat::Csv,
                   false,
                   stats::CiMethod::None,
                   {{0, 1 << 18}, {3, 7}}},
        ThreadCase{"WindowJsonExtras",
                   20000,
                   Rules::Window,
                   OutputFormat::JsonLines,
                   true,
                   stats::CiMethod::Normal,
                   {{2, 100000}, {8, 1}}},
        ThreadCase{
            "NoncentralT", 3000, Rules::Research, OutputFormat::Csv, true, stats::CiMethod::NoncentralT, {{2, 3000}}}),
    [](const testing::TestParamInfo<ThreadCase> &test) { return std::string(test.param.name); });

// UTF-16 with its byte-order mark, of ASCII text.
std::string Utf16(std::string_view text, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : text) {
        out += littleEndian ? c : '\0';
        out += littleEndian ? '\0' : c;
    }
    return out;
}

// Each thread parses the records of its own blocks of input, cut where a
// record ends: whatever the block's size, every record, quoted line break,
// CRLF and line number comes out as one thread reads it, up to the same
// error. Blocks of 1 byte upward put a block's end at every byte.
TEST(TableThreads, CutInputIntoBlocksAnywhere) {
    const std::string header = "id,m1,sd1,n1,m2,sd2,n2,note\n";
    const std::string row = "s,100,15,20,110,15,20,";
    struct Case {
        const char *name;
        std::string input;
        TableOptions options;
    };
    TableOptions semicolons;
    semicolons.Delimiter = ';';
    semicolons.DecimalComma = true;
    // Long enough for the line breaks to be counted sixteen bytes at a time too.
    const std::string crLines = row + "a\r" + row + "b\r\n\r\n" + row + "c\r\r" + row + "d\r\n";
    std::vector<Case> cases = {
        {"quoted line breaks",
         header + row + "\"a\nb\"\n" + row + "\"c\r\nd\re\"\r\n" + row + "\"\"\"\n\"\"\"\n" + row + "x\n",
         {}},
        {"CR and CRLF line ends", header + crLines + crLines + crLines + crLines, {}},
        {"quotes inside fields, which are text",
         header + row + "a\"b\n" + row + "\"a\"b\"\n" + row + "\"a,\"\"\n\"\n" + "\"s\",1,2,3,4,5,6,\"\"\n" + row +
             "\"\n",
         {}},
        {"blank lines, the last without a line end", header + row + "a\n \t\n\n" + row + "b\n\n" + row + "c", {}},
        {"an empty last line", header + row + "a\n" + row + "b\n\n", {}},
        {"an unclosed quote in a late block",
         header + row + "a\n" + row + "b\n" + row + "\"c\nd\n" + row + "e\n" + row + "f\n",
         {}},
        {"an unclosed quote after a doubled one", header + row + "a\n" + row + "\"b\"\"\n" + row + "c\n", {}},
        {"write.table's header, the first row read twice",
         "m1,sd1,n1,m2,sd2,n2\n\"1\",100,15,20,110,15,20\n\"2\",1,2,3,4,5,6\n\"3\",1,2,3,4,5\n",
         {}},
        {"semicolons and decimal commas",
         "m1;sd1;n1;m2;sd2;n2\n100,5;15;20;110;15;20\n\"1,5\";2;3;4;5;6\n" +
             std::string("1.5;2;3;4;5;6\r\n7;8;9;10;11;12\n"),
         semicolons},
    };
    const std::string utf16 = header + row + "\"a\r\nb\"\r\n" + row + "c\r" + row + "d\n";
    cases.push_back({"UTF-16, little-endian", Utf16(utf16, true), {}});
    cases.push_back({"UTF-16, big-endian", Utf16(utf16, false), {}});
    for (Case &c : cases) {
        c.options.ReadBlockBytes = 2; // the header's reader holds little beyond the first record
        c.options.Threads = 1;
        const Output one = Process(c.input, c.options);
        ASSERT_TRUE(one.result.Error.empty() || one.result.Error.find("never closed") != std::string::npos)
            << c.name << ": " << one.result.Error;
        ASSERT_GT(one.result.Rows, 0) << c.name;
        c.options.Threads = 2;
        for (std::size_t block = 1; block <= c.input.size() + 1; ++block) {
            c.options.ThreadBlockBytes = block;
            ExpectSame(one, Process(c.input, c.options), std::string(c.name) + ", blocks of " + std::to_string(block));
        }
    }
}

TEST(TableThreads, ReportRowsWrittenInOrderToTheEnd) {
    const std::string input = GeneratedTable(20000, 3);
    for (const unsigned threads : {1U, 2U}) {
        TableOptions options;
        options.Threads = threads;
        options.ThreadBlockBytes = 4096;
        std::vector<std::int64_t> reports;
        StringSource source(input);
        StringSink sink;
        const TableResult result =
            talvern::cli::ProcessTable(source, sink, options, [&](std::int64_t rows) { reports.push_back(rows); });
        ASSERT_GT(reports.size(), 2u) << threads;
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << threads;
        EXPECT_EQ(reports.back(), result.Rows) << threads;
    }
}

} // namespace
