#pragma once

// Streams the records of a CSV or TSV text, holding one block of input at a
// time, so that memory stays flat however many rows there are.

#include "table_text/text_source.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::table_text {

// Records end at LF, CRLF or a bare CR (old Mac line ends), each one line;
// fields are separated by the delimiter. A field that starts with a double
// quote runs to the matching closing quote and may hold delimiters, line
// breaks and doubled quotes (""); a quote that is never closed stops the
// reading with an error naming the line where it opened. Lines that are
// empty or hold only spaces and tabs are skipped. The text is read through
// Utf8Source.
class RecordReader {
public:
    // `delimiter` 0 chooses, from the first line that is not blank (quoted
    // text aside), whichever of comma, tab and semicolon it holds most, on a
    // tie the first of them in that order. `blockSize` is the initial buffer;
    // it grows only for a record longer than it.
    explicit RecordReader(ByteSource &source, char delimiter = 0, std::size_t blockSize = std::size_t{1} << 20);
    // A reader of text already in memory, given by Reset.
    explicit RecordReader(char delimiter);

    // Reads `text`, the whole input from here on, from its first byte, which
    // starts a record on line `line`. The text is not copied: it must outlive
    // the reading.
    void Reset(std::string_view text, std::int64_t line) noexcept;

    // Moves to the next record; false at the end of the input or on an error.
    [[nodiscard]] bool Next();
    // Makes the next call of Next give the current record again (after a look
    // at the first record, say).
    void Again() noexcept { again_ = true; }

    // The current record's fields, valid until the next call of Next; they
    // lie in order in one stretch of memory (with the delimiters between
    // them, unless the record has quotes), so a record copies in one piece.
    [[nodiscard]] const std::vector<std::string_view> &Fields() const noexcept { return fields_; }
    // The line on which the current record starts, counting from 1.
    [[nodiscard]] std::int64_t Line() const noexcept { return recordLine_; }
    [[nodiscard]] char Delimiter() const noexcept { return delimiter_; }
    // Whether reading stopped before the end: a failed read, an encoding that
    // is refused, an unclosed quote.
    [[nodiscard]] bool Failed() const { return !error_.empty() || text_.Failed(); }
    // What stopped it, as a sentence without a capital ("line 3, column 2:
    // ..."); empty for a failed read.
    [[nodiscard]] const std::string &Error() const noexcept { return error_.empty() ? text_.Error() : error_; }

    // For a front end that parses the records on other threads, from blocks
    // of text cut at record ends.
    struct Unparsed {
        std::string_view Text; // valid until ReadText
        std::int64_t Line = 0; // the line Text starts on
    };
    // The text read but not parsed (the current record's on, if Again is
    // pending), which starts a record; empty after an error.
    [[nodiscard]] Unparsed Rest() const noexcept;
    // Reads the text after the bytes read so far, up to `size` bytes; 0 at
    // the end of the input (or on an error).
    [[nodiscard]] std::size_t ReadText(char *into, std::size_t size);
    // The length of `text`'s whole records: from its start, which starts a
    // record, to just past the last line end that ends one (outside quotes,
    // with what follows it known: a CR may be a CRLF's), or 0. With `atEnd`
    // (the text is the rest of the input), the whole text.
    [[nodiscard]] std::size_t WholeRecords(std::string_view text, bool atEnd) const noexcept;
    // The line breaks in `text` (of whole records): LF, CRLF and a bare CR
    // each count once, within quotes too, as Next counts lines.
    [[nodiscard]] static std::int64_t LineBreaks(std::string_view text) noexcept;
    // Ends a reading done elsewhere: `line` was the last record's line (0:
    // none was read), and `error` what stopped it, if anything.
    void Finish(std::int64_t line, std::string error);

private:
    enum CharClass : unsigned char { kOrdinary, kDelimiter, kQuote, kLineEnd };
    bool again_ = false;

    // Keeps the unread bytes, reads more behind them; false if nothing came.
    bool Fill();
    // Chooses the delimiter when none was given; false while the first line
    // that is not blank has not been read whole.
    bool ChooseDelimiter();
    void SetDelimiter(char delimiter) noexcept;
    // Parses a record with quotes from pos_; false if it runs past the
    // buffered bytes before the end of the input, or on an unclosed quote.
    bool ParseQuoted();
    // Adds the fields that end at a delimiter from `i` on, up to the first
    // quote or line end, or end_, which it gives; lastStart_ is where the
    // last field starts.
    [[nodiscard]] std::size_t SplitLine(std::size_t i);
    [[nodiscard]] std::size_t Ended(std::size_t at, std::size_t start) noexcept {
        lastStart_ = start;
        return at;
    }
    // The error of a quote opened on `line` and never closed.
    void Unclosed(std::int64_t line);
    // The quoted record's fields, from its unescaped text; it ends at `end`
    // (its line end, or the end of the input) after `lines` line breaks.
    void EndQuoted(std::size_t end, std::int64_t lines);

    Utf8Source text_;
    char delimiter_ = 0;
    std::array<CharClass, 256> classes_{};
    std::vector<char> buffer_;
    const char *base_ = nullptr; // the text: buffer_'s, or the one given by Reset
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::int64_t nextLine_ = 1;
    std::int64_t recordLine_ = 0;
    std::size_t recordStart_ = 0; // where the current record's text starts
    std::size_t lastStart_ = 0;   // where the last field SplitLine saw starts
    std::vector<std::string_view> fields_;
    std::string unquoted_; // the fields of a quoted record, unescaped
    std::vector<std::size_t> bounds_;
    std::string error_;
};

} // namespace talvern::table_text
