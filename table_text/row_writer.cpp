#include "table_text/row_writer.h"

#include "number_text/float_chars.h"
#include "number_text/number_text.h"
#include "number_text/results.h"
#include "table_text/design_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace talvern::table_text {
namespace {

using stats::CalcKind;

// One row per extras column: its name and how a Complete row's value is
// taken from its extras and the options that made them.
struct ExtraColumn {
    std::string_view Name;
    double (*Number)(const stats::Extras &, const stats::ExtrasOptions &) = nullptr;
    std::string_view (*Text)(const stats::Extras &, const stats::ExtrasOptions &) = nullptr;
    bool Interval = false; // written only when intervals are asked for
};

constexpr std::array<ExtraColumn, 16> kExtraColumns = {{
    {"unbiased_d_var", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.UnbiasedDVar; }},
    {"unbiased_d_se", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.UnbiasedDSE; }},
    {"bias_correction_table",
     [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.BiasCorrectionTable; }},
    {"bias_correction_exact",
     [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.BiasCorrectionExact; }},
    {"cohen_u3", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.CohenU3; }},
    {"overlap", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.Overlap; }},
    {"yi", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.UnbiasedD; }},
    {"vi", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.UnbiasedDVar; }},
    {"correction", nullptr,
     [](const stats::Extras &, const stats::ExtrasOptions &o) { return CorrectionName(o.Factor); }},
    // The eight statistics' unbiased d keeps the window's table whatever yi uses.
    {"unbiased_d_correction", nullptr,
     [](const stats::Extras &, const stats::ExtrasOptions &) { return CorrectionName(stats::Correction::Table); }},
    {"cohen_d_ci_lower", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.CohenDCI.Lower; }, nullptr,
     true},
    {"cohen_d_ci_upper", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.CohenDCI.Upper; }, nullptr,
     true},
    {"unbiased_d_ci_lower", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.UnbiasedDCI.Lower; },
     nullptr, true},
    {"unbiased_d_ci_upper", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.UnbiasedDCI.Upper; },
     nullptr, true},
    {"ci_level", [](const stats::Extras &, const stats::ExtrasOptions &o) { return o.Level; }, nullptr, true},
    {"ci_method", nullptr,
     [](const stats::Extras &e, const stats::ExtrasOptions &) { return MethodName(e.MethodUsed); }, true},
}};

bool Written(const ExtraColumn &column, const stats::ExtrasOptions &options) noexcept {
    return !column.Interval || options.Method != stats::CiMethod::None;
}

// With the designs' columns, yi and vi are theirs.
bool Shown(const ExtraColumn &column, const stats::ExtrasOptions &options, bool designs) noexcept {
    return Written(column, options) && !(designs && (column.Name == "yi" || column.Name == "vi"));
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

// What JSON shows for bytes that are not UTF-8: the replacement character.
constexpr std::string_view kReplacement = "\uFFFD";

// `text` with each byte that starts no valid UTF-8 sequence replaced, as a
// JSON string shows it.
std::string WithValidUtf8(std::string_view text) {
    std::string valid;
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        valid += length == 0 ? kReplacement : text.substr(0, length);
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return valid;
}

bool IsValidUtf8(std::string_view text) noexcept {
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

constexpr bool NeedsCsvQuotes(std::string_view text) noexcept {
    // A plain loop: find_first_of searches the set once per character.
    for (const char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

} // namespace

std::string_view KindName(CalcKind kind) noexcept {
    switch (kind) {
    case CalcKind::PooledSDOnly: return "PooledSDOnly";
    case CalcKind::MeanDiffOnly: return "MeanDiffOnly";
    case CalcKind::Rejected: return "Rejected";
    case CalcKind::Complete: return "Complete";
    }
    return {};
}

std::string_view CorrectionName(stats::Correction correction) noexcept {
    return correction == stats::Correction::Table ? "table" : "exact";
}

std::string_view MethodName(stats::CiMethod method) noexcept {
    switch (method) {
    case stats::CiMethod::NoncentralT: return "noncentral-t";
    case stats::CiMethod::Normal: return "normal";
    case stats::CiMethod::None: return "none";
    }
    return {};
}

void FileSink::Write(std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

bool FileSink::Failed() const {
    return std::ferror(file_) != 0;
}

RowWriter::RowWriter(ByteSink &sink, OutputFormat format, const stats::ExtrasOptions *extras,
                     std::vector<std::string> passThrough, DesignColumns designs, std::size_t flushBytes)
    : sink_(sink), format_(format), extras_(extras), designs_(designs), passThrough_(std::move(passThrough)),
      flushBytes_(flushBytes) {
    columns_ = {"id", "kind", "source", "message"};
    for (const number_text::Statistic &statistic : number_text::kStatistics)
        columns_.push_back(statistic.Column);
    columns_.push_back("line");
    if (extras_ != nullptr) {
        for (const ExtraColumn &column : kExtraColumns) {
            if (Shown(column, *extras_, designs_ != DesignColumns::None)) columns_.push_back(column.Name);
        }
    }
    if (designs_ != DesignColumns::None) columns_.insert(columns_.end(), kDesignColumns.begin(), kDesignColumns.end());
    if (designs_ == DesignColumns::WithReport) columns_.emplace_back(kReportColumn);
    // An input column named like one of ours, or like an input column before
    // it, keeps its values under a prefix, and under a number after that when
    // the prefixed name is taken too ("input_x", "input_x_2", ...), so that no
    // name is given twice, in time linear in the columns however many share a
    // name (a spreadsheet's export may have thousands without one); in JSON,
    // names are compared as written, after invalid bytes are replaced.
    std::unordered_set<std::string> taken;
    for (std::string_view column : columns_)
        taken.emplace(column);
    std::unordered_map<std::string, int> nextNumber;
    for (std::string &name : passThrough_) {
        if (format_ == OutputFormat::JsonLines) name = WithValidUtf8(name);
        if (taken.contains(name)) {
            const std::string prefixed = "input_" + name;
            int &number = nextNumber.try_emplace(prefixed, 1).first->second;
            name = prefixed;
            while (taken.contains(name))
                name = prefixed + "_" + std::to_string(++number);
        }
        taken.insert(name);
        columns_.push_back(name);
    }
    buffer_.Reserve(std::min(flushBytes_, std::size_t{1} << 16) * 2);
}

void GrowingBytes::Put(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(Room(text.size()), text.data(), text.size());
    used_ += text.size();
}

void GrowingBytes::Grow(std::size_t size) {
    const std::size_t room = std::max({std::size_t{1} << 12, used_ + size, 2 * room_});
    std::unique_ptr<char[]> bytes(new char[room]); // NOLINT(cppcoreguidelines-avoid-c-arrays)
    if (used_ > 0) std::memcpy(bytes.get(), bytes_.get(), used_);
    bytes_ = std::move(bytes);
    room_ = room;
}

void GrowingBytes::Swap(GrowingBytes &other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(room_, other.room_);
    std::swap(used_, other.used_);
}

RowWriter::~RowWriter() {
    Flush();
}

void RowWriter::Flush() {
    sink_.Write(buffer_.View());
    buffer_.Clear();
}

void RowWriter::TakeRows(GrowingBytes &bytes) {
    if (bytes.Size() == 0) {
        bytes.Swap(buffer_);
    } else {
        bytes.Put(buffer_.View());
    }
    buffer_.Clear();
}

void RowWriter::Separator() {
    if (column_ > 0) buffer_.Put(',');
}

void RowWriter::JsonKey(std::string_view name) {
    buffer_.Put(column_ == 0 ? '{' : ',');
    JsonText(name);
    buffer_.Put(':');
}

void RowWriter::Text(std::string_view text) {
    if (format_ == OutputFormat::JsonLines) {
        JsonText(text);
        return;
    }
    if (!NeedsCsvQuotes(text)) {
        buffer_.Put(text);
        return;
    }
    char *p = buffer_.Room(2 * text.size() + 2);
    *p++ = '"';
    for (const char c : text) {
        if (c == '"') *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    buffer_.Advance(p);
}

void RowWriter::Name(std::string_view name) {
    if (format_ == OutputFormat::JsonLines) {
        char *p = buffer_.Room(name.size() + 2);
        *p++ = '"';
        std::memcpy(p, name.data(), name.size());
        p += name.size();
        *p++ = '"';
        buffer_.Advance(p);
    } else {
        buffer_.Put(name);
    }
}

void RowWriter::JsonText(std::string_view text) {
    // At most six bytes for one: a control character as \u00XX.
    char *p = buffer_.Room(6 * text.size() + 2);
    const auto put = [&p](std::string_view bytes) {
        std::memcpy(p, bytes.data(), bytes.size());
        p += bytes.size();
    };
    *p++ = '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text.substr(i));
            if (length == 0) {
                put(kReplacement);
            } else {
                put(text.substr(i, length));
                i += length - 1;
            }
            continue;
        }
        switch (c) {
        case '"': put("\\\""); break;
        case '\\': put("\\\\"); break;
        case '\n': put("\\n"); break;
        case '\r': put("\\r"); break;
        case '\t': put("\\t"); break;
        default:
            if (c < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                const auto byte = static_cast<unsigned char>(c);
                put("\\u00");
                *p++ = kHex[byte >> 4];
                *p++ = kHex[byte & 0xF];
            } else {
                *p++ = c;
            }
        }
    }
    *p++ = '"';
    buffer_.Advance(p);
}

void RowWriter::Null() {
    if (format_ == OutputFormat::JsonLines) buffer_.Put("null");
}

void RowWriter::Number(double value) {
    // A value no method could give (a failed interval, say) stays empty
    // rather than print as "nan".
    if (std::isfinite(value)) {
        buffer_.Advance(number_text::WriteShortest(buffer_.Room(number_text::kShortestRoom), value));
    } else {
        Null();
    }
}

void RowWriter::Integer(std::int64_t value) {
    constexpr std::size_t kDigits = 24;
    char *const p = buffer_.Room(kDigits);
    buffer_.Advance(std::to_chars(p, p + kDigits, value).ptr);
}

void RowWriter::WriteDesign(const DesignValues *design, CalcKind kind, std::size_t &c) {
    const auto next = [&] { Key(columns_[c++]); };
    // A refused row says its design, and no number.
    const bool numbers = design != nullptr && kind != CalcKind::Rejected;
    for (const std::string_view text : {design ? design->Design : "", numbers ? design->Measure : ""}) {
        next();
        if (text.empty()) {
            Null();
        } else {
            Text(text);
        }
    }
    for (std::size_t i = 0; i < kDesignNumberCount; ++i) {
        next();
        Number(numbers ? design->Numbers[i] : std::numeric_limits<double>::quiet_NaN());
    }
    if (designs_ != DesignColumns::WithReport) return;
    next();
    if (numbers && !design->Report.empty()) {
        Text(design->Report);
    } else {
        Null();
    }
}

void RowWriter::WriteHeader() {
    if (format_ != OutputFormat::Csv) return;
    column_ = 0;
    for (const std::string_view name : columns_) {
        Separator();
        Text(name);
        ++column_;
    }
    buffer_.Put('\n');
}

void RowWriter::WriteLeading(const RowResult &row, std::span<const std::string_view> passThrough, std::size_t &c) {
    const auto next = [&] { Key(columns_[c++]); };
    next();
    if (row.Id) {
        Text(*row.Id);
    } else {
        Null();
    }
    next();
    Name(KindName(row.Kind));
    next();
    if (row.Source.empty()) {
        Null();
    } else if (row.SecondSource.empty()) {
        Name(row.Source);
    } else {
        source_.assign(row.Source);
        source_ += '+';
        source_ += row.SecondSource;
        Name(source_);
    }
    next();
    // JSON must be valid UTF-8: invalid bytes of the input's text are
    // replaced, and the row's message says so.
    std::string_view message = row.Message;
    if (format_ == OutputFormat::JsonLines) {
        bool valid = !row.Id || IsValidUtf8(*row.Id);
        for (const std::string_view value : passThrough)
            valid = valid && IsValidUtf8(value);
        if (!valid) {
            note_.assign(message);
            note_ += note_.empty() ? "" : " ";
            note_ += "Invalid UTF-8 in the input replaced by U+FFFD.";
            message = note_;
        }
    }
    if (!message.empty()) {
        Text(message);
    } else {
        Null();
    }
}

void RowWriter::WriteExtras(const RowResult &row, std::size_t &c) {
    const stats::Extras *x = row.Kind == CalcKind::Complete ? row.Extra : nullptr;
    for (const ExtraColumn &column : kExtraColumns) {
        if (!Shown(column, *extras_, designs_ != DesignColumns::None)) continue;
        Key(columns_[c++]);
        if (x == nullptr) {
            Null();
        } else if (column.Number != nullptr) {
            Number(column.Number(*x, *extras_));
        } else {
            Name(column.Text(*x, *extras_));
        }
    }
}

void RowWriter::Write(const RowResult &row, std::span<const std::string_view> passThrough) {
    column_ = 0;
    std::size_t c = 0;
    WriteLeading(row, passThrough, c);
    for (const number_text::Statistic &statistic : number_text::kStatistics) {
        Key(columns_[c++]);
        if (number_text::Fills(row.Kind, statistic) &&
            (row.Level == SourceLevel::Group || StudyFills(statistic.Value))) {
            Number(row.Sizes.*statistic.Value);
        } else {
            Null();
        }
    }
    Key(columns_[c++]);
    if (row.Line > 0) {
        Integer(row.Line);
    } else {
        Null();
    }
    if (extras_ != nullptr) WriteExtras(row, c);
    if (designs_ != DesignColumns::None) WriteDesign(row.Design, row.Kind, c);
    for (std::size_t i = 0; i < passThrough_.size(); ++i) {
        Key(columns_[c++]);
        Text(i < passThrough.size() ? passThrough[i] : std::string_view{});
    }
    buffer_.Put(format_ == OutputFormat::JsonLines ? "}\n" : "\n");
    if (buffer_.Size() >= flushBytes_) Flush();
}

} // namespace talvern::table_text
