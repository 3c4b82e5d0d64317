#include "cli/record_reader.h"

#include <algorithm>
#include <cstring>

namespace talvern::cli {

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

RecordReader::RecordReader(ByteSource &source, char delimiter, std::size_t blockSize)
    : source_(source), delimiter_(delimiter), buffer_(std::max<std::size_t>(blockSize, 2)) {}

bool RecordReader::Fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t got = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

void RecordReader::ChooseDelimiter(std::string_view firstLine) noexcept {
    if (delimiter_ != 0) return;
    const auto tabs = std::count(firstLine.begin(), firstLine.end(), '\t');
    const auto commas = std::count(firstLine.begin(), firstLine.end(), ',');
    delimiter_ = tabs > commas ? '\t' : ',';
}

bool RecordReader::SplitPlain(std::string_view line) {
    // One pass finds the delimiters and any quote, which needs the slow path;
    // lines are short, so this beats a library search per field.
    fields_.clear();
    const char *const data = line.data();
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = data[i];
        if (c == delimiter_) {
            fields_.emplace_back(data + start, i - start);
            start = i + 1;
        } else if (c == '"') {
            return false;
        }
    }
    fields_.emplace_back(data + start, line.size() - start);
    return true;
}

bool RecordReader::ParseQuoted() {
    unquoted_.clear();
    bounds_.clear();
    bounds_.push_back(0);
    std::int64_t lines = 0;
    const char *const base = buffer_.data();
    std::size_t i = pos_;
    bool atFieldStart = true;
    bool inQuotes = false;
    for (;;) {
        if (i == end_) {
            if (!eof_) return false;
            break; // an unclosed quote runs to the end of the input
        }
        const char c = base[i];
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
                if (c == '\n') ++lines;
                unquoted_ += c;
            }
            ++i;
            continue;
        }
        if (c == '\n') break;
        if (c == '\r' && (i + 1 == end_ || base[i + 1] == '\n')) {
            if (i + 1 == end_ && !eof_) return false;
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
        } else {
            unquoted_ += c;
        }
        atFieldStart = false;
        ++i;
    }
    bounds_.push_back(unquoted_.size());

    fields_.clear();
    for (std::size_t f = 0; f + 1 < bounds_.size(); ++f) {
        fields_.emplace_back(unquoted_.data() + bounds_[f], bounds_[f + 1] - bounds_[f]);
    }
    recordLine_ = nextLine_;
    nextLine_ += lines + 1;
    pos_ = i < end_ ? i + 1 : end_;
    return true;
}

bool RecordReader::Next() {
    for (;;) {
        if (!started_) {
            // The byte-order mark and the delimiter need the first line whole.
            const std::string_view head(buffer_.data() + pos_, end_ - pos_);
            const std::size_t nl = head.find('\n');
            if (nl == std::string_view::npos && !eof_) {
                Fill();
                continue;
            }
            started_ = true;
            const std::size_t bom = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
            pos_ += bom;
            ChooseDelimiter(head.substr(bom, nl == std::string_view::npos ? std::string_view::npos : nl - bom));
        }
        if (pos_ == end_ && !Fill()) return false;

        const char *const start = buffer_.data() + pos_;
        const std::size_t available = end_ - pos_;
        const char *nl = static_cast<const char *>(std::memchr(start, '\n', available));
        if (nl == nullptr && !eof_) {
            Fill();
            continue;
        }
        const std::size_t lineLength = nl != nullptr ? static_cast<std::size_t>(nl - start) : available;

        std::string_view line(start, lineLength);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            pos_ += nl != nullptr ? lineLength + 1 : lineLength;
            ++nextLine_;
            continue;
        }
        if (!SplitPlain(line)) {
            if (ParseQuoted()) return true;
            Fill();
            continue;
        }
        pos_ += nl != nullptr ? lineLength + 1 : lineLength;
        recordLine_ = nextLine_++;
        return true;
    }
}

} // namespace talvern::cli
