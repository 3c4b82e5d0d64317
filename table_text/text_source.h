#pragma once

// Where a table's bytes come from (a file, a string) and the text they hold:
// the encoding told by the first bytes, byte-order marks dropped and UTF-16
// transcoded to UTF-8 as it streams.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace talvern::table_text {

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

// Hands on the input as UTF-8, recognised by its first bytes: a UTF-8
// byte-order mark is dropped; UTF-16 with a byte-order mark (little- or
// big-endian, as spreadsheets write "Unicode text") is transcoded as it
// streams, with surrogate pairs joined and unpaired halves as U+FFFD. UTF-32,
// UTF-16 without a byte-order mark (every other byte 0) and other input with
// NUL bytes near the start are refused, naming what they look like. Any other
// bytes pass through unchanged.
class Utf8Source final : public ByteSource {
public:
    explicit Utf8Source(ByteSource &raw) noexcept : raw_(raw) {}
    [[nodiscard]] std::size_t Read(char *buffer, std::size_t size) override;
    [[nodiscard]] bool Failed() const override { return !error_.empty() || raw_.Failed(); }
    // Why the input was refused; empty when it was not (a failed read included).
    [[nodiscard]] const std::string &Error() const noexcept { return error_; }

private:
    enum class Encoding { Utf8, Utf16LE, Utf16BE };
    void Start();
    // Moves the undecoded bytes to the front and reads more behind them.
    void ReadRaw();
    void DecodeUtf16();

    ByteSource &raw_;
    bool started_ = false;
    bool rawEnd_ = false;
    Encoding encoding_ = Encoding::Utf8;
    std::vector<char> in_; // bytes read but not yet handed on (UTF-8) or decoded (UTF-16)
    std::size_t inPos_ = 0;
    std::size_t inEnd_ = 0;
    std::string out_; // decoded UTF-8 not yet handed on
    std::size_t outPos_ = 0;
    std::string error_;
};

} // namespace talvern::table_text
