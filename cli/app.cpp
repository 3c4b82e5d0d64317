#include "cli/app.h"

#include "talvern_version.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace talvern::cli {
namespace {

using stats::CalcKind;

constexpr std::array<std::string_view, kEntryCount> kEntryOptions = {"--m1", "--sd1", "--n1", "--m2", "--sd2", "--n2"};

// The window's forms: "#.00" for the pooled SD, "+#.00" for the mean
// difference, "+#.000" for the standardized statistics, "#.000" for the CLES.
constexpr DisplayForm kPooledSDForm{2, false};
constexpr DisplayForm kMeanDiffForm{2, true};
constexpr DisplayForm kEffectForm{3, true};
constexpr DisplayForm kProbabilityForm{3, false};

struct Closer {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, Closer>;

std::string OptionValueError(std::string_view option, std::string_view value, std::string_view expected) {
    return "option " + std::string(option) + ": \"" + std::string(value) + "\" is not " + std::string(expected);
}

std::string ParseMap(std::string_view list, ColumnNames &columns) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const std::size_t equals = item.find('=');
        const std::string_view key = item.substr(0, equals);
        const std::size_t index = KeyIndex(key);
        if (equals == std::string_view::npos || index == kKeyCount || equals + 1 == item.size()) {
            return OptionValueError("--map", item, "KEY=NAME with KEY one of id, m1, sd1, n1, m2, sd2, n2");
        }
        columns[index] = std::string(item.substr(equals + 1));
    }
    return {};
}

// "95" and "0.95" both mean 95%.
std::optional<double> ParseLevel(std::string_view text) {
    const ParsedNumber number = ParseNumber(text);
    if (number.Status != NumberStatus::Ok || TrimBlanks(text).empty()) return std::nullopt;
    if (number.Value > 0.0 && number.Value < 1.0) return number.Value;
    if (number.Value > 1.0 && number.Value < 100.0) return number.Value / 100.0;
    return std::nullopt;
}

std::string Percent(double level) {
    // Round away the binary noise of level * 100 (0.95 * 100 is not 95 exactly).
    return FormatShortest(std::round(level * 1e12) / 1e10);
}

void AppendLine(std::string &text, std::string_view label, std::string_view value) {
    // Labels are padded by characters, not bytes: "∆" takes three bytes.
    constexpr std::size_t kWidth = 26;
    std::size_t characters = 0;
    for (const char c : label)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    text += label;
    text.append(characters < kWidth ? kWidth - characters : 1, ' ');
    text += value;
    text += '\n';
}

std::string Display(double value, DisplayForm form) {
    return FormatDisplay(value, form);
}

std::string DisplayInterval(Interval interval) {
    if (!std::isfinite(interval.Lower) || !std::isfinite(interval.Upper)) return "(none)";
    return "[" + Display(interval.Lower, kEffectForm) + ", " + Display(interval.Upper, kEffectForm) + "]";
}

void AppendExtrasText(std::string &text, const Extras &x, const ExtrasOptions &options) {
    text += "\nExtras\n";
    AppendLine(text, "Variance of unbiased d", Display(x.UnbiasedDVar, {4, false}));
    AppendLine(text, "SE of unbiased d", Display(x.UnbiasedDSE, {3, false}));
    if (options.Method != CiMethod::None) {
        const std::string level = Percent(options.Level) + "% CI";
        AppendLine(text, "Cohen's d " + level, DisplayInterval(x.CohenDCI));
        AppendLine(text, "Unbiased d " + level, DisplayInterval(x.UnbiasedDCI));
        AppendLine(text, "CI method", MethodName(x.MethodUsed));
    }
    AppendLine(text, "Bias correction (table)", Display(x.BiasCorrectionTable, {4, false}));
    AppendLine(text, "Bias correction (exact)", Display(x.BiasCorrectionExact, {6, false}));
    AppendLine(text, "Cohen's U3", Display(x.CohenU3, kProbabilityForm));
    AppendLine(text, "Overlap", Display(x.Overlap, kProbabilityForm));
}

int RunSingle(const Options &options, std::FILE *out) {
    EntryTexts texts;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        texts[i] = options.Entries[i] ? std::string_view(*options.Entries[i]) : std::string_view{};
    }
    const ExtrasOptions *extras = options.Table.WithExtras ? &options.Table.Extras : nullptr;

    if (options.OutputForm == Format::Default || options.OutputForm == Format::Text) {
        std::string text;
        const bool computed = SingleComparisonText(texts, extras, text);
        std::fputs(text.c_str(), out);
        return computed ? kExitOk : kExitRefused;
    }

    FileSink sink(out);
    RowWriter writer(sink, options.OutputForm == Format::Csv ? OutputFormat::Csv : OutputFormat::JsonLines, extras, {});
    writer.WriteHeader();
    RowResult row;
    std::string message;
    Groups groups;
    Extras x;
    if (const auto fault = ConvertEntries(texts, groups)) {
        message = std::string(kEntryOptions[static_cast<std::size_t>(fault->Item)]) + ": " + FaultMessage(*fault);
        row.Message = message;
    } else if (extras != nullptr) {
        const ExtrasCalculator calculator(*extras);
        FillOutcome(groups, &calculator, x, row);
    } else {
        FillOutcome(groups, nullptr, x, row);
    }
    writer.Write(row, {});
    writer.Flush();
    return row.Kind == CalcKind::Rejected ? kExitRefused : kExitOk;
}

} // namespace

ParsedOptions ParseOptions(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    Options &o = parsed.Value;
    bool positionalOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (positionalOnly || arg == "-" || !arg.starts_with('-')) {
            if (o.InputPath) {
                parsed.Error =
                    "only one input file can be given (\"" + *o.InputPath + "\", \"" + std::string(arg) + "\")";
                return parsed;
            }
            o.InputPath = std::string(arg);
            continue;
        }
        if (arg == "--") {
            positionalOnly = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            o.Help = true;
            continue;
        }
        if (arg == "--version") {
            o.Version = true;
            continue;
        }
        if (arg == "-x" || arg == "--extras") {
            o.Table.WithExtras = true;
            continue;
        }

        // The options below take a value: "--name value" or "--name=value".
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const auto entry = std::find(kEntryOptions.begin(), kEntryOptions.end(), name);
        const bool known = entry != kEntryOptions.end() || name == "-o" || name == "--output" || name == "-f" ||
                           name == "--format" || name == "-d" || name == "--delimiter" || name == "--map" ||
                           name == "--ci" || name == "--level" || name == "--correction";
        if (!known) {
            parsed.Error = "unknown option " + std::string(name) + " (see --help)";
            return parsed;
        }
        if (!value) {
            if (i + 1 == args.size()) {
                parsed.Error = "option " + std::string(name) + " needs a value";
                return parsed;
            }
            value = args[++i];
        }
        const std::string_view v = *value;

        if (entry != kEntryOptions.end()) {
            o.Entries[static_cast<std::size_t>(entry - kEntryOptions.begin())] = std::string(v);
        } else if (name == "-o" || name == "--output") {
            o.OutputPath = std::string(v);
        } else if (name == "-f" || name == "--format") {
            if (v == "text") {
                o.OutputForm = Format::Text;
            } else if (v == "csv") {
                o.OutputForm = Format::Csv;
            } else if (v == "jsonl" || v == "json-lines") {
                o.OutputForm = Format::JsonLines;
            } else {
                parsed.Error = OptionValueError(name, v, "text, csv or jsonl");
                return parsed;
            }
        } else if (name == "-d" || name == "--delimiter") {
            o.TableOnlyOptionGiven = true;
            if (v == "auto") {
                o.Table.Delimiter = 0;
            } else if (v == "comma" || v == ",") {
                o.Table.Delimiter = ',';
            } else if (v == "tab" || v == "\t") {
                o.Table.Delimiter = '\t';
            } else {
                parsed.Error = OptionValueError(name, v, "auto, comma or tab");
                return parsed;
            }
        } else if (name == "--map") {
            o.TableOnlyOptionGiven = true;
            parsed.Error = ParseMap(v, o.Table.Columns);
            if (!parsed.Error.empty()) return parsed;
        } else if (name == "--ci") {
            if (v == "noncentral-t" || v == "nct") {
                o.Table.Extras.Method = CiMethod::NoncentralT;
            } else if (v == "normal") {
                o.Table.Extras.Method = CiMethod::Normal;
            } else if (v == "none") {
                o.Table.Extras.Method = CiMethod::None;
            } else {
                parsed.Error = OptionValueError(name, v, "noncentral-t, normal or none");
                return parsed;
            }
        } else if (name == "--level") {
            const auto level = ParseLevel(v);
            if (!level) {
                parsed.Error = OptionValueError(name, v, "a level between 0 and 1 (0.95) or a percentage (95)");
                return parsed;
            }
            o.Table.Extras.Level = *level;
        } else if (name == "--correction") {
            if (v == "table") {
                o.Table.Extras.Factor = Correction::Table;
            } else if (v == "exact") {
                o.Table.Extras.Factor = Correction::Exact;
            } else {
                parsed.Error = OptionValueError(name, v, "table or exact");
                return parsed;
            }
        }
    }

    const bool single = std::any_of(o.Entries.begin(), o.Entries.end(), [](const auto &e) { return e.has_value(); });
    if (single && o.InputPath) {
        parsed.Error = "give either the entries of one comparison (--m1 ... --n2) or a table, not both";
    } else if (single && o.TableOnlyOptionGiven) {
        parsed.Error = "--map and --delimiter apply to a table, not to one comparison";
    } else if (!single && o.OutputForm == Format::Text) {
        parsed.Error = "--format text is for one comparison; a table is written as csv or jsonl";
    }
    return parsed;
}

bool SingleComparisonText(const EntryTexts &texts, const ExtrasOptions *extras, std::string &text) {
    Groups groups;
    if (const auto fault = ConvertEntries(texts, groups)) {
        text = std::string(kEntryOptions[static_cast<std::size_t>(fault->Item)]) + ": " + FaultMessage(*fault) + '\n';
        return false;
    }
    const stats::CalcOutcome outcome = stats::CalculateEffectSizes(groups.Control, groups.Experimental);
    if (outcome.Kind == CalcKind::Rejected) {
        text = std::string(outcome.Message) + '\n';
        return false;
    }
    const stats::EffectSizes &s = outcome.Sizes;
    text.clear();
    if (outcome.Kind == CalcKind::MeanDiffOnly || outcome.Kind == CalcKind::Complete) {
        AppendLine(text, "Mean difference", Display(s.MeanDiff, kMeanDiffForm));
    }
    if (outcome.Kind == CalcKind::PooledSDOnly || outcome.Kind == CalcKind::Complete) {
        AppendLine(text, "Pooled SD", Display(s.PooledSD, kPooledSDForm));
    }
    if (outcome.Kind == CalcKind::MeanDiffOnly || outcome.Kind == CalcKind::Complete) {
        AppendLine(text, "Glass's \u2206", Display(s.GlassDelta, kEffectForm));
    }
    if (outcome.Kind == CalcKind::Complete) {
        AppendLine(text, "Cohen's d", Display(s.CohenD, kEffectForm));
        AppendLine(text, "r (BESD)", Display(s.RBESD, kEffectForm));
        AppendLine(text, "Unbiased d", Display(s.UnbiasedD, kEffectForm));
        AppendLine(text, "SD of unbiased d", Display(s.UnbiasedDSD, kEffectForm));
        AppendLine(text, "CLES", Display(s.CLES, kProbabilityForm));
        if (extras != nullptr) {
            const Extras x = ExtrasCalculator(*extras).Compute(outcome.Sizes, groups.Control.N, groups.Experimental.N);
            AppendExtrasText(text, x, *extras);
        }
    }
    return true;
}

int Run(std::span<const std::string_view> args, std::FILE *in, std::FILE *out, std::FILE *err, bool stdinIsTerminal) {
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.Error.empty()) {
        std::fprintf(err, "talvern-cli: %s\n", parsed.Error.c_str());
        return kExitUsage;
    }
    const Options &o = parsed.Value;
    if (o.Help) {
        std::fputs(HelpText().c_str(), out);
        return kExitOk;
    }
    if (o.Version) {
        std::fputs("talvern-cli " TALVERN_VERSION "\n", out);
        return kExitOk;
    }

    FilePtr outputFile;
    if (o.OutputPath) {
        outputFile.reset(std::fopen(o.OutputPath->c_str(), "wb"));
        if (!outputFile) {
            std::fprintf(err, "talvern-cli: cannot write %s\n", o.OutputPath->c_str());
            return kExitUsage;
        }
        out = outputFile.get();
    }

    const bool single = std::any_of(o.Entries.begin(), o.Entries.end(), [](const auto &e) { return e.has_value(); });
    int status = kExitOk;
    if (single) {
        status = RunSingle(o, out);
    } else {
        FilePtr inputFile;
        if (o.InputPath && *o.InputPath != "-") {
            inputFile.reset(std::fopen(o.InputPath->c_str(), "rb"));
            if (!inputFile) {
                std::fprintf(err, "talvern-cli: cannot read %s\n", o.InputPath->c_str());
                return kExitUsage;
            }
            in = inputFile.get();
        } else if (stdinIsTerminal) {
            std::fputs("talvern-cli: give one comparison (--m1 ... --n2) or a table (a file, or standard input); "
                       "see --help\n",
                       err);
            return kExitUsage;
        }
        TableOptions table = o.Table;
        table.Format = o.OutputForm == Format::JsonLines ? OutputFormat::JsonLines : OutputFormat::Csv;
        FileSource source(in);
        FileSink sink(out);
        const TableResult result = ProcessTable(source, sink, table);
        if (!result.Error.empty()) {
            std::fprintf(err, "talvern-cli: %s\n", result.Error.c_str());
            return kExitUsage;
        }
        if (result.Refused > 0) {
            std::fprintf(err, "talvern-cli: %lld of %lld rows refused\n", static_cast<long long>(result.Refused),
                         static_cast<long long>(result.Rows));
            status = kExitRefused;
        }
    }
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fputs("talvern-cli: writing the output failed\n", err);
        return kExitUsage;
    }
    return status;
}

} // namespace talvern::cli
