#include "table_text/record_reader.h"

#include "number_text/number_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talvern::table_text {

RecordReader::RecordReader(ByteSource &source, char delimiter, std::size_t blockSize)
    : text_(source), buffer_(std::max<std::size_t>(blockSize, 2)), base_(buffer_.data()) {
    if (delimiter != 0) SetDelimiter(delimiter);
}

namespace {
// What a reader of text in memory reads from: nothing.
StringSource &NoBytes() {
    static StringSource none{std::string_view{}};
    return none;
}
} // namespace

RecordReader::RecordReader(char delimiter) : text_(NoBytes()), eof_(true) {
    SetDelimiter(delimiter);
}

void RecordReader::Reset(std::string_view text, std::int64_t line) noexcept {
    again_ = false;
    base_ = text.data();
    pos_ = 0;
    end_ = text.size();
    eof_ = true;
    nextLine_ = line;
    recordLine_ = 0;
    error_.clear();
}

void RecordReader::SetDelimiter(char delimiter) noexcept {
    delimiter_ = delimiter;
    classes_.fill(kOrdinary);
    classes_[static_cast<unsigned char>('\n')] = kLineEnd;
    classes_[static_cast<unsigned char>('\r')] = kLineEnd;
    classes_[static_cast<unsigned char>('"')] = kQuote;
    classes_[static_cast<unsigned char>(delimiter)] = kDelimiter;
}

bool RecordReader::Fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buffer_.size()) {
        buffer_.resize(buffer_.size() * 2);
        base_ = buffer_.data();
    }
    const std::size_t got = text_.Read(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool RecordReader::ChooseDelimiter() {
    // Counts outside quotes, so that a header name such as "mean, control"
    // does not count; a quoted name may even span lines.
    const char *const base = base_;
    std::array<std::size_t, 3> counts{}; // comma, tab, semicolon
    bool inQuotes = false;
    bool blank = true;
    for (std::size_t i = pos_;; ++i) {
        if (i == end_) {
            if (!eof_) return false;
            break;
        }
        const char c = base[i];
        if (c == '"') inQuotes = !inQuotes;
        if (inQuotes) {
            blank = false;
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (!blank) break;
            counts = {}; // a blank line before the header says nothing
            continue;
        }
        if (c == ',') ++counts[0];
        if (c == '\t') ++counts[1];
        if (c == ';') ++counts[2];
        blank = blank && number_text::IsBlankChar(c);
    }
    if (blank) counts = {}; // only blank lines: nothing to split
    constexpr std::array<char, 3> kCandidates = {',', '\t', ';'};
    SetDelimiter(
        kCandidates[static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin())]);
    return true;
}

bool RecordReader::ParseQuoted() {
    unquoted_.clear();
    bounds_.clear();
    bounds_.push_back(0);
    std::int64_t lines = 0;
    std::int64_t openedOn = 0;
    const char *const base = base_;
    std::size_t i = pos_;
    bool atFieldStart = true;
    bool inQuotes = false;
    for (;;) {
        if (i == end_) {
            if (!eof_) return false;
            if (inQuotes) {
                Unclosed(nextLine_ + openedOn);
                return false;
            }
            break;
        }
        const char c = base[i];
        if (c == '\r' && i + 1 == end_ && !eof_) return false; // a CRLF may straddle the block
        const bool lineEnd = c == '\n' || (c == '\r' && (i + 1 == end_ || base[i + 1] != '\n'));
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 == end_ && !eof_) return false; // "" may straddle the block
                if (i + 1 < end_ && base[i + 1] == '"') {
                    unquoted_ += '"';
                    i += 2;
                    continue;
                }
                inQuotes = false;
            } else {
                if (lineEnd) ++lines;
                unquoted_ += c;
            }
            ++i;
            continue;
        }
        if (lineEnd) break;
        if (c == '\r') { // the CR of a CRLF
            ++i;
            continue;
        }
        if (c == delimiter_) {
            bounds_.push_back(unquoted_.size());
            atFieldStart = true;
            ++i;
            continue;
        }
        if (c == '"' && atFieldStart) {
            inQuotes = true;
            openedOn = lines;
        } else {
            unquoted_ += c;
        }
        atFieldStart = false;
        ++i;
    }
    EndQuoted(i, lines);
    return true;
}

void RecordReader::Unclosed(std::int64_t line) {
    error_ = "line " + std::to_string(line) + ", column " + std::to_string(bounds_.size()) +
             ": the quote that opens this field is never closed (a quote inside a quoted field is "
             "written twice: \"\")";
}

void RecordReader::EndQuoted(std::size_t end, std::int64_t lines) {
    bounds_.push_back(unquoted_.size());
    fields_.clear();
    for (std::size_t f = 0; f + 1 < bounds_.size(); ++f) {
        fields_.emplace_back(unquoted_.data() + bounds_[f], bounds_[f + 1] - bounds_[f]);
    }
    recordLine_ = nextLine_;
    nextLine_ += lines + 1;
    pos_ = end < end_ ? end + 1 : end_;
}

std::size_t RecordReader::SplitLine(std::size_t i) {
    const char *const base = base_;
    std::size_t start = i;
    const auto field = [&](std::size_t at) {
        fields_.emplace_back(base + start, at - start);
        start = at + 1;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time: where any of them is a delimiter, a quote or
    // a line end; the delimiters among them end fields, anything else the
    // line's plain part.
    const __m128i delimiter = _mm_set1_epi8(delimiter_);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end_ - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + i));
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, delimiter), _mm_cmpeq_epi8(bytes, quote)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(special)); mask != 0; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
            if (base[at] != delimiter_) return Ended(at, start);
            field(at);
        }
    }
#endif
    for (; i < end_; ++i) {
        const CharClass kind = classes_[static_cast<unsigned char>(base[i])];
        if (kind == kDelimiter) {
            field(i);
        } else if (kind != kOrdinary) {
            break;
        }
    }
    return Ended(i, start);
}

bool RecordReader::Next() {
    if (again_) {
        again_ = false;
        return true;
    }
    for (;;) {
        if (!error_.empty()) return false;
        if (pos_ == end_ && !Fill()) return false;
        if (delimiter_ == 0 && !ChooseDelimiter()) {
            Fill();
            continue;
        }
        recordStart_ = pos_;
        // One pass over the line finds the delimiters, its end and any quote,
        // which needs the slow path; lines are short, so this beats a library
        // search for the line end followed by one per field.
        const char *const base = base_;
        fields_.clear();
        const std::size_t i = SplitLine(pos_);
        const std::size_t start = lastStart_;
        if (i == end_ && !eof_) { // the line runs past the buffered bytes
            Fill();
            continue;
        }
        if (i < end_ && base[i] == '"') {
            if (ParseQuoted()) return true;
            if (!error_.empty()) return false;
            Fill();
            continue;
        }
        fields_.emplace_back(base + start, i - start);
        std::size_t next = i;
        if (i < end_) {
            if (base[i] == '\r' && i + 1 == end_ && !eof_) { // a CRLF may straddle the block
                Fill();
                continue;
            }
            next += base[i] == '\r' && i + 1 < end_ && base[i + 1] == '\n' ? 2 : 1;
        }
        const std::string_view line(base + pos_, i - pos_);
        pos_ = next;
        const std::int64_t number = nextLine_++;
        if (line.empty() || (number_text::IsBlankChar(line[0]) && number_text::IsBlank(line))) continue;
        recordLine_ = number;
        return true;
    }
}

RecordReader::Unparsed RecordReader::Rest() const noexcept {
    if (!error_.empty()) return {};
    const std::size_t from = again_ ? recordStart_ : pos_;
    return {std::string_view(base_ + from, end_ - from), again_ ? recordLine_ : nextLine_};
}

std::size_t RecordReader::ReadText(char *into, std::size_t size) {
    if (eof_ || !error_.empty()) return 0;
    const std::size_t got = text_.Read(into, size);
    eof_ = got == 0;
    return got;
}

void RecordReader::Finish(std::int64_t line, std::string error) {
    again_ = false;
    pos_ = end_;
    if (line != 0) recordLine_ = line;
    if (!error.empty()) error_ = std::move(error);
}

std::size_t RecordReader::WholeRecords(std::string_view text, bool atEnd) const noexcept {
    const char *const s = text.data();
    const std::size_t n = text.size();
    if (atEnd) return n;
    // A CR last may be the first half of a CRLF: it ends nothing yet.
    const std::size_t known = n > 0 && s[n - 1] == '\r' ? n - 1 : n;
    std::size_t end = 0;
    // From `i`, outside quotes, to the next quote: the last line end before
    // it ends a record. A quote at a field's start opens a quoted field (as
    // ParseQuoted reads it), one elsewhere is text.
    for (std::size_t i = 0;;) {
        const void *const found = std::memchr(s + i, '"', n - i);
        const std::size_t quote = found != nullptr ? static_cast<std::size_t>(static_cast<const char *>(found) - s) : n;
        for (std::size_t k = std::min(quote, known); k > i; --k) {
            if (s[k - 1] == '\n' || s[k - 1] == '\r') {
                end = k;
                break;
            }
        }
        if (quote == n) return end;
        i = quote + 1;
        const char before = quote == 0 ? '\n' : s[quote - 1];
        if (before != delimiter_ && before != '\n' && before != '\r') continue;
        for (;;) { // within quotes, to the one that closes them
            const void *const next = std::memchr(s + i, '"', n - i);
            if (next == nullptr) return end;
            i = static_cast<std::size_t>(static_cast<const char *>(next) - s) + 1;
            if (i == n) return end; // a doubled quote may straddle the text's end
            if (s[i] != '"') break;
            ++i;
        }
    }
}

std::int64_t RecordReader::LineBreaks(std::string_view text) noexcept {
    const char *const s = text.data();
    const std::size_t n = text.size();
    std::int64_t breaks = 0;
    std::size_t i = 0;
    // A CR followed by LF is one break with it.
    const auto crlf = [&](std::size_t at) { return at + 1 < n && s[at + 1] == '\n'; };
#if defined(__SSE2__)
    // Sixteen bytes at a time, four at once: LFs summed in byte lanes (each
    // gains at most 4 a round, so 63 rounds before the lanes are added up);
    // the rare CRs one by one.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at)); };
    while (n - i >= 64) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 63 && n - i >= 64; ++round, i += 64) {
            __m128i crs = _mm_setzero_si128();
            for (std::size_t part = i; part < i + 64; part += 16) {
                const __m128i bytes = load(part);
                lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
                crs = _mm_or_si128(crs, _mm_cmpeq_epi8(bytes, cr));
            }
            if (_mm_movemask_epi8(crs) == 0) continue;
            for (std::size_t k = i; k < i + 64; ++k) {
                if (s[k] == '\r' && !crlf(k)) ++breaks;
            }
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        breaks += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == '\n' || (s[i] == '\r' && !crlf(i))) ++breaks;
    }
    return breaks;
}

} // namespace talvern::table_text
