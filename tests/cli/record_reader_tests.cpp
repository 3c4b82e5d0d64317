#include "cli/record_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace talvern::cli;

struct Record {
    std::int64_t line;
    std::vector<std::string> fields;
    bool operator==(const Record &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Record &r) {
    os << "line " << r.line << ':';
    for (const auto &f : r.fields)
        os << " [" << f << ']';
    return os;
}

std::vector<Record> ReadAll(std::string_view text, char delimiter = 0, std::size_t blockSize = 1 << 20) {
    StringSource source(text);
    RecordReader reader(source, delimiter, blockSize);
    std::vector<Record> records;
    while (reader.Next()) {
        Record r{reader.Line(), {}};
        for (const auto field : reader.Fields())
            r.fields.emplace_back(field);
        records.push_back(std::move(r));
    }
    return records;
}

TEST(RecordReader, SplitsPlainLinesAndCountsLines) {
    const std::vector<Record> expected = {{1, {"a", "b", "c"}}, {2, {"1", "", "3"}}, {4, {"", "", ""}}, {5, {"x"}}};
    // Line 3 is empty and skipped; CRLF and a missing final newline are both fine.
    EXPECT_EQ(ReadAll("a,b,c\n1,,3\r\n\n,,\nx"), expected);
}

TEST(RecordReader, HandlesQuotedFields) {
    const std::string text = "id,note\n"
                             "\"a,b\",\"say \"\"hi\"\"\"\n"
                             "\"two\nlines\",x\r\n"
                             "5\"in,\"\"\n"
                             "last,\"unclosed\n";
    const std::vector<Record> expected = {
        {1, {"id", "note"}},         {2, {"a,b", "say \"hi\""}},
        {3, {"two\nlines", "x"}}, // a record spanning lines 3 and 4
        {5, {"5\"in", ""}},       // a quote inside a field is kept; "" alone is empty
        {6, {"last", "unclosed\n"}},
    };
    EXPECT_EQ(ReadAll(text), expected);
}

TEST(RecordReader, ChoosesTheDelimiterFromTheHeader) {
    EXPECT_EQ(ReadAll("a\tb\tc,d\n1\t2\t3,4\n")[1].fields, (std::vector<std::string>{"1", "2", "3,4"}));
    EXPECT_EQ(ReadAll("a,b\tc\n1,2\t3\n")[1].fields, (std::vector<std::string>{"1", "2\t3"}));
    EXPECT_EQ(ReadAll("a,b\tc\n1,2\t3\n", '\t')[1].fields, (std::vector<std::string>{"1,2", "3"}));
}

TEST(RecordReader, DropsAByteOrderMark) {
    const auto records = ReadAll("\xEF\xBB\xBFm1\tsd1\n1\t2\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"m1", "sd1"}));
}

TEST(RecordReader, GivesTheSameRecordsWhateverTheBlockSize) {
    // Records, quotes, doubled quotes and CRLF straddling block boundaries.
    std::string text = "id,m1,note\r\n";
    for (int i = 0; i < 40; ++i) {
        text += std::to_string(i) + "," + std::to_string(i * 7) + ".5,";
        text += i % 3 == 0 ? "\"q,\"\"uo\"\"\nte\"" : "plain";
        text += i % 2 == 0 ? "\r\n" : "\n";
        if (i % 11 == 0) text += "\n";
    }
    const auto expected = ReadAll(text);
    ASSERT_EQ(expected.size(), 41u);
    EXPECT_EQ(expected[1].fields[2], "q,\"uo\"\nte");
    for (std::size_t block = 2; block < 40; ++block) {
        ASSERT_EQ(ReadAll(text, 0, block), expected) << "block size " << block;
    }
}

TEST(RecordReader, EmptyInputHasNoRecords) {
    EXPECT_TRUE(ReadAll("").empty());
    EXPECT_TRUE(ReadAll("\n\r\n").empty());
}

} // namespace
