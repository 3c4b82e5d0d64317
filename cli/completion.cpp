#include "cli/completion.h"

#include "cli/options.h"
#include "stats/measures.h"
#include "table_text/columns.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace talvern::cli {
namespace {

// An option's names as a shell pattern: "--format|-f".
std::string Names(const OptionSpec &option) {
    std::string names(option.Long);
    if (!option.Short.empty()) names += '|' + std::string(option.Short);
    return names;
}

// The words an option's value is one of, separated by spaces, or empty for a
// value to type. A value named in lower case is the words themselves
// ("csv|jsonl|text", "apa"); --measure's are the measures' names.
std::string Choices(const OptionSpec &option) {
    if (option.Long == "--measure") {
        std::string names;
        for (const stats::MeasureInfo &info : stats::MeasureTable())
            names += (names.empty() ? "" : " ") + std::string(info.Name);
        return names;
    }
    const std::string_view value = option.ValueName;
    if (std::any_of(value.begin(), value.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
        return {};
    std::string words(value);
    std::replace(words.begin(), words.end(), '|', ' ');
    return words;
}

// What follows each option that takes a value: its words, a file, or
// nothing to offer; then the options themselves.
std::string ValueCases(std::string &words) {
    std::string fileOptions;
    std::string wordCases;
    std::string valueOptions;
    const auto add = [](std::string &list, std::string_view names) {
        list += (list.empty() ? "" : "|") + std::string(names);
    };
    for (const OptionSpec &option : OptionTable()) {
        words += ' ' + std::string(option.Long) + (option.Short.empty() ? "" : ' ' + std::string(option.Short));
        if (option.ValueName.empty()) continue;
        const std::string choices = Choices(option);
        if (option.ValueName == "FILE") {
            add(fileOptions, Names(option));
        } else if (!choices.empty()) {
            wordCases += "        " + Names(option) + ")\n            COMPREPLY=($(compgen -W '" + choices +
                         "' -- \"$cur\"))\n            return ;;\n";
        } else {
            add(valueOptions, Names(option));
        }
    }
    for (const table_text::InputColumn &column : table_text::kInputColumns) {
        if (!column.Entry) continue;
        const std::string name = "--" + std::string(column.Key);
        words += ' ' + name;
        add(valueOptions, name);
    }
    std::string cases = wordCases;
    if (!fileOptions.empty())
        cases +=
            "        " + fileOptions + ")\n            COMPREPLY=($(compgen -f -- \"$cur\"))\n            return ;;\n";
    if (!valueOptions.empty())
        cases += "        " + valueOptions + ")\n            COMPREPLY=()\n            return ;;\n";
    return cases;
}

} // namespace

std::string BashCompletion() {
    std::string words;
    const std::string cases = ValueCases(words);
    return "# bash completion for talvern-cli, generated from its option table\n"
           "_talvern_cli() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    case $prev in\n" +
           cases +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" +
           words.substr(1) +
           "' -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _talvern_cli talvern-cli\n";
}

} // namespace talvern::cli
