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
    : text_(source), buffer_(std::max<std::size_t>(blockSize, 2)) {
    if (delimiter != 0) SetDelimiter(delimiter);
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
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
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
    const char *const base = buffer_.data();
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
    const char *const base = buffer_.data();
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

std::size_t RecordReader::SkipOrdinary(std::size_t i) const noexcept {
    const char *const base = buffer_.data();
#if defined(__SSE2__)
    // Sixteen bytes at a time: where any of them is a delimiter, a quote or
    // a line end.
    const __m128i delimiter = _mm_set1_epi8(delimiter_);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end_ - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + i));
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, delimiter), _mm_cmpeq_epi8(bytes, quote)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
        i += 16;
    }
#endif
    while (i < end_ && classes_[static_cast<unsigned char>(base[i])] == kOrdinary)
        ++i;
    return i;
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
        // One pass over the line finds the delimiters, its end and any quote,
        // which needs the slow path; lines are short, so this beats a library
        // search for the line end followed by one per field.
        const char *const base = buffer_.data();
        fields_.clear();
        std::size_t start = pos_;
        std::size_t i = pos_;
        for (;;) {
            i = SkipOrdinary(i);
            if (i == end_ || base[i] != delimiter_) break;
            fields_.emplace_back(base + start, i - start);
            start = ++i;
        }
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

} // namespace talvern::table_text
