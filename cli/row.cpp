#include "cli/row.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace talvern::cli {
namespace {

using stats::CalcKind;
using stats::InputItem;

constexpr std::array<InputItem, kEntryCount> kItems = {InputItem::M1, InputItem::SD1, InputItem::N1,
                                                       InputItem::M2, InputItem::SD2, InputItem::N2};

constexpr std::array<std::string_view, 8> kStatisticColumns = {"pooled_sd", "mean_diff",  "glass_delta",   "cohen_d",
                                                               "r_besd",    "unbiased_d", "unbiased_d_sd", "cles"};

constexpr std::array<std::string_view, 8> kExtraColumns = {"unbiased_d_var",
                                                           "unbiased_d_se",
                                                           "bias_correction_table",
                                                           "bias_correction_exact",
                                                           "cohen_u3",
                                                           "overlap",
                                                           "yi",
                                                           "vi"};

constexpr std::array<std::string_view, 6> kIntervalColumns = {
    "cohen_d_ci_lower", "cohen_d_ci_upper", "unbiased_d_ci_lower", "unbiased_d_ci_upper", "ci_level", "ci_method"};

constexpr std::string_view EntryName(InputItem item) noexcept {
    switch (item) {
    case InputItem::M1: return "Mean of Control Group";
    case InputItem::SD1: return "Standard Deviation of Control Group";
    case InputItem::N1: return "Number of Subjects in Control Group";
    case InputItem::M2: return "Mean of Experimental Group";
    case InputItem::SD2: return "Standard Deviation of Experimental Group";
    case InputItem::N2: return "Number of Subjects in Experimental Group";
    }
    return {};
}

constexpr bool IsSize(InputItem item) noexcept {
    return item == InputItem::N1 || item == InputItem::N2;
}

// Which of the eight statistics each kind fills (see CalcKind).
constexpr bool Fills(CalcKind kind, std::size_t statistic) noexcept {
    switch (kind) {
    case CalcKind::PooledSDOnly: return statistic == 0;
    case CalcKind::MeanDiffOnly: return statistic == 1 || statistic == 2;
    case CalcKind::Rejected: return false;
    case CalcKind::Complete: return true;
    }
    return false;
}

constexpr bool NeedsCsvQuotes(std::string_view text) noexcept {
    return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

} // namespace

std::string_view EntryKey(InputItem item) noexcept {
    switch (item) {
    case InputItem::M1: return "m1";
    case InputItem::SD1: return "sd1";
    case InputItem::N1: return "n1";
    case InputItem::M2: return "m2";
    case InputItem::SD2: return "sd2";
    case InputItem::N2: return "n2";
    }
    return {};
}

std::optional<EntryFault> ConvertEntries(const EntryTexts &texts, Groups &groups) noexcept {
    std::array<double, kEntryCount> values{};
    std::array<std::int64_t, 2> sizes{};
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (IsSize(kItems[i])) {
            const ParsedSize size = ParseSize(texts[i]);
            if (size.Status != NumberStatus::Ok) return EntryFault{kItems[i], size.Status};
            sizes[i / 3] = size.Value;
        } else {
            const ParsedNumber number = ParseNumber(texts[i]);
            if (number.Status != NumberStatus::Ok) return EntryFault{kItems[i], number.Status};
            values[i] = number.Value;
        }
    }
    groups.Control = {values[0], values[1], sizes[0]};
    groups.Experimental = {values[3], values[4], sizes[1]};
    return std::nullopt;
}

std::string FaultMessage(EntryFault fault) {
    std::string message(EntryName(fault.Item));
    if (fault.Status == NumberStatus::NotANumber) {
        message += " Must Be a Number.";
    } else if (IsSize(fault.Item)) {
        message += " Must Be Within the Range of a Signed 64-bit Integer.";
    } else {
        message += " Must Be Within the Range of a Double.";
    }
    return message;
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

void FileSink::Write(std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

bool FileSink::Failed() const {
    return std::ferror(file_) != 0;
}

RowWriter::RowWriter(ByteSink &sink, OutputFormat format, const ExtrasOptions *extras,
                     std::vector<std::string> passThrough)
    : sink_(sink), format_(format), extras_(extras), passThrough_(std::move(passThrough)) {
    columns_ = {"id", "kind", "message"};
    columns_.insert(columns_.end(), kStatisticColumns.begin(), kStatisticColumns.end());
    columns_.push_back("line");
    if (extras_ != nullptr) {
        columns_.insert(columns_.end(), kExtraColumns.begin(), kExtraColumns.end());
        if (extras_->Method != CiMethod::None) {
            columns_.insert(columns_.end(), kIntervalColumns.begin(), kIntervalColumns.end());
        }
    }
    // An input column named like one of ours keeps its values under a prefix,
    // so that no name is given twice.
    for (std::string &name : passThrough_) {
        while (std::find(columns_.begin(), columns_.end(), name) != columns_.end())
            name.insert(0, "input_");
        columns_.push_back(name);
    }
    buffer_.reserve(std::size_t{1} << 17);
}

RowWriter::~RowWriter() {
    Flush();
}

void RowWriter::Flush() {
    sink_.Write(buffer_);
    buffer_.clear();
}

void RowWriter::Separator() {
    if (column_ > 0) buffer_ += ',';
}

void RowWriter::Key(std::string_view name) {
    if (format_ == OutputFormat::JsonLines) {
        buffer_ += column_ == 0 ? '{' : ',';
        Text(name);
        buffer_ += ':';
    } else {
        Separator();
    }
    ++column_;
}

void RowWriter::Text(std::string_view text) {
    if (format_ == OutputFormat::Csv) {
        if (!NeedsCsvQuotes(text)) {
            buffer_ += text;
            return;
        }
        buffer_ += '"';
        for (const char c : text) {
            if (c == '"') buffer_ += '"';
            buffer_ += c;
        }
        buffer_ += '"';
        return;
    }
    buffer_ += '"';
    for (const char c : text) {
        switch (c) {
        case '"': buffer_ += "\\\""; break;
        case '\\': buffer_ += "\\\\"; break;
        case '\n': buffer_ += "\\n"; break;
        case '\r': buffer_ += "\\r"; break;
        case '\t': buffer_ += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                const auto byte = static_cast<unsigned char>(c);
                buffer_ += "\\u00";
                buffer_ += kHex[byte >> 4];
                buffer_ += kHex[byte & 0xF];
            } else {
                buffer_ += c;
            }
        }
    }
    buffer_ += '"';
}

void RowWriter::Null() {
    if (format_ == OutputFormat::JsonLines) buffer_ += "null";
}

void RowWriter::Number(double value) {
    // A value no method could give (a failed interval, say) stays empty
    // rather than print as "nan".
    if (std::isfinite(value)) {
        AppendShortest(buffer_, value);
    } else {
        Null();
    }
}

void RowWriter::Integer(std::int64_t value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, end);
}

void RowWriter::WriteHeader() {
    if (format_ != OutputFormat::Csv) return;
    column_ = 0;
    for (const std::string_view name : columns_) {
        Separator();
        Text(name);
        ++column_;
    }
    buffer_ += '\n';
}

void RowWriter::Write(const RowResult &row, std::span<const std::string_view> passThrough) {
    column_ = 0;
    std::size_t c = 0;
    const auto next = [&] { Key(columns_[c++]); };

    next();
    if (row.Id) {
        Text(*row.Id);
    } else {
        Null();
    }
    next();
    Text(KindName(row.Kind));
    next();
    if (row.Kind == CalcKind::Rejected) {
        Text(row.Message);
    } else {
        Null();
    }

    const stats::EffectSizes &s = row.Sizes;
    const std::array<double, 8> statistics = {s.PooledSD, s.MeanDiff,  s.GlassDelta,  s.CohenD,
                                              s.RBESD,    s.UnbiasedD, s.UnbiasedDSD, s.CLES};
    for (std::size_t i = 0; i < statistics.size(); ++i) {
        next();
        if (Fills(row.Kind, i)) {
            Number(statistics[i]);
        } else {
            Null();
        }
    }
    next();
    if (row.Line > 0) {
        Integer(row.Line);
    } else {
        Null();
    }

    if (extras_ != nullptr) {
        const Extras *x = row.Kind == CalcKind::Complete ? row.Extra : nullptr;
        const auto numbers = [&](std::initializer_list<double> values) {
            for (const double value : values) {
                next();
                if (x != nullptr) {
                    Number(value);
                } else {
                    Null();
                }
            }
        };
        const Extras none;
        const Extras &e = x != nullptr ? *x : none;
        numbers({e.UnbiasedDVar, e.UnbiasedDSE, e.BiasCorrectionTable, e.BiasCorrectionExact, e.CohenU3, e.Overlap,
                 e.UnbiasedD, e.UnbiasedDVar});
        if (extras_->Method != CiMethod::None) {
            numbers({e.CohenDCI.Lower, e.CohenDCI.Upper, e.UnbiasedDCI.Lower, e.UnbiasedDCI.Upper, extras_->Level});
            next();
            if (x != nullptr) {
                Text(MethodName(e.MethodUsed));
            } else {
                Null();
            }
        }
    }

    for (std::size_t i = 0; i < passThrough_.size(); ++i) {
        next();
        Text(i < passThrough.size() ? passThrough[i] : std::string_view{});
    }
    buffer_ += format_ == OutputFormat::JsonLines ? "}\n" : "\n";
    if (buffer_.size() >= (std::size_t{1} << 16)) Flush();
}

void FillOutcome(const Groups &groups, const ExtrasCalculator *calculator, Extras &extras, RowResult &row) {
    const stats::CalcOutcome outcome = stats::CalculateEffectSizes(groups.Control, groups.Experimental);
    row.Kind = outcome.Kind;
    row.Message = outcome.Message;
    row.Sizes = outcome.Sizes;
    if (calculator != nullptr && outcome.Kind == stats::CalcKind::Complete) {
        extras = calculator->Compute(outcome.Sizes, groups.Control.N, groups.Experimental.N);
        row.Extra = &extras;
    }
}

} // namespace talvern::cli
