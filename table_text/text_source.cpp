/*
 * Reads bytes from a file or a string, and wraps another source so that it yields UTF-8. The
 * wrapper keeps a raw buffer `in_`, whose unread bytes run from `inPos_` to `inEnd_`. The first
 * `Read` runs `Start` once, which fills up to 1024 bytes and then sets the encoding, the
 * byte-order-mark bytes to skip, or a refusal. UTF-8 then drains that buffer and reads straight
 * from the raw source. UTF-16 is decoded by `DecodeUtf16` into `out_`, which `Read` hands on
 * before it decodes again; `ReadRaw` compacts and refills `in_` for each decode.
 */
#include "table_text/text_source.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace talvern::table_text {
namespace {

// Enough of the start to tell an encoding by its pattern of NUL bytes.
constexpr std::size_t kSniffBytes = 1024;
// The buffer for UTF-16 grows to this size, so each refill decodes up to 64 KiB at a time.
constexpr std::size_t kUtf16Chunk = std::size_t{1} << 16;

// Encodes one code point in 1 to 4 bytes, chosen by its range. For example, U+00E9 becomes 0xC0|3
// = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string &out, char32_t c) {
    const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (c < 0x80) {
        out += byte(c);
    } else if (c < 0x800) {
        out += byte(0xC0 | (c >> 6));
        out += byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += byte(0xE0 | (c >> 12));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    } else {
        out += byte(0xF0 | (c >> 18));
        out += byte(0x80 | ((c >> 12) & 0x3F));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    }
}

} // namespace

std::size_t FileSource::Read(char *buffer, std::size_t size) {
    return std::fread(buffer, 1, size, file_);
}

bool FileSource::Failed() const {
    return std::ferror(file_) != 0;
}

std::size_t StringSource::Read(char *buffer, std::size_t size) {
    const std::size_t n = std::min(size, text_.size());
    if (n == 0) return 0; // an empty view may have no data pointer
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return n;
}

// A read that returns 0 marks the end for good. When `in_` is already full, nothing is read.
void Utf8Source::ReadRaw() {
    if (inPos_ > 0) {
        std::memmove(in_.data(), in_.data() + inPos_, inEnd_ - inPos_);
        inEnd_ -= inPos_;
        inPos_ = 0;
    }
    if (rawEnd_ || inEnd_ == in_.size()) return;
    const std::size_t got = raw_.Read(in_.data() + inEnd_, in_.size() - inEnd_);
    if (got == 0) rawEnd_ = true;
    inEnd_ += got;
}

void Utf8Source::Start() {
    started_ = true;
    in_.resize(kSniffBytes);
    // A raw source may return fewer bytes than asked for, so this loops until 1024 bytes are
    // buffered or the input ends.
    while (inEnd_ < in_.size() && !rawEnd_)
        ReadRaw();
    const auto head = [&](std::string_view bytes) { return std::string_view(in_.data(), inEnd_).starts_with(bytes); };
    using namespace std::string_view_literals;
    if (head("\xEF\xBB\xBF"sv)) {
        inPos_ = 3;
    } else if (head("\xFF\xFE\0\0"sv) || head("\0\0\xFE\xFF"sv)) {
        error_ = std::string("the input is UTF-32 text (") + (in_[0] == '\0' ? "big" : "little") +
                 "-endian, by its byte-order mark); save it as UTF-8 or UTF-16";
    } else if (head("\xFF\xFE"sv) || head("\xFE\xFF"sv)) {
        encoding_ = in_[0] == '\xFF' ? Encoding::Utf16LE : Encoding::Utf16BE;
        inPos_ = 2;
        // Resizing keeps the `inEnd_` bytes already read.
        in_.resize(kUtf16Chunk);
    } else {
        // Text holds no NUL bytes; UTF-16 of Latin text holds one in every
        // other byte, on the odd bytes when little-endian.
        std::array<std::size_t, 2> nuls{};
        for (std::size_t i = 0; i < inEnd_; ++i) {
            if (in_[i] == '\0') ++nuls[i % 2];
        }
        if (nuls[0] + nuls[1] > 0) {
            const std::size_t pairs = inEnd_ / 2;
            // Both encodings need NULs on one parity only, in at least half of the byte pairs. For
            // example, 1024 bytes of little-endian Latin text have 512 NULs at odd offsets over
            // 512 pairs. NULs scattered on both parities are refused as not text.
            if (nuls[0] == 0 && nuls[1] * 2 >= pairs) {
                error_ = "the input looks like UTF-16 text without a byte-order mark (little-endian: every other "
                         "byte is 0); save it as UTF-8, or as UTF-16 with its byte-order mark";
            } else if (nuls[1] == 0 && nuls[0] * 2 >= pairs) {
                error_ = "the input looks like UTF-16 text without a byte-order mark (big-endian: every other "
                         "byte is 0); save it as UTF-8, or as UTF-16 with its byte-order mark";
            } else {
                error_ = "the input is not text (it holds NUL bytes); save the table as CSV or TSV";
            }
        }
    }
}

void Utf8Source::DecodeUtf16() {
    out_.clear();
    outPos_ = 0;
    const bool little = encoding_ == Encoding::Utf16LE;
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(in_[at]);
        const auto second = static_cast<unsigned char>(in_[at + 1]);
        return little ? static_cast<char32_t>(first | (second << 8)) : static_cast<char32_t>((first << 8) | second);
    };
    constexpr char32_t kReplacement = 0xFFFD;
    // This loops until there is some output or the end is reached, since one pass may only hold a
    // high surrogate whose low half is still unread.
    while (out_.empty()) {
        ReadRaw();
        while (inEnd_ - inPos_ >= 2) {
            const char32_t u = unit(inPos_);
            if (u >= 0xD800 && u <= 0xDBFF) {
                // The high half stays unread, and `ReadRaw` moves it to the front before the next
                // pass.
                if (inEnd_ - inPos_ < 4 && !rawEnd_) break; // its second half is still to come
                const char32_t v = inEnd_ - inPos_ >= 4 ? unit(inPos_ + 2) : 0;
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    AppendUtf8(out_, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                    inPos_ += 4;
                    continue;
                }
                AppendUtf8(out_, kReplacement);
            } else {
                AppendUtf8(out_, u >= 0xDC00 && u <= 0xDFFF ? kReplacement : u);
            }
            inPos_ += 2;
        }
        if (rawEnd_) {
            if (inEnd_ - inPos_ == 1) AppendUtf8(out_, kReplacement); // an odd byte at the end
            inPos_ = inEnd_;
            return;
        }
    }
}

std::size_t Utf8Source::Read(char *buffer, std::size_t size) {
    if (!started_) Start();
    if (!error_.empty() || size == 0) return 0;
    if (encoding_ == Encoding::Utf8) {
        // Once the sniffed bytes are handed on, reads go straight to the raw source. `rawEnd_`
        // stops it from being read again after it has ended.
        if (inPos_ == inEnd_) return rawEnd_ ? 0 : raw_.Read(buffer, size);
        const std::size_t n = std::min(size, inEnd_ - inPos_); // the bytes read to recognise the encoding
        std::memcpy(buffer, in_.data() + inPos_, n);
        inPos_ += n;
        return n;
    }
    // At the end, `DecodeUtf16` leaves `out_` empty, so `n` is 0 and the end is signalled.
    if (outPos_ == out_.size()) DecodeUtf16();
    const std::size_t n = std::min(size, out_.size() - outPos_);
    if (n > 0) std::memcpy(buffer, out_.data() + outPos_, n);
    outPos_ += n;
    return n;
}

} // namespace talvern::table_text
