/*
 * Checks that the record reader turns delimited text into records, each with the line it starts
 * on. The tests also cover how it picks the delimiter and the encoding, and how it stops with a
 * located error on an unclosed quote. ReadAll drives the reader's Next loop over a byte source,
 * copying out each record and then keeping the error and the delimiter the reader settled on.
 * Every case is read once whole and again with tiny blocks and reads, and the two must give the
 * same records and error.
 */
#include "table_text/record_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace talvern::table_text;
using namespace std::string_literals;

// One record as read: the line it starts on and owned copies of its fields. Defaulted equality
// lets whole record lists be compared, and the stream operator below lets gtest print them when a
// check fails.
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

// Hands on at most `step` bytes a call, as a pipe may.
class TrickleSource final : public ByteSource {
public:
    // The text is only viewed, so it must outlive the source. A step of npos places no limit
    // beyond the caller's buffer.
    TrickleSource(std::string_view text, std::size_t step) noexcept : text_(text), step_(step) {}
    std::size_t Read(char *buffer, std::size_t size) override {
        // Gives the least of the buffer size, the step and what is left, and gives 0 once the text
        // is used up. For example, a buffer of 8, a step of 3 and 5 bytes left hand over 3.
        const std::size_t n = std::min({size, step_, text_.size()});
        std::copy_n(text_.data(), n, buffer);
        text_.remove_prefix(n);
        return n;
    }

private:
    std::string_view text_;
    std::size_t step_;
};

// What one full read yields: the records, the reader's error text (empty if it did not fail) and
// the delimiter it used.
struct ReadResult {
    std::vector<Record> records;
    std::string error;
    char delimiter = 0;
};

// A zero delimiter lets the reader choose one. The defaults of a 1 << 20 byte block and no step
// limit give the reference read that the cut-up reads are checked against.
ReadResult ReadAll(std::string_view text, char delimiter = 0, std::size_t blockSize = 1 << 20,
                   std::size_t step = std::string_view::npos) {
    TrickleSource source(text, step);
    RecordReader reader(source, delimiter, blockSize);
    ReadResult result;
    while (reader.Next()) {
        // Each field is copied into an owned string before Next is called again.
        Record r{reader.Line(), {}};
        for (const auto field : reader.Fields())
            r.fields.emplace_back(field);
        result.records.push_back(std::move(r));
    }
    // Failed and a non-empty Error must agree on every read, whether it succeeded or not.
    EXPECT_EQ(reader.Failed(), !reader.Error().empty());
    result.error = reader.Error();
    result.delimiter = reader.Delimiter();
    return result;
}

// One input text with the records it must give, in order, and the error expected once they are
// read.
struct ReaderCase {
    const char *name;
    std::string text;
    std::vector<Record> records;
    std::string error; // after the records
};

// Shows only the case's name, so gtest prints that instead of the raw and sometimes binary input.
void PrintTo(const ReaderCase &c, std::ostream *os) {
    *os << c.name;
}

class Reader : public testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, ReadsTheRecordsAndTheirLines) {
    const ReaderCase &c = GetParam();
    // The reference read, in one block, checked against the expected values directly.
    const ReadResult result = ReadAll(c.text);
    EXPECT_EQ(result.records, c.records);
    EXPECT_EQ(result.error, c.error);
    // Whatever the block size and however the input trickles in.
    for (const std::size_t block : {2U, 3U, 5U, 8U}) {
        for (const std::size_t step : {1U, 3U}) {
            // With a step of 1 each byte arrives in its own read, so every line end, doubled
            // quote, multi-byte character and byte-order mark is split across reads in some run.
            const ReadResult again = ReadAll(c.text, 0, block, step);
            // ASSERT stops at the first split that differs, so one bad split does not flood the
            // output with the same failure.
            ASSERT_EQ(again.records, c.records) << "block " << block << ", step " << step;
            ASSERT_EQ(again.error, c.error) << "block " << block << ", step " << step;
        }
    }
}

// The shared tail of the unclosed-quote error; each case puts its own "line L, column C" before
// it.
const std::string kUnclosed = ": the quote that opens this field is never closed (a quote inside a quoted field is "
                              "written twice: \"\")";

INSTANTIATE_TEST_SUITE_P(
    Cases, Reader,
    testing::Values(
        // Each kind of line end is one line; an empty line counts and is skipped.
        ReaderCase{"lf", "a,b\n1,2\n\n3,4\n", {{1, {"a", "b"}}, {2, {"1", "2"}}, {4, {"3", "4"}}}, ""},
        ReaderCase{"crlf", "a,b\r\n1,2\r\n\r\n3,4\r\n", {{1, {"a", "b"}}, {2, {"1", "2"}}, {4, {"3", "4"}}}, ""},
        ReaderCase{"bare cr", "a,b\r1,2\r\r3,4\r", {{1, {"a", "b"}}, {2, {"1", "2"}}, {4, {"3", "4"}}}, ""},
        ReaderCase{"mixed, no final line end",
                   "a,b\r1,2\r\n\n3,4\r\r\n5,6",
                   {{1, {"a", "b"}}, {2, {"1", "2"}}, {4, {"3", "4"}}, {6, {"5", "6"}}},
                   ""},
        ReaderCase{
            "line ends inside quotes count",
            "id,note\r\"x\ry\",1\r\"p\r\nq\",2\r\n\"r\ns\"\"\",3\n4,5\n",
            {{1, {"id", "note"}}, {2, {"x\ry", "1"}}, {4, {"p\r\nq", "2"}}, {6, {"r\ns\"", "3"}}, {8, {"4", "5"}}},
            ""},
        ReaderCase{"blank lines and whitespace-only lines are skipped",
                   "\n  \na,b\n \t \n1,2\n\t\n,\n",
                   {{3, {"a", "b"}}, {5, {"1", "2"}}, {7, {"", ""}}},
                   ""},
        ReaderCase{"quoted fields",
                   "id,note\n\"a,b\",\"say \"\"hi\"\"\"\n5\"in,\"\"\n\"\",x\n",
                   {{1, {"id", "note"}}, {2, {"a,b", "say \"hi\""}}, {3, {"5\"in", ""}}, {4, {"", "x"}}},
                   ""},
        // An unclosed quote stops the reading where it opened, after the records before it.
        ReaderCase{"unclosed quote",
                   "a,b\n1,2\n\"x,3\n4,5\n",
                   {{1, {"a", "b"}}, {2, {"1", "2"}}},
                   "line 3, column 1" + kUnclosed},
        ReaderCase{"unclosed quote after a multi-line field",
                   "a,b\r\"1\r\n2\",\"3\r4,5\r",
                   {{1, {"a", "b"}}},
                   "line 3, column 2" + kUnclosed},
        ReaderCase{"unclosed quote in the header", "a,\"b\n1,2\n", {}, "line 1, column 2" + kUnclosed},
        ReaderCase{"no input", "", {}, ""}, ReaderCase{"only line ends", "\n\r\n\r \n", {}, ""},
        // The encodings spreadsheets write.
        ReaderCase{
            "utf-8 with a byte-order mark", "\xEF\xBB\xBFm1\tsd1\r1\t2\r", {{1, {"m1", "sd1"}}, {2, {"1", "2"}}}, ""},
        ReaderCase{"utf-16le with a byte-order mark and a surrogate pair",
                   "\xFF\xFE"
                   "a\0,\0\xE9\0\r\0\n\0\x35\xD8\x51\xDC,\0\x42\x26\r\0\n\0"s,
                   {{1, {"a", "\xC3\xA9"}}, {2, {"\xF0\x9D\x91\x91", "\xE2\x99\x82"}}},
                   ""},
        ReaderCase{"utf-16be with a byte-order mark",
                   "\xFE\xFF\0a\0;\0b\0\r\0\x31\0;\x20\xAC"s,
                   {{1, {"a", "b"}}, {2, {"1", "\xE2\x82\xAC"}}},
                   ""},
        ReaderCase{"utf-16 with unpaired surrogates and an odd byte",
                   "\xFF\xFE\x35\xD8,\0\x51\xDC,\0\x35\xD8x"s,
                   {{1, {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
                   ""},
        ReaderCase{"utf-32le",
                   "\xFF\xFE\0\0m\0\0\0"s,
                   {},
                   "the input is UTF-32 text (little-endian, by its byte-order mark); save it as UTF-8 or UTF-16"},
        ReaderCase{"utf-32be",
                   "\0\0\xFE\xFF\0\0\0m"s,
                   {},
                   "the input is UTF-32 text (big-endian, by its byte-order mark); save it as UTF-8 or UTF-16"},
        ReaderCase{"utf-16le without a byte-order mark",
                   "m\0\x31\0,\0s\0"s,
                   {},
                   "the input looks like UTF-16 text without a byte-order mark (little-endian: every other byte is "
                   "0); save it as UTF-8, or as UTF-16 with its byte-order mark"},
        ReaderCase{"utf-16be without a byte-order mark",
                   "\0m\0\x31\0,\0s"s,
                   {},
                   "the input looks like UTF-16 text without a byte-order mark (big-endian: every other byte is 0); "
                   "save it as UTF-8, or as UTF-16 with its byte-order mark"},
        ReaderCase{"binary",
                   "PK\x03\x04\x14\0\0\0\x08\0"s,
                   {},
                   "the input is not text (it holds NUL bytes); save the table as CSV or TSV"}));

// Across these cases, the delimiter found most often outside quotes in the first non-blank record
// wins. A tie prefers the comma, then the tab, over the semicolon, and a header with none of them
// gives the comma.
TEST(RecordReader, ChoosesTheDelimiterFromTheHeader) {
    struct Case {
        std::string text;
        char delimiter;
    };
    for (const Case &c : {
             Case{"a\tb\tc,d\n", '\t'},
             Case{"a,b\tc\n", ','}, // a tie goes to the comma, then the tab
             Case{"a;b;c,d\n", ';'},
             Case{"a;b\tc\n", '\t'},
             Case{"\"m, c\";\"s, c\";n\n", ';'}, // quoted commas do not count
             Case{"\"a,\nb,c\";d;e\n", ';'},     // nor does a quoted line break end the header
             Case{"\n \t\t\nm1;sd1\n", ';'},     // blank lines before it say nothing
             Case{"m1\n", ','},
         }) {
        EXPECT_EQ(ReadAll(c.text).delimiter, c.delimiter) << c.text;
    }
    // A delimiter passed in overrides the choice: with the tab given, "1,2" stays one field.
    EXPECT_EQ(ReadAll("a,b\tc\n1,2\t3\n", '\t').records[1].fields, (std::vector<std::string>{"1,2", "3"}));
    // With the semicolon chosen from the header, a decimal comma such as "1,5" stays inside its
    // field.
    EXPECT_EQ(ReadAll("a;b;c\n1,5;2;3\n").records[1].fields, (std::vector<std::string>{"1,5", "2", "3"}));
}

TEST(RecordReader, GivesTheSameRecordsWhateverTheBlockSize) {
    // Records, quotes, doubled quotes and each kind of line end straddling
    // block boundaries, as UTF-8 and as UTF-16.
    std::string text = "id,m1,note\r\n";
    // Every third record ends in CRLF and carries a quoted field with doubled quotes and a CRLF of
    // its own. Every eleventh record is followed by a whitespace-only line, so all three line ends
    // fall at many offsets.
    const std::array<std::string, 3> ends = {"\r\n", "\n", "\r"};
    for (int i = 0; i < 40; ++i) {
        text += std::to_string(i) + "," + std::to_string(i * 7) + ".5,";
        text += i % 3 == 0 ? "\"q,\"\"uo\"\"\r\nte\"" : "pl\xC3\xA4in \xF0\x9D\x91\x91";
        text += ends[static_cast<std::size_t>(i) % 3];
        if (i % 11 == 0) text += "  " + ends[static_cast<std::size_t>(i / 11) % 3];
    }
    const auto expected = ReadAll(text).records;
    ASSERT_EQ(expected.size(), 41u);
    // expected[1] is record 0, whose quoted field comes back with its doubled quotes undone and
    // its CRLF kept.
    EXPECT_EQ(expected[1].fields[2], "q,\"uo\"\r\nte");
    EXPECT_EQ(expected.back().line, 58);
    // The same text in UTF-16LE, by hand: every character here is one unit
    // but the pair, which is two.
    std::string utf16 = "\xFF\xFE";
    // This works only because the text holds ASCII and exactly two non-ASCII characters, told
    // apart by their first byte. Each ASCII byte becomes itself followed by a zero byte.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xC3) { // ä
            utf16 += "\xE4\0"s;
            ++i;
        } else if (c == 0xF0) { // U+1D451
            utf16 += "\x35\xD8\x51\xDC";
            i += 3;
        } else {
            utf16 += static_cast<char>(c);
            utf16 += '\0';
        }
    }
    // Every block size from 2 to 39 bytes. The UTF-16 reads also use steps of 1 to 7 bytes, so odd
    // steps split code units and surrogate pairs.
    for (std::size_t block = 2; block < 40; ++block) {
        ASSERT_EQ(ReadAll(text, 0, block).records, expected) << "block size " << block;
        ASSERT_EQ(ReadAll(utf16, 0, block, block % 7 + 1).records, expected) << "UTF-16, block size " << block;
    }
}

TEST(RecordReader, RandomTextReadsTheSameHoweverItArrives) {
    // Short texts of the characters that matter, each a boundary case
    // somewhere: the records and any error must not depend on where the
    // blocks and the reads split it, nor on UTF-16 transcoding.
    std::mt19937 random(11);
    // The two bytes of the two-byte character are separate entries, so random picks also make lone
    // or reversed bytes.
    constexpr std::string_view kAlphabet = "a1,;\t\"\r\n \xC3\xA4";
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 24);
    // The 1500 texts come from a fixed seed, so a failure recurs on every run.
    for (int n = 0; n < 1500; ++n) {
        std::string text;
        for (std::size_t i = length(random); i > 0; --i)
            text += kAlphabet[pick(random)];
        if (text.find('\0') != std::string::npos) continue;
        const ReadResult whole = ReadAll(text);
        std::string utf16 = "\xFE\xFF"; // big-endian, of the ASCII texts
        for (const char c : text)
            utf16 += static_cast<unsigned char>(c) < 0x80 ? std::string{'\0', c} : std::string("\xFF\xFD");
        // The search starts past the byte-order mark, so only markers put in by the loop count.
        const bool ascii = utf16.find("\xFF\xFD", 2) == std::string::npos;
        for (std::size_t block = 2; block < 7; ++block) {
            // Blocks of 2 to 6 bytes with reads of 1, 2 and 5 bytes.
            for (const std::size_t step : {1U, 2U, 5U}) {
                const ReadResult part = ReadAll(text, 0, block, step);
                // PrintToString shows the text with its control bytes escaped, so the failing
                // input can be copied back into a case.
                ASSERT_EQ(part.records, whole.records) << testing::PrintToString(text) << " block " << block;
                ASSERT_EQ(part.error, whole.error) << testing::PrintToString(text) << " block " << block;
                if (!ascii) continue;
                const ReadResult transcoded = ReadAll(utf16, 0, block, step);
                ASSERT_EQ(transcoded.records, whole.records) << "UTF-16 " << testing::PrintToString(text);
                ASSERT_EQ(transcoded.error, whole.error) << "UTF-16 " << testing::PrintToString(text);
            }
        }
    }
}

} // namespace
