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

Output Process(std::string_view input, const TableOptions &options, std::size_t failAfter = std::string_view::npos) {
    FailingSource source(input, failAfter);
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
    std::size_t batch;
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
        options.BatchRecords = layout.batch;
        const std::string what =
            std::to_string(layout.threads) + " threads, batches of " + std::to_string(layout.batch);
        ExpectSame(one, Process(input, options), what);
        ExpectSame(oneUnclosed, Process(unclosed, options), what + ", unclosed quote");
        ExpectSame(oneFailed, Process(input, options, middle + 13), what + ", failed read");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TableThreads,
    testing::Values(
        ThreadCase{
            "Research", 200000, Rules::Research, OutputFormat::Csv, false, stats::CiMethod::None, {{0, 2048}, {3, 7}}},
        ThreadCase{"WindowJsonExtras",
                   20000,
                   Rules::Window,
                   OutputFormat::JsonLines,
                   true,
                   stats::CiMethod::Normal,
                   {{2, 2048}, {8, 1}}},
        ThreadCase{
            "NoncentralT", 3000, Rules::Research, OutputFormat::Csv, true, stats::CiMethod::NoncentralT, {{2, 64}}}),
    [](const testing::TestParamInfo<ThreadCase> &test) { return std::string(test.param.name); });

TEST(TableThreads, ReportRowsWrittenInOrderToTheEnd) {
    const std::string input = GeneratedTable(20000, 3);
    for (const unsigned threads : {1U, 2U}) {
        TableOptions options;
        options.Threads = threads;
        options.BatchRecords = 100;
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
