#include "table_text/row_writer.h"

#include "number_text/float_chars.h"
#include "number_text/number_text.h"
#include "number_text/results.h"
#include "table_text/design_rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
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
// The numbers needed to treat are written only when asked for (--nnt, --cer).
enum class NntColumn { No, KraemerKupfer, Furukawa };

struct ExtraColumn {
    std::string_view Name;
    double (*Number)(const stats::Extras &, const stats::ExtrasOptions &) = nullptr;
    std::string_view (*Text)(const stats::Extras &, const stats::ExtrasOptions &) = nullptr;
    bool Interval = false; // written only when intervals are asked for
    NntColumn Nnt = NntColumn::No;
};

constexpr std::array<ExtraColumn, 22> kExtraColumns = {{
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
    // The interval of an NNT runs from its "from" (the NNT at d's upper
    // limit) to its "to" (at d's lower limit), through infinity when their
    // signs differ.
    {"nnt_kk", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.NntKk; }, nullptr, false,
     NntColumn::KraemerKupfer},
    {"nnt_kk_ci_from", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.NntKkCI.AtUpper; }, nullptr,
     true, NntColumn::KraemerKupfer},
    {"nnt_kk_ci_to", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.NntKkCI.AtLower; }, nullptr,
     true, NntColumn::KraemerKupfer},
    {"nnt_furukawa", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.NntFurukawa; }, nullptr, false,
     NntColumn::Furukawa},
    {"nnt_furukawa_ci_from",
     [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.NntFurukawaCI.AtUpper; }, nullptr, true,
     NntColumn::Furukawa},
    {"nnt_furukawa_ci_to", [](const stats::Extras &e, const stats::ExtrasOptions &) { return e.NntFurukawaCI.AtLower; },
     nullptr, true, NntColumn::Furukawa},
}};

bool Written(const ExtraColumn &column, const stats::ExtrasOptions &options) noexcept {
    if (column.Interval && options.Method == stats::CiMethod::None) return false;
    switch (column.Nnt) {
    case NntColumn::No: return true;
    case NntColumn::KraemerKupfer: return options.Nnt || options.Cer.has_value();
    case NntColumn::Furukawa: return options.Cer.has_value();
    }
    return false;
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

// Whether a CSV field holding `c` is quoted: a comma, a quote or a line break.
constexpr bool NeedsCsvQuotes(char c) noexcept {
    constexpr std::uint64_t kQuoted =
        std::uint64_t{1} << ',' | std::uint64_t{1} << '"' | std::uint64_t{1} << '\r' | std::uint64_t{1} << '\n';
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ',' && ((kQuoted >> byte) & 1U) != 0;
}

// `text` quoted at `p`, which has room for 2 * size + 2 bytes; the end.
char *PutCsvQuoted(char *p, std::string_view text) noexcept {
    *p++ = '"';
    for (const char c : text) {
        if (c == '"') *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

// `text` as a JSON string at `p`, which has room for 6 * size + 2 bytes (a
// control character takes six, as \u00XX); the end.
char *PutJsonText(char *p, std::string_view text) noexcept {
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
    return p;
}

// `text` at `p`: for the short names and keys of a row, a few moves of
// overlapping words rather than a call.
char *PutShort(char *p, std::string_view text) noexcept {
    const char *s = text.data();
    const std::size_t n = text.size();
    const auto copy = [&]<std::size_t W>() {
        std::array<char, W> head{};
        std::array<char, W> tail{};
        std::memcpy(head.data(), s, W);
        std::memcpy(tail.data(), s + n - W, W);
        std::memcpy(p, head.data(), W);
        std::memcpy(p + n - W, tail.data(), W);
    };
    if (n > 32) {
        std::memcpy(p, s, n);
    } else if (n >= 16) {
        copy.operator()<16>();
    } else if (n >= 8) {
        copy.operator()<8>();
    } else if (n >= 4) {
        copy.operator()<4>();
    } else if (n > 0) {
        p[0] = s[0];
        p[n / 2] = s[n / 2];
        p[n - 1] = s[n - 1];
    }
    return p + n;
}

// Whether a byte of `text` is ',' or below, as every byte a CSV field is
// quoted for is: tested eight bytes at a time (four, for a short field),
// each word by whether one of its bytes is below ',' + 1.
bool MayNeedCsvQuotes(std::string_view text) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101U;
    const auto below = [](std::uint64_t word) { return ((word - kOnes * (',' + 1)) & ~word & (kOnes << 7)) != 0; };
    const char *s = text.data();
    const std::size_t n = text.size();
    const auto load = [s]<typename Word>(std::size_t at, Word word) {
        std::memcpy(&word, s + at, sizeof word);
        return std::uint64_t{word};
    };
    if (n >= 8) {
        for (std::size_t at = 0; at + 8 < n; at += 8) {
            if (below(load(at, std::uint64_t{}))) return true;
        }
        return below(load(n - 8, std::uint64_t{}));
    }
    if (n >= 4) return below(load(0, std::uint32_t{}) | load(n - 4, std::uint32_t{}) << 32);
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(s[i]) <= ',') return true;
    }
    return false;
}

// `text` as a CSV field at `p`, which has room for 2 * size + 2 bytes; the end.
char *PutCsvText(char *p, std::string_view text) noexcept {
    if (MayNeedCsvQuotes(text) && std::any_of(text.begin(), text.end(), NeedsCsvQuotes)) return PutCsvQuoted(p, text);
    return PutShort(p, text);
}

template <OutputFormat F> char *PutText(char *p, std::string_view text) noexcept {
    if constexpr (F == OutputFormat::JsonLines) {
        return PutJsonText(p, text);
    } else {
        return PutCsvText(p, text);
    }
}

// The room PutText takes at most for a text of `size` bytes.
template <OutputFormat F> constexpr std::size_t TextRoom(std::size_t size) noexcept {
    return (F == OutputFormat::JsonLines ? 6 : 2) * size + 2;
}

template <OutputFormat F> char *PutNull(char *p) noexcept {
    if constexpr (F == OutputFormat::JsonLines) {
        constexpr std::string_view kNull = "null";
        return std::copy(kNull.begin(), kNull.end(), p);
    } else {
        return p;
    }
}

// A value no method could give (a failed interval, say) stays empty rather
// than print as "nan".
template <OutputFormat F> char *PutNumber(char *p, double value) noexcept {
    return std::isfinite(value) ? number_text::WriteShortest(p, value) : PutNull<F>(p);
}

// One of our names (a kind, a source, a method): plain ASCII that neither
// format quotes or escapes inside it.
template <OutputFormat F> char *PutName(char *p, std::string_view name) noexcept {
    if constexpr (F == OutputFormat::JsonLines) *p++ = '"';
    p = PutShort(p, name);
    if constexpr (F == OutputFormat::JsonLines) *p++ = '"';
    return p;
}

// The room a value of the numbers' stretch takes at most: a number, a line,
// "null", or a quoted name of an extras' column.
constexpr std::size_t kValueRoom = std::max<std::size_t>(number_text::kShortestRoom, 32);

// The statistics a row fills, by its kind and level: bit i for kStatistics[i].
constexpr std::array<std::array<unsigned, 2>, 4> kFilled = [] {
    std::array<std::array<unsigned, 2>, 4> filled{};
    for (std::size_t kind = 0; kind < filled.size(); ++kind) {
        for (std::size_t level = 0; level < 2; ++level) {
            for (std::size_t i = 0; i < number_text::kStatistics.size(); ++i) {
                const number_text::Statistic &statistic = number_text::kStatistics[i];
                if (number_text::Fills(static_cast<CalcKind>(kind), statistic) &&
                    (level == static_cast<std::size_t>(SourceLevel::Group) || StudyFills(statistic.Value)))
                    filled[kind][level] |= 1U << i;
            }
        }
    }
    return filled;
}();

// The bytes a kind's text (with the keys around it) is padded to.
constexpr std::size_t kKindRoom = 32;

// The columns before the statistics: id, kind, source, message.
constexpr std::size_t kLeadingColumns = 4;

// Whether `text` reads as a number, as a spreadsheet would take it: with a
// sign, "+" included, and a decimal point or a decimal comma.
bool ReadsAsNumber(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
    const auto isNumber = [](std::string_view t) {
        const number_text::ParsedNumber parsed = number_text::ReadNumber(t);
        return !parsed.Error || *parsed.Error == number_text::NumberError::OutOfRange;
    };
    if (isNumber(text)) return true;
    if (text.find(',') == std::string_view::npos) return false;
    std::string swapped(text);
    for (char &c : swapped) {
        if (c == ',') {
            c = '.';
        } else if (c == '.') {
            c = ',';
        }
    }
    return isNumber(swapped);
}

} // namespace

bool IsValidUtf8(std::string_view text) noexcept {
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

bool RunsAsFormula(std::string_view text) noexcept {
    if (text.empty()) return false;
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': break;
    default: return false;
    }
    try {
        return !ReadsAsNumber(text);
    } catch (...) {
        return true; // no room to look: written as text, which is safe
    }
}

void AppendField(std::string &out, std::string_view text, OutputFormat format) {
    const std::string valid = format == OutputFormat::JsonLines && !IsValidUtf8(text) ? WithValidUtf8(text) : "";
    const std::string_view shown = valid.empty() ? text : std::string_view(valid);
    const std::size_t size = out.size();
    out.resize(size + TextRoom<OutputFormat::JsonLines>(shown.size()));
    char *const start = out.data() + size;
    char *const end = format == OutputFormat::JsonLines ? PutText<OutputFormat::JsonLines>(start, shown)
                                                        : PutText<OutputFormat::Csv>(start, shown);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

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
    MakePlan();
    buffer_.Reserve(std::min(flushBytes_, std::size_t{1} << 16) * 2);
}

void RowWriter::MakePlan() {
    const bool json = format_ == OutputFormat::JsonLines;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        std::string key(c == 0 ? (json ? "{" : "") : ",");
        if (json) {
            std::string name(6 * columns_[c].size() + 2, '\0');
            name.resize(static_cast<std::size_t>(PutJsonText(name.data(), columns_[c]) - name.data()));
            key += name + ':';
        }
        keys_.push_back(std::move(key));
    }
    for (std::size_t kind = 0; kind < kindTexts_.size(); ++kind) {
        const std::string_view name = KindName(static_cast<CalcKind>(kind));
        std::string &text = kindTexts_[kind];
        text = keys_[1] + (json ? '"' + std::string(name) + '"' : std::string(name)) + keys_[2];
        kindSizes_[kind] = text.size();
        text.resize(std::max(text.size(), kKindRoom), '\0'); // copied whole
    }
    std::size_t c = kLeadingColumns + number_text::kStatistics.size() + 1;
    if (extras_ != nullptr) {
        for (std::size_t i = 0; i < kExtraColumns.size(); ++i) {
            if (Shown(kExtraColumns[i], *extras_, designs_ != DesignColumns::None)) extraColumns_.push_back(i);
        }
    }
    for (std::size_t k = kLeadingColumns; k < c + extraColumns_.size(); ++k)
        numbersRoom_ += keys_[k].size() + kValueRoom;
    numbersRoom_ += 2; // the row's end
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

void RowWriter::Key(std::size_t column) {
    buffer_.Put(keys_[column]);
}

void RowWriter::Text(std::string_view text) {
    if (format_ == OutputFormat::JsonLines) {
        JsonText(text);
    } else {
        CsvText(text);
    }
}

void RowWriter::CsvText(std::string_view text) {
    buffer_.Advance(PutCsvText(buffer_.Room(2 * text.size() + 2), text));
}

void RowWriter::JsonText(std::string_view text) {
    buffer_.Advance(PutJsonText(buffer_.Room(6 * text.size() + 2), text));
}

void RowWriter::Null() {
    if (format_ == OutputFormat::JsonLines) buffer_.Put("null");
}

void RowWriter::Number(double value) {
    char *const p = buffer_.Room(kValueRoom);
    buffer_.Advance(format_ == OutputFormat::JsonLines ? PutNumber<OutputFormat::JsonLines>(p, value)
                                                       : PutNumber<OutputFormat::Csv>(p, value));
}

void RowWriter::NewLine(std::int64_t line) noexcept {
    lineDigits_ = static_cast<std::size_t>(
        std::to_chars(lineText_.data(), lineText_.data() + lineText_.size(), line).ptr - lineText_.data());
}

char *RowWriter::PutLine(char *p, std::int64_t line) noexcept {
    // Rows mostly follow one another line by line: the last line's digits,
    // counted on by one, are this one's, unless the last digit carries.
    if (line == lastLine_ + 1 && lineDigits_ > 0 && lineText_[lineDigits_ - 1] != '9') {
        ++lineText_[lineDigits_ - 1];
    } else {
        NewLine(line);
    }
    lastLine_ = line;
    static_assert(std::tuple_size_v<decltype(lineText_)> <= kValueRoom, "a line's copy fits a value's room");
    std::memcpy(p, lineText_.data(), lineText_.size());
    return p + lineDigits_;
}

template <OutputFormat F> char *RowWriter::PutKey(char *p, std::size_t column) const noexcept {
    if constexpr (F == OutputFormat::Csv) {
        *p = ',';
        return p + 1;
    } else {
        return PutShort(p, keys_[column]);
    }
}

template <OutputFormat F> void RowWriter::KeyAndText(std::size_t column, std::string_view text) {
    char *p = buffer_.Room(keys_[column].size() + TextRoom<F>(text.size()));
    buffer_.Advance(PutText<F>(PutKey<F>(p, column), text));
}

void RowWriter::WriteDesign(const DesignValues *design, CalcKind kind, std::size_t &c) {
    // A refused row says its design, and no number.
    const bool numbers = design != nullptr && kind != CalcKind::Rejected;
    for (const std::string_view text : {design ? design->Design : "", numbers ? design->Measure : ""}) {
        Key(c++);
        if (text.empty()) {
            Null();
        } else {
            Text(text);
        }
    }
    for (std::size_t i = 0; i < kDesignNumberCount; ++i) {
        Key(c++);
        Number(numbers ? design->Numbers[i] : std::numeric_limits<double>::quiet_NaN());
    }
    if (designs_ != DesignColumns::WithReport) return;
    Key(c++);
    if (numbers && !design->Report.empty()) {
        Text(design->Report);
    } else {
        Null();
    }
}

void RowWriter::WriteHeader() {
    if (format_ != OutputFormat::Csv) return;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (c > 0) buffer_.Put(',');
        CsvText(Cell(columns_[c], cell_));
    }
    buffer_.Put('\n');
}

template <OutputFormat F>
std::string_view RowWriter::Message(const RowResult &row, std::span<const std::string_view> passThrough) {
    // JSON must be valid UTF-8: invalid bytes of the input's text are
    // replaced, and the row's message says so.
    if constexpr (F == OutputFormat::JsonLines) {
        bool valid = !row.Id || IsValidUtf8(*row.Id);
        for (const std::string_view value : passThrough)
            valid = valid && IsValidUtf8(value);
        if (!valid) {
            note_.assign(row.Message);
            note_ += note_.empty() ? "" : " ";
            note_ += "Invalid UTF-8 in the input replaced by U+FFFD.";
            return note_;
        }
    }
    return row.Message;
}

template <OutputFormat F> char *RowWriter::PutLeading(char *p, const RowResult &row, std::string_view message) const {
    if constexpr (F == OutputFormat::JsonLines) p = PutShort(p, keys_[0]);
    p = row.Id ? PutText<F>(p, *row.Id) : PutNull<F>(p);
    // The kind's text is padded to kKindRoom bytes: a copy of fixed size.
    const auto k = static_cast<std::size_t>(row.Kind);
    if (kindSizes_[k] <= kKindRoom) {
        std::memcpy(p, kindTexts_[k].data(), kKindRoom);
        p += kindSizes_[k];
    } else {
        p = PutShort(p, {kindTexts_[k].data(), kindSizes_[k]});
    }
    if (row.Source.empty()) {
        p = PutNull<F>(p);
    } else {
        if constexpr (F == OutputFormat::JsonLines) *p++ = '"';
        p = PutShort(p, row.Source);
        if (!row.SecondSource.empty()) {
            *p++ = '+';
            p = PutShort(p, row.SecondSource);
        }
        if constexpr (F == OutputFormat::JsonLines) *p++ = '"';
    }
    p = PutKey<F>(p, 3);
    return message.empty() ? PutNull<F>(p) : PutText<F>(p, message);
}

template <OutputFormat F> char *RowWriter::PutNumbers(char *p, const RowResult &row) {
    const unsigned filled = kFilled[static_cast<std::size_t>(row.Kind)][static_cast<std::size_t>(row.Level)];
    std::size_t c = kLeadingColumns;
    for (std::size_t i = 0; i < number_text::kStatistics.size(); ++i) {
        p = PutKey<F>(p, c++);
        p = ((filled >> i) & 1U) != 0 ? PutNumber<F>(p, row.Sizes.*number_text::kStatistics[i].Value) : PutNull<F>(p);
    }
    p = PutKey<F>(p, c++);
    p = row.Line > 0 ? PutLine(p, row.Line) : PutNull<F>(p);
    const stats::Extras *x = row.Kind == CalcKind::Complete ? row.Extra : nullptr;
    for (const std::size_t i : extraColumns_) {
        const ExtraColumn &column = kExtraColumns[i];
        p = PutKey<F>(p, c++);
        if (x == nullptr) {
            p = PutNull<F>(p);
        } else if (column.Number != nullptr) {
            p = PutNumber<F>(p, column.Number(*x, *extras_));
        } else {
            p = PutName<F>(p, column.Text(*x, *extras_));
        }
    }
    return p;
}

template <OutputFormat F> char *PutEnd(char *p) noexcept {
    if constexpr (F == OutputFormat::JsonLines) *p++ = '}';
    *p++ = '\n';
    return p;
}

template <OutputFormat F>
void RowWriter::WriteRow(const RowResult &row, std::span<const std::string_view> passThrough) {
    // Room for the leading columns, the numbers and the end at once.
    const std::string_view message = Message<F>(row, passThrough);
    char *p = buffer_.Room(keys_[0].size() + TextRoom<F>(row.Id ? row.Id->size() : 0) +
                           kindTexts_[static_cast<std::size_t>(row.Kind)].size() + row.Source.size() +
                           row.SecondSource.size() + 3 + keys_[3].size() + TextRoom<F>(message.size()) + numbersRoom_);
    p = PutNumbers<F>(PutLeading<F>(p, row, message), row);
    if (designs_ == DesignColumns::None && passThrough_.empty()) {
        buffer_.Advance(PutEnd<F>(p));
        return;
    }
    buffer_.Advance(p);
    std::size_t c = kLeadingColumns + number_text::kStatistics.size() + 1 + extraColumns_.size();
    if (designs_ != DesignColumns::None) WriteDesign(row.Design, row.Kind, c);
    for (std::size_t i = 0; i < passThrough_.size(); ++i)
        KeyAndText<F>(c++, i < passThrough.size() ? passThrough[i] : std::string_view{});
    buffer_.Advance(PutEnd<F>(buffer_.Room(2)));
}

std::string_view RowWriter::Cell(std::string_view text, std::string &storage) {
    if (!formulasAsText_ || !RunsAsFormula(text)) return text;
    storage.assign(1, '\'');
    storage += text;
    return storage;
}

void RowWriter::WriteCells(const RowResult &row, std::span<const std::string_view> passThrough) {
    RowResult cells = row;
    if (cells.Id) cells.Id = Cell(*cells.Id, idCell_);
    cells.Message = Cell(cells.Message, messageCell_);
    passCells_.resize(passThrough.size());
    passCellViews_.resize(passThrough.size());
    for (std::size_t i = 0; i < passThrough.size(); ++i)
        passCellViews_[i] = Cell(passThrough[i], passCells_[i]);
    WriteRow<OutputFormat::Csv>(cells, passCellViews_);
}

void RowWriter::Write(const RowResult &row, std::span<const std::string_view> passThrough) {
    if (format_ == OutputFormat::JsonLines) {
        WriteRow<OutputFormat::JsonLines>(row, passThrough);
    } else if (formulasAsText_) {
        WriteCells(row, passThrough);
    } else {
        WriteRow<OutputFormat::Csv>(row, passThrough);
    }
    if (buffer_.Size() >= flushBytes_) Flush();
}

} // namespace talvern::table_text
