#pragma once

// Streams the records of a CSV or TSV text, holding one block of input at a
// time, so that memory stays flat however many rows there are.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::cli {

// Where the bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to `size` bytes; 0 means the end of the input.
    [[nodiscard]] virtual std::size_t Read(char *buffer, std::size_t size) = 0;
    // Whether reading stopped on an error rather than at the end.
    [[nodiscard]] virtual bool Failed() const { return false; }
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(std::FILE *file) noexcept : file_(file) {}
    [[nodiscard]] std::size_t Read(char *buffer, std::size_t size) override;
    [[nodiscard]] bool Failed() const override;

private:
    std::FILE *file_;
};

class StringSource final : public ByteSource {
public:
    explicit StringSource(std::string_view text) noexcept : text_(text) {}
    [[nodiscard]] std::size_t Read(char *buffer, std::size_t size) override;

private:
    std::string_view text_;
};

// Records separated by LF or CRLF; fields separated by the delimiter. A field
// that starts with a double quote runs to the matching closing quote and may
// hold delimiters, line breaks and doubled quotes (""). Empty lines are
// skipped; a UTF-8 byte-order mark before the first record is dropped.
class RecordReader {
public:
    // `delimiter` 0 chooses, from the first line, a tab if it holds more tabs
    // than commas, a comma otherwise. `blockSize` is the initial buffer; it
    // grows only for a record longer than it.
    explicit RecordReader(ByteSource &source, char delimiter = 0, std::size_t blockSize = std::size_t{1} << 20);

    // Moves to the next record; false at the end of the input.
    [[nodiscard]] bool Next();

    // The current record's fields, valid until the next call of Next.
    [[nodiscard]] const std::vector<std::string_view> &Fields() const noexcept { return fields_; }
    // The line on which the current record starts, counting from 1.
    [[nodiscard]] std::int64_t Line() const noexcept { return recordLine_; }
    [[nodiscard]] char Delimiter() const noexcept { return delimiter_; }
    [[nodiscard]] bool Failed() const { return source_.Failed(); }

private:
    // Keeps the unread bytes, reads more behind them; false if nothing came.
    bool Fill();
    void ChooseDelimiter(std::string_view firstLine) noexcept;
    // Splits a line without quotes into fields_; false if it holds a quote.
    bool SplitPlain(std::string_view line);
    // Parses a record with quotes from pos_; false if it runs past the
    // buffered bytes before the end of the input.
    bool ParseQuoted();

    ByteSource &source_;
    char delimiter_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    std::int64_t nextLine_ = 1;
    std::int64_t recordLine_ = 0;
    std::vector<std::string_view> fields_;
    std::string unquoted_; // the fields of a quoted record, unescaped
    std::vector<std::size_t> bounds_;
};

} // namespace talvern::cli
