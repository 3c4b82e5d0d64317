#include "cli/options.h"

#include "number_text/number_text.h"
#include "table_text/sources.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace talvern::cli {
namespace {

using namespace table_text;

std::string OptionValueError(std::string_view option, std::string_view value, std::string_view expected) {
    return "option " + std::string(option) + ": \"" + std::string(value) + "\" is not " + std::string(expected);
}

// Reads "KEY=NAME,KEY=NAME" (spaces around each part are not part of it)
// into `columns`, refusing a key given twice, here or in an earlier --map,
// and a column given to two keys.
std::string ParseMap(std::string_view list, ColumnNames &columns, MappedKeys &mapped) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const std::size_t equals = item.find('=');
        const std::string_view key = number_text::TrimBlanks(item.substr(0, equals));
        const std::string_view name =
            equals == std::string_view::npos ? "" : number_text::TrimBlanks(item.substr(equals + 1));
        const std::size_t index = KeyIndex(key);
        if (index == kKeyCount || name.empty()) {
            std::string keys;
            for (const InputColumn &column : kInputColumns)
                keys += (keys.empty() ? "" : ", ") + std::string(column.Key);
            return OptionValueError("--map", item, "KEY=NAME with KEY one of " + keys);
        }
        const std::string given = '"' + std::string(key) + '=' + std::string(name) + '"';
        const auto earlier = [&](std::size_t k) {
            return '"' + std::string(kInputColumns[k].Key) + '=' + columns[k] + '"';
        };
        if (mapped[index])
            return "option --map: key " + std::string(key) + " is given twice (" + earlier(index) + " and " + given +
                   ')';
        for (std::size_t other = 0; other < kKeyCount; ++other) {
            if (mapped[other] && SameColumnName(name, columns[other])) {
                return "option --map: column \"" + std::string(name) + "\" is given to two keys (" + earlier(other) +
                       " and " + given + ')';
            }
        }
        columns[index] = std::string(name);
        mapped[index] = true;
    }
    return {};
}

// "95" and "0.95" both mean 95%.
std::optional<double> ParseLevel(std::string_view text) {
    const number_text::ParsedNumber number = number_text::ReadNumber(text);
    if (number.Error || number_text::IsBlank(text)) return std::nullopt;
    return LevelFraction(number.Value);
}

constexpr unsigned kMaxThreads = 1024;

std::optional<unsigned> ParseThreads(std::string_view text) {
    unsigned threads = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), threads);
    if (ec != std::errc() || end != text.data() + text.size() || threads < 1 || threads > kMaxThreads)
        return std::nullopt;
    return threads;
}

} // namespace

ParsedOptions ParseOptions(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    Options &o = parsed.Value;
    bool positionalOnly = false;
    bool correctionGiven = false;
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
        if (arg == "--decimal-comma") {
            o.TableOnlyOptionGiven = true;
            o.Table.DecimalComma = true;
            continue;
        }
        if (arg == "--window-rules") {
            o.Table.EntryRules = number_text::Rules::Window;
            continue;
        }
        if (arg == "--strict") {
            o.Strict = true;
            continue;
        }
        if (arg == "-q" || arg == "--quiet") {
            o.Quiet = true;
            continue;
        }

        // The options below take a value: "--name value" or "--name=value".
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const std::size_t key = name.starts_with("--") ? KeyIndex(name.substr(2)) : kKeyCount;
        const bool isEntry = key < kKeyCount && kInputColumns[key].Entry.has_value();
        const bool known = isEntry || name == "-o" || name == "--output" || name == "-f" || name == "--format" ||
                           name == "-d" || name == "--delimiter" || name == "--map" || name == "--ci" ||
                           name == "--level" || name == "--mean-ci-level" || name == "--correction" ||
                           name == "--threads";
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

        if (isEntry) {
            o.Entries[static_cast<std::size_t>(*kInputColumns[key].Entry)] = std::string(v);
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
            } else if (v == "semicolon" || v == ";") {
                o.Table.Delimiter = ';';
            } else {
                parsed.Error = OptionValueError(name, v, "auto, comma, tab or semicolon");
                return parsed;
            }
        } else if (name == "--map") {
            o.TableOnlyOptionGiven = true;
            parsed.Error = ParseMap(v, o.Table.Columns, o.Table.Mapped);
            if (!parsed.Error.empty()) return parsed;
        } else if (name == "--ci") {
            if (v == "noncentral-t" || v == "nct") {
                o.Table.Extras.Method = stats::CiMethod::NoncentralT;
            } else if (v == "normal") {
                o.Table.Extras.Method = stats::CiMethod::Normal;
            } else if (v == "none") {
                o.Table.Extras.Method = stats::CiMethod::None;
            } else {
                parsed.Error = OptionValueError(name, v, "noncentral-t, normal or none");
                return parsed;
            }
        } else if (name == "--level" || name == "--mean-ci-level") {
            const auto level = ParseLevel(v);
            if (!level) {
                parsed.Error =
                    OptionValueError(name, v, "a level between 0 and 1 (0.95) or a percentage from 50 to 100 (95)");
                return parsed;
            }
            if (name == "--level") {
                o.Table.Extras.Level = *level;
            } else {
                o.TableOnlyOptionGiven = true;
                o.Table.MeanCiLevel = *level;
            }
        } else if (name == "--threads") {
            const auto threads = ParseThreads(v);
            if (!threads) {
                parsed.Error =
                    OptionValueError(name, v, "a number of threads from 1 to " + std::to_string(kMaxThreads));
                return parsed;
            }
            o.Table.Threads = *threads;
        } else if (name == "--correction") {
            correctionGiven = true;
            if (v == "table") {
                o.Table.Extras.Factor = stats::Correction::Table;
            } else if (v == "exact") {
                o.Table.Extras.Factor = stats::Correction::Exact;
            } else {
                parsed.Error = OptionValueError(name, v, "table or exact");
                return parsed;
            }
        }
    }

    // yi and vi are meta-analysis packages' by default; the window's rules
    // keep the window's table.
    if (!correctionGiven)
        o.Table.Extras.Factor =
            o.Table.EntryRules == Rules::Window ? stats::Correction::Table : stats::Correction::Exact;

    const bool single = std::any_of(o.Entries.begin(), o.Entries.end(), [](const auto &e) { return e.has_value(); });
    if (single && o.InputPath) {
        parsed.Error = "give either the entries of one comparison (--m1 ... --n2) or a table, not both";
    } else if (single && o.TableOnlyOptionGiven) {
        parsed.Error = "--map, --delimiter, --decimal-comma and --mean-ci-level apply to a table, not to one "
                       "comparison";
    } else if (!single && o.OutputForm == Format::Text) {
        parsed.Error = "--format text is for one comparison; a table is written as csv or jsonl";
    }
    return parsed;
}

} // namespace talvern::cli
