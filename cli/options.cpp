/*
 * Turns a command line into an Options value and, on failure, into a single message. ParseOptions
 * walks the arguments in order: plain words become the input path, and each option is looked up in
 * kOptions, the one table that also drives the help text and OptionTable. Options that take an
 * entry name such as "--m1" store the text in Entries. Each row of kOptions holds a setter that
 * checks its value and writes into Options through ParseState, often also marking that an option
 * of some kind was given. Only after every argument is read does Conclude set the default
 * correction and refuse options that do not go together. The first error stops the parse.
 */
#include "cli/options.h"

#include "number_text/number_text.h"
#include "stats/measures.h"
#include "table_text/sources.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace talvern::cli {

// State shared by every setter during one parse. Value refers to the ParsedOptions being filled,
// so it must outlive this state. CorrectionGiven records an explicit --correction, so Conclude
// supplies the rules' default factor only when none was given, whatever order --correction and
// --window-rules come in.
struct ParseState {
    Options &Value;
    bool CorrectionGiven = false;
};

namespace {

using namespace table_text;

// The common refusal text, e.g. ("--sides", "3", "1 or 2") gives: option --sides: "3" is not 1 or
// 2.
std::string OptionValueError(std::string_view option, std::string_view value, std::string_view expected) {
    return "option " + std::string(option) + ": \"" + std::string(value) + "\" is not " + std::string(expected);
}

// One "KEY=NAME" item of a --map list, taken off its front: the item as
// given, and its key and name without the spaces around them.
struct MapItem {
    // Item is kept untrimmed so that a refusal can quote it as typed, and so SetMap can pass it on
    // unchanged.
    std::string_view Item, Key, Name;
};
// Consumes one item from the front of `list`. For "m1 = a, sd1=b" it returns item "m1 = a", key
// "m1" and name "a", and leaves " sd1=b". With no comma the whole rest is the item and `list`
// becomes empty, so a trailing comma ("m1=a,") ends the loop with no further item. An item without
// '=' has the whole item as its key and an empty name.
MapItem TakeMapItem(std::string_view &list) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    const std::size_t equals = item.find('=');
    return {item, number_text::TrimBlanks(item.substr(0, equals)),
            equals == std::string_view::npos ? "" : number_text::TrimBlanks(item.substr(equals + 1))};
}

// Reads "KEY=NAME,KEY=NAME" (spaces around each part are not part of it)
// into `columns`, refusing a key given twice, here or in an earlier --map,
// and a column given to two keys.
std::string ParseMap(std::string_view list, ColumnNames &columns, MappedKeys &mapped) {
    // Items are handled one at a time, so a duplicate inside one list is caught against the items
    // that came before it in that same list.
    while (!list.empty()) {
        const auto [item, key, name] = TakeMapItem(list);
        const std::size_t index = KeyIndex(key);
        // The key must be one KeyIndex knows (kKeyCount means unknown), and the name must not be
        // empty. The refusal lists every key of kInputColumns in table order.
        if (index == kKeyCount || name.empty()) {
            std::string keys;
            for (const InputColumn &column : kInputColumns)
                keys += (keys.empty() ? "" : ", ") + std::string(column.Key);
            return OptionValueError("--map", item, "KEY=NAME with KEY one of " + keys);
        }
        // The pair as understood, after trimming, so that a refusal shows both sides in the same
        // form.
        const std::string given = '"' + std::string(key) + '=' + std::string(name) + '"';
        // Rebuilds an earlier mapping from the stored column name, which may come from a previous
        // --map option because `columns` and `mapped` persist in Options.Table.
        const auto earlier = [&](std::size_t k) {
            return '"' + std::string(kInputColumns[k].Key) + '=' + columns[k] + '"';
        };
        // A repeated key is refused rather than overwritten, so "--map m1=a --map m1=b" fails
        // instead of the last one winning.
        if (mapped[index])
            return "option --map: key " + std::string(key) + " is given twice (" + earlier(index) + " and " + given +
                   ')';
        // Checks every key mapped so far, by this --map or an earlier one, so that no column feeds
        // two keys; SameColumnName decides what counts as the same name.
        for (std::size_t other = 0; other < kKeyCount; ++other) {
            if (mapped[other] && SameColumnName(name, columns[other])) {
                return "option --map: column \"" + std::string(name) + "\" is given to two keys (" + earlier(other) +
                       " and " + given + ')';
            }
        }
        // Recorded only after both checks pass, so a refused item changes nothing in `columns` or
        // `mapped`.
        columns[index] = std::string(name);
        mapped[index] = true;
    }
    return {};
}

// A value among a few words: the first choice whose word is `value`, or the
// refusal naming the words.
template <typename T> struct Word {
    std::string_view Text;
    T Value;
};
// Linear search with an exact, case-sensitive comparison: "CSV" does not match "csv". On refusal
// `out` is left as it was, and the returned message lists `expected` rather than every word, which
// is why synonyms such as "nct" stay out of the message.
template <typename T, std::size_t N>
std::string Choose(std::string_view name, std::string_view value, const std::array<Word<T>, N> &words,
                   std::string_view expected, T &out) {
    for (const Word<T> &word : words) {
        if (word.Text == value) {
            out = word.Value;
            return {};
        }
    }
    return OptionValueError(name, value, expected);
}

// "95" and "0.95" both mean 95%.
std::string ParseLevel(std::string_view name, std::string_view text, double &level) {
    // A blank value is refused even if ReadNumber would read it, so "--level=" is never taken as
    // some level. The range itself is judged by LevelFraction, which returns none for a value
    // outside what the message describes.
    const number_text::ParsedNumber number = number_text::ReadNumber(text);
    const std::optional<double> fraction =
        number.Error || number_text::IsBlank(text) ? std::nullopt : LevelFraction(number.Value);
    if (!fraction)
        return OptionValueError(name, text, "a level between 0 and 1 (0.95) or a percentage from 50 to 100 (95)");
    level = *fraction;
    return {};
}

// The upper bound given in the refusal message and checked by SetThreads.
constexpr unsigned kMaxThreads = 1024;

std::string SetThreads(std::string_view name, std::string_view text, ParseState &s) {
    unsigned threads = 0;
    // from_chars reads unsigned digits only, with no blanks and no sign, so " 4", "+4" and "-4"
    // are refused. The end check refuses trailing text ("4x"), and an overflowing number comes
    // back as an error code; 0 and anything above kMaxThreads are refused too.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), threads);
    if (ec != std::errc() || end != text.data() + text.size() || threads < 1 || threads > kMaxThreads)
        return OptionValueError(name, text, "a number of threads from 1 to " + std::to_string(kMaxThreads));
    s.Value.Table.Threads = threads;
    return {};
}

// "jsonl" and "json-lines" are synonyms for the same form. When no --format is given OutputForm
// keeps its initial value, which Conclude tells apart from an explicit choice when it checks
// --report.
std::string SetFormat(std::string_view name, std::string_view v, ParseState &s) {
    static constexpr std::array<Word<Format>, 4> kWords{{{"text", Format::Text},
                                                         {"csv", Format::Csv},
                                                         {"jsonl", Format::JsonLines},
                                                         {"json-lines", Format::JsonLines}}};
    return Choose(name, v, kWords, "text, csv or jsonl", s.Value.OutputForm);
}

std::string SetDelimiter(std::string_view name, std::string_view v, ParseState &s) {
    // "auto" stores the character 0, which stands for detection from the header. Each separator
    // can be given by name or as the character itself, including a literal tab.
    static constexpr std::array<Word<char>, 7> kWords{
        {{"auto", 0}, {"comma", ','}, {",", ','}, {"tab", '\t'}, {"\t", '\t'}, {"semicolon", ';'}, {";", ';'}}};
    return Choose(name, v, kWords, "auto, comma, tab or semicolon", s.Value.Table.Delimiter);
}

std::string SetCi(std::string_view name, std::string_view v, ParseState &s) {
    using stats::CiMethod;
    // "nct" is an accepted short form of "noncentral-t"; the refusal message names only the long
    // words.
    static constexpr std::array<Word<CiMethod>, 4> kWords{{{"noncentral-t", CiMethod::NoncentralT},
                                                           {"nct", CiMethod::NoncentralT},
                                                           {"normal", CiMethod::Normal},
                                                           {"none", CiMethod::None}}};
    return Choose(name, v, kWords, "noncentral-t, normal or none", s.Value.Table.Extras.Method);
}

std::string SetCorrection(std::string_view name, std::string_view v, ParseState &s) {
    using stats::Correction;
    static constexpr std::array<Word<Correction>, 2> kWords{
        {{"table", Correction::Table}, {"exact", Correction::Exact}}};
    // Marked before the word is checked; a bad word ends the parse anyway, so the flag only
    // matters when the value was accepted.
    s.CorrectionGiven = true;
    return Choose(name, v, kWords, "table or exact", s.Value.Table.Extras.Factor);
}

// --level and --mean-ci-level share one parser and differ only in the field they fill.
std::string SetLevel(std::string_view name, std::string_view v, ParseState &s) {
    return ParseLevel(name, v, s.Value.Table.Extras.Level);
}
std::string SetMeanCiLevel(std::string_view name, std::string_view v, ParseState &s) {
    return ParseLevel(name, v, s.Value.Table.MeanCiLevel);
}
// --map's yi=NAME and vi=NAME name the columns a pooled table's yi and vi
// are read from; the other keys go to ParseMap.
std::string SetMap(std::string_view, std::string_view v, ParseState &s) {
    // Items that are not yi or vi are collected here, as typed and joined by commas, for ParseMap.
    // For "yi=g, m1=a" the pooled yi column becomes "g" and ParseMap receives " m1=a". When
    // nothing remains, ParseMap returns no error at once.
    std::string rest;
    while (!v.empty()) {
        const auto [item, key, name] = TakeMapItem(v);
        // Only a yi or vi item with a name is taken here; the pooled columns are not entered in
        // Table.Mapped, so they escape ParseMap's duplicate checks.
        if ((key == "yi" || key == "vi") && !name.empty()) {
            (key == "yi" ? s.Value.Pool.YiColumn : s.Value.Pool.ViColumn) = std::string(name);
            continue;
        }
        rest += (rest.empty() ? "" : ",") + std::string(item);
    }
    return ParseMap(rest, s.Value.Table.Columns, s.Value.Table.Mapped);
}
std::string SetPool(std::string_view name, std::string_view v, ParseState &s) {
    // ParseModel decides which spellings are accepted; the message lists the models named in the
    // help.
    const std::optional<stats::PoolModel> model = stats::ParseModel(v);
    if (!model) return OptionValueError(name, v, "FE, EE, DL, REML, PM, ML, HE, SJ or EB");
    // PoolGiven is what Conclude requires before it accepts any of the other pooling options.
    s.Value.PoolGiven = true;
    s.Value.Pool.Pool.Model = *model;
    return {};
}
std::string SetPoolTest(std::string_view name, std::string_view v, ParseState &s) {
    const std::optional<stats::PoolTest> test = stats::ParseTest(v);
    if (!test) return OptionValueError(name, v, "z, knha or adhoc");
    // The pooling options other than --pool set PoolingOptionGiven, so Conclude can refuse them
    // without --pool or beside one comparison.
    s.Value.PoolingOptionGiven = true;
    s.Value.Pool.Pool.Test = *test;
    return {};
}
std::string SetSubgroup(std::string_view, std::string_view v, ParseState &s) {
    s.Value.PoolingOptionGiven = true;
    // Blanks around the column name are dropped, as for --map names.
    s.Value.Pool.Subgroup = std::string(number_text::TrimBlanks(v));
    return {};
}
std::string SetTrimFill(std::string_view name, std::string_view v, ParseState &s) {
    static constexpr std::array<Word<stats::TrimFillEstimator>, 2> kWords{
        {{"L0", stats::TrimFillEstimator::L0}, {"R0", stats::TrimFillEstimator::R0}}};
    s.Value.PoolingOptionGiven = true;
    return Choose(name, v, kWords, "L0 or R0", s.Value.Pool.TrimFill);
}
std::string SetEgger(std::string_view name, std::string_view v, ParseState &s) {
    // The value says whether Egger's predictor comes from the group sizes: "se" is false and
    // "sizes" is true.
    static constexpr std::array<Word<bool>, 2> kWords{{{"se", false}, {"sizes", true}}};
    s.Value.PoolingOptionGiven = true;
    return Choose(name, v, kWords, "se or sizes", s.Value.Pool.EggerBySizes);
}
std::string SetMeasure(std::string_view name, std::string_view v, ParseState &s) {
    // MeasureByName's result doubles as the test: an empty result means the name is unknown, and
    // it stays stored as empty.
    s.Value.Table.Measure = stats::MeasureByName(v);
    if (s.Value.Table.Measure) return {};
    std::string names;
    // The refusal lists every measure in MeasureTable order, so the message always follows the
    // library's table.
    for (const stats::MeasureInfo &info : stats::MeasureTable())
        names += (names.empty() ? "" : ", ") + std::string(info.Name);
    return OptionValueError(name, v, "one of " + names);
}
std::string SetReport(std::string_view name, std::string_view v, ParseState &s) {
    static constexpr std::array<Word<bool>, 1> kWords{{{"apa", true}}};
    return Choose(name, v, kWords, "apa", s.Value.Table.ReportApa);
}
// Plan.Question holds an optional value, which cannot bind to Choose's T&, so the word is chosen
// into a local first and then assigned.
std::string SetPlan(std::string_view name, std::string_view v, ParseState &s) {
    static constexpr std::array<Word<PlanQuestion>, 3> kWords{
        {{"n", PlanQuestion::Sizes}, {"power", PlanQuestion::Power}, {"d", PlanQuestion::D}}};
    PlanQuestion question{};
    std::string error = Choose(name, v, kWords, "n, power or d", question);
    s.Value.Plan.Question = question;
    return error;
}
// A planning number: any finite number here; the library judges its range.
std::string PlanNumber(std::string_view name, std::string_view text, double &out, ParseState &s) {
    // A blank value is refused here as well. Beyond that any number ReadNumber accepts is taken,
    // and the planning library judges its range later.
    const number_text::ParsedNumber number = number_text::ReadNumber(text);
    if (number.Error || number_text::IsBlank(text)) return OptionValueError(name, text, "a number");
    out = number.Value;
    // Any planning number marks OtherGiven, so ConcludePlan can say that these options need
    // --plan.
    s.Value.Plan.OtherGiven = true;
    return {};
}
std::string SetPlanD(std::string_view name, std::string_view v, ParseState &s) {
    // emplace() gives D a value and hands PlanNumber a reference to it, so D counts as given as
    // soon as this option appears.
    return PlanNumber(name, v, s.Value.Plan.D.emplace(), s);
}
// A power is written as a level is: "0.8" or "80".
std::string SetPlanPower(std::string_view name, std::string_view v, ParseState &s) {
    // Set before the value is checked, matching the other planning setters; a refusal ends the
    // parse either way.
    s.Value.Plan.OtherGiven = true;
    const number_text::ParsedNumber number = number_text::ReadNumber(v);
    // The same rule as ParseLevel, "0.8" or "80", with a message that speaks of power.
    const std::optional<double> fraction =
        number.Error || number_text::IsBlank(v) ? std::nullopt : LevelFraction(number.Value);
    if (!fraction)
        return OptionValueError(name, v, "a power between 0 and 1 (0.8) or a percentage from 50 to 100 (80)");
    s.Value.Plan.Power = *fraction;
    return {};
}
std::string SetRatio(std::string_view name, std::string_view v, ParseState &s) {
    return PlanNumber(name, v, s.Value.Plan.Ratio, s);
}
std::string SetAlpha(std::string_view name, std::string_view v, ParseState &s) {
    return PlanNumber(name, v, s.Value.Plan.Alpha, s);
}
std::string SetSides(std::string_view name, std::string_view v, ParseState &s) {
    // The words are the digits themselves, so "1" and "2" are the only values accepted: "one" or
    // "2.0" is refused.
    static constexpr std::array<Word<int>, 2> kWords{{{"1", 1}, {"2", 2}}};
    s.Value.Plan.OtherGiven = true;
    return Choose(name, v, kWords, "1 or 2", s.Value.Plan.Sides);
}
std::string SetCer(std::string_view name, std::string_view text, ParseState &s) {
    const number_text::ParsedNumber number = number_text::ReadNumber(text);
    // Written as a negated range test so that a NaN, which fails every comparison, is refused too;
    // 0 and 1 themselves are outside the range.
    if (number.Error || number_text::IsBlank(text) || !(number.Value > 0.0 && number.Value < 1.0))
        return OptionValueError(name, text, "a control event rate between 0 and 1 (0.2)");
    s.Value.Table.Extras.Cer = number.Value;
    // A control event rate makes sense only with the extras, so giving it turns them on.
    s.Value.Table.WithExtras = true;
    return {};
}
// "M,SD,N": an arm's mean, SD and size (whole); the library judges the range.
std::string AddArm(std::string_view name, std::string_view text, ParseState &s) {
    std::array<double, 3> numbers{};
    std::string_view rest = text;
    // Exactly three comma-separated parts: a comma must follow the first two parts and must not
    // follow the third. "10,2" fails at the second part (no comma where one is needed) and
    // "10,2,30,4" fails at the third (a comma remains).
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::size_t comma = rest.find(',');
        if ((comma == std::string_view::npos) != (i + 1 == numbers.size()))
            return OptionValueError(name, text, "an arm's mean, SD and size: M,SD,N");
        const std::string_view part = number_text::TrimBlanks(rest.substr(0, comma));
        const number_text::ParsedNumber number = number_text::ReadNumber(part);
        // Each part is trimmed and must not be empty, so "10, ,30" is refused.
        if (number.Error || part.empty()) return OptionValueError(name, text, "an arm's mean, SD and size: M,SD,N");
        numbers[i] = number.Value;
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    // N must be whole and at most 9e15 in size, which keeps the conversion to int64 exact. A NaN
    // fails the negated test. Negative sizes pass here and are left to the library to judge.
    if (!(std::fabs(numbers[2]) <= 9e15) || numbers[2] != std::floor(numbers[2]))
        return OptionValueError(name, text, "an arm's mean, SD and size: M,SD,N with N whole");
    s.Value.Arms.push_back({numbers[0], numbers[1], static_cast<std::int64_t>(numbers[2])});
    return {};
}
std::string SetOutput(std::string_view, std::string_view v, ParseState &s) {
    // The path is kept exactly as given, with no trimming.
    s.Value.OutputPath = std::string(v);
    return {};
}

// The options that take no value set a flag.
template <auto Flag> std::string Set(std::string_view, std::string_view, ParseState &s) {
    // Flag is a lambda passed as a template argument, so each flag option gets its own setter with
    // no state of its own; the value argument is ignored, and ApplyOption passes an empty one.
    Flag(s.Value);
    return {};
}
constexpr auto kHelp = [](Options &o) { o.Help = true; };
constexpr auto kVersion = [](Options &o) { o.Version = true; };
constexpr auto kExtras = [](Options &o) { o.Table.WithExtras = true; };
constexpr auto kDecimalComma = [](Options &o) { o.Table.DecimalComma = true; };
constexpr auto kWindowRules = [](Options &o) { o.Table.EntryRules = number_text::Rules::Window; };
constexpr auto kStrict = [](Options &o) { o.Strict = true; };
constexpr auto kSpreadsheetSafe = [](Options &o) { o.Table.SpreadsheetSafe = true; };
constexpr auto kQuiet = [](Options &o) { o.Quiet = true; };
// --nnt adds columns of the extras, so it turns the extras on as well.
constexpr auto kNnt = [](Options &o) {
    o.Table.Extras.Nnt = true;
    o.Table.WithExtras = true;
};
// Like the valued planning options, --paired marks OtherGiven so that it is refused without
// --plan.
constexpr auto kPaired = [](Options &o) {
    o.Plan.Paired = true;
    o.Plan.OtherGiven = true;
};
// Marks a pooling option so that Conclude requires --pool with it.
constexpr auto kLeaveOneOut = [](Options &o) {
    o.Pool.LeaveOneOut = true;
    o.PoolingOptionGiven = true;
};
constexpr auto kByteOrderMark = [](Options &o) { o.ByteOrderMark = true; };

using enum HelpSection;

// In the order --help lists them within a section.
const std::array kOptions{
    OptionSpec{"--window-rules", "", "", false, Rules,
               "the window's rules exactly: an empty entry counts as 0,\n"
               "means and SDs are 0 or 0.00001 to 999999 in size, sizes are\n"
               "cut toward zero (\"20.9\" is 20), every entry must be positive\n"
               "and each group needs at least 3 subjects (both means empty or\n"
               "not positive gives the pooled SD alone); its messages are the\n"
               "window's, word for word.",
               Set<kWindowRules>},
    OptionSpec{"--map", "", "KEY=NAME[,KEY=NAME...]", true, Table,
               "read KEY (id, m1, sd1, n1, m2, sd2, n2, ...) from column\n"
               "NAME, e.g.\n"
               "--map m1=mean_ctrl,sd1=sd_ctrl,n1=n_ctrl,id=study\n"
               "(repeatable; spaces around KEY and NAME are dropped); KEY\n"
               "is any column of SOURCES below. Nothing is guessed: before\n"
               "any row, with status 2, talvern-cli refuses a key that is\n"
               "given twice (in one --map or two: \"--map m1=a --map m1=b\";\n"
               "the last does not win), a column given to two keys (both\n"
               "by --map, or one by --map and one by its own name, as\n"
               "\"--map m2=m1\" beside a column m1), and a NAME that is not a\n"
               "column of the header.",
               SetMap},
    OptionSpec{"--delimiter", "-d", "auto|comma|tab|semicolon", true, Table,
               "the field separator (default auto: whichever of comma, tab\n"
               "and semicolon the header line holds most, outside quotes; on\n"
               "a tie the first in that order)",
               SetDelimiter},
    OptionSpec{"--decimal-comma", "", "", true, Table,
               "read numbers written with a decimal comma, \"12,5\" as 12.5,\n"
               "as European spreadsheets save them (usually with\n"
               "semicolons); in every column but the id and those passed\n"
               "through. A point is then refused, as it could be a thousands\n"
               "separator (\"1.234\"). Without it, a refusal of \"12,5\"\n"
               "suggests it.",
               Set<kDecimalComma>},
    OptionSpec{"--mean-ci-level", "", "P", true, Table,
               "the level of the means' intervals ci1_lower ... ci2_upper\n"
               "for rows without a ci_level (default 95%; not --level, which\n"
               "is the level of the intervals written)",
               SetMeanCiLevel},
    OptionSpec{"--measure", "", "NAME", true, Table,
               "what yi and vi hold, by metafor's names (see DESIGNS): SMD\n"
               "(the default) keeps a table of mixed designs on the d scale,\n"
               "each row taking its design's nearest d-scale measure; a\n"
               "row whose design cannot give the measure asked for is\n"
               "refused, naming the measures it has. Given, a table without\n"
               "another design's columns gets the designs' columns too.",
               SetMeasure},
    OptionSpec{"--format", "-f", "csv|jsonl|text", false, Output,
               "csv (the default for a table), jsonl (JSON Lines: one object\n"
               "per row), or text (the default for one comparison)",
               SetFormat},
    OptionSpec{"--output", "-o", "FILE", false, Output, "write to FILE instead of standard output", SetOutput},
    OptionSpec{"--bom", "", "", false, Output,
               "start the output with UTF-8's byte-order mark, by which Excel\n"
               "reads a csv file's names and ids as UTF-8 rather than in the\n"
               "system's code page (csv and text; not jsonl)",
               Set<kByteOrderMark>},
    OptionSpec{"--report", "", "apa", false, Output,
               "one comparison as the line a paper needs, APA style:\n"
               "Cohen's d with its interval at --level (--ci says how), e.g.\n"
               "d = 0.67, 95% CI [0.02, 1.30]; for a table, the designs'\n"
               "columns and a last one, report, with each Complete row's line\n"
               "(see DESIGNS)",
               SetReport},
    OptionSpec{"--spreadsheet-safe", "", "", false, Output,
               "in CSV, a text cell that a spreadsheet would run as a formula\n"
               "(one starting with =, +, -, @, a tab or a carriage return\n"
               "that is not a number, as \"=1+1\" or \"@SUM(A1)\") is written\n"
               "after an apostrophe, \"'=1+1\", which the spreadsheet shows as\n"
               "text: the ids, the columns passed through and their names.\n"
               "Numbers, negative ones included (\"-2.5\"), are never touched;\n"
               "JSON Lines is written as it is.",
               Set<kSpreadsheetSafe>},
    OptionSpec{"--threads", "", "N", false, Output,
               "compute the rows on N threads (default: one per core); the\n"
               "output is the same, byte for byte, for any N",
               SetThreads},
    OptionSpec{"--quiet", "-q", "", false, Output,
               "no progress line: without it, a table that takes more than\n"
               "a second shows one on standard error, when that is a\n"
               "terminal and the output is not: rows written, rows per\n"
               "second and, for a file, the share read and the time left",
               Set<kQuiet>},
    OptionSpec{"--extras", "-x", "", false, Output, "add the columns of EXTRAS below, for Complete rows", Set<kExtras>},

    OptionSpec{"--ci", "", "noncentral-t|normal|none", false, Extras,
               "noncentral-t (the default): the interval of the noncentrality\n"
               "of t = d sqrt(N1 N2 / (N1 + N2)) with df = N1 + N2 - 2, divided\n"
               "by sqrt(N1 N2 / (N1 + N2)); the unbiased d's interval is that\n"
               "one times the bias-correction factor. Exact for every t and\n"
               "df: each bound is within 1e-9 of the exact inversion of the\n"
               "noncentral t distribution (relative, or absolute below 1),\n"
               "computed by quadrature of the distribution's integral; the\n"
               "largest error measured against an independent long-double\n"
               "inversion is below 1e-11. Only |t| > 1e300 or a level above\n"
               "1 - 2e-15 gets the normal approximation, and its ci_method\n"
               "says so. normal: estimate -/+ z times its standard error.\n"
               "none: no interval columns.",
               SetCi},
    OptionSpec{"--level", "", "P", false, Extras,
               "the confidence level: a fraction between 0 and 1 (0.95), or\n"
               "a percentage from 50 to below 100 (95); anything else\n"
               "(\"1.5\", \"5\", \"100\") is refused (default 95%)",
               SetLevel},
    OptionSpec{"--correction", "", "table|exact", false, Extras,
               "the factor behind yi, vi, unbiased_d_var, unbiased_d_se and\n"
               "the unbiased d's interval: exact by default, as metafor's\n"
               "escalc (yi and vi are then escalc's), table with\n"
               "--window-rules (the window's, as in unbiased_d). The eight\n"
               "statistics always use the table.",
               SetCorrection},
    OptionSpec{"--nnt", "", "", false, Extras,
               "with the extras, the number needed to treat of Cohen's d by\n"
               "Kraemer & Kupfer, 1 / (2 Phi(d / sqrt 2) - 1): nnt_kk and,\n"
               "with intervals, nnt_kk_ci_from and nnt_kk_ci_to (see NUMBER\n"
               "NEEDED TO TREAT)",
               Set<kNnt>},
    OptionSpec{"--cer", "", "CER", false, Extras,
               "with the extras and --nnt's columns, Furukawa's number needed\n"
               "to treat for the control event rate CER (0 < CER < 1),\n"
               "1 / (Phi(d + Phi^-1(CER)) - CER): nnt_furukawa, and with\n"
               "intervals nnt_furukawa_ci_from and nnt_furukawa_ci_to",
               SetCer},
    OptionSpec{"--plan", "", "n|power|d", false, Plan,
               "answer a question of planning instead of reading comparisons:\n"
               "n, the smallest sizes that reach --power for --d (with the\n"
               "power they give); power, the power of --d with --n1 and\n"
               "--n2; d, the smallest d that --n1 and --n2 detect with\n"
               "--power. Written in --format (text by default) as the\n"
               "columns design, sides, alpha, d, n1, n2, power, df,\n"
               "critical_t, ncp (see PLANNING)",
               SetPlan},
    OptionSpec{"--d", "", "D", false, Plan, "the standardized mean difference (d, or d_z with --paired)", SetPlanD},
    OptionSpec{"--power", "", "P", false, Plan,
               "the power wanted: a fraction (0.8) or a percentage (80), above\n"
               "alpha and below 1",
               SetPlanPower},
    OptionSpec{"--ratio", "", "R", false, Plan, "for --plan n, n2 / n1 (default 1): n2 is R n1 rounded up", SetRatio},
    OptionSpec{"--alpha", "", "A", false, Plan, "the test's level, above 0 and below 0.5 (default 0.05)", SetAlpha},
    OptionSpec{"--sides", "", "1|2", false, Plan,
               "a two-sided test (the default: both tails count), or a\n"
               "one-sided test in the direction of d",
               SetSides},
    OptionSpec{"--paired", "", "", false, Plan,
               "paired data: --n1 is the number of pairs, d is d_z (the mean\n"
               "difference over the SD of the differences)",
               Set<kPaired>},
    OptionSpec{"--arm", "", "M,SD,N", false, Arms,
               "an arm's mean, SD and size; two or more --arm are combined\n"
               "into one group (see COMBINED ARMS)",
               AddArm},
    OptionSpec{"--pool", "", "MODEL", true, Pooling,
               "pool the table's studies instead of writing its rows: FE\n"
               "(fixed effect, also EE) or random effects with tau^2 by DL,\n"
               "REML, PM, ML, HE, SJ or EB. The studies' yi and vi come from\n"
               "columns yi and vi (as metafor's escalc writes them; --map\n"
               "yi=NAME,vi=NAME names others), or else from the rows\n"
               "computed first, which must be on one measure (--measure)",
               SetPool},
    OptionSpec{"--pool-test", "", "z|knha|adhoc", true, Pooling,
               "the pooled estimate's test and interval: z (default), knha\n"
               "(Hartung-Knapp-Sidik-Jonkman, t with k - 1 df) or adhoc\n"
               "(knha with its scale factor at least 1); at --level",
               SetPoolTest},
    OptionSpec{"--subgroup", "", "COLUMN", true, Pooling,
               "pool each subgroup named in COLUMN on its own as well, and\n"
               "test their differences (Q_between)",
               SetSubgroup},
    OptionSpec{"--leave-one-out", "", "", true, Pooling, "one record per study, pooled without it (group: its id)",
               Set<kLeaveOneOut>},
    OptionSpec{"--trimfill", "", "L0|R0", true, Pooling,
               "trim-and-fill's estimator of the missing studies (default L0)", SetTrimFill},
    OptionSpec{"--egger", "", "se|sizes", true, Pooling,
               "Egger's test's predictor: each study's standard error\n"
               "(default), or sqrt(1/n1 + 1/n2) from the groups' sizes, for\n"
               "standardised mean differences",
               SetEgger},
    OptionSpec{"--strict", "", "", false, Summary,
               "partial rows (PooledSDOnly, MeanDiffOnly) and rows whose\n"
               "sources disagree count as refused",
               Set<kStrict>},
    OptionSpec{"--help", "-h", "", false, Program, "this text", Set<kHelp>},
    OptionSpec{"--version", "", "", false, Program, "the version", Set<kVersion>},
};

// The option `name` ("-f", "--format") names, or null.
const OptionSpec *FindOption(std::string_view name) {
    // A short form is compared only when an option has one, so an empty Short never matches
    // anything.
    const auto found = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionSpec &option) {
        return name == option.Long || (!option.Short.empty() && name == option.Short);
    });
    return found == kOptions.end() ? nullptr : &*found;
}

// The entry a single comparison's option ("--m1") gives, or none.
std::optional<std::size_t> EntryOption(std::string_view name) {
    // Only the long form "--KEY" names an entry, and only for a key of kInputColumns that has an
    // Entry. For "--m1" the result is the index of m1's entry; "-m1", or a key without an Entry,
    // gives none.
    const std::size_t key = name.starts_with("--") ? KeyIndex(name.substr(2)) : kKeyCount;
    if (key == kKeyCount || !kInputColumns[key].Entry) return std::nullopt;
    return static_cast<std::size_t>(*kInputColumns[key].Entry);
}

// The table-only options by name: "--map, --delimiter, ... and --measure",
// or those of pooling: "--pool, --pool-test, ... and --egger"
std::string TableOnlyNames(bool pooling) {
    // Table-only options are split by section: pooling gives the Pooling ones, otherwise every
    // other table-only option is listed, in kOptions order.
    std::vector<std::string_view> names;
    for (const OptionSpec &option : kOptions) {
        if (option.TableOnly && (option.Section == Pooling) == pooling) names.push_back(option.Long);
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Joins the names as prose: one name alone, two as "a and b", three or more as "a, b and
        // c".
        text += i == 0 ? "" : (i + 1 == names.size() ? " and " : ", ");
        text += names[i];
    }
    return text;
}

// A file's name (or "-"): the input table. Returns an error for a second one.
std::string SetInput(std::string_view arg, Options &o) {
    // A second positional argument is refused and names both, whether either one is a file name or
    // "-".
    if (o.InputPath) return "only one input file can be given (\"" + *o.InputPath + "\", \"" + std::string(arg) + "\")";
    o.InputPath = std::string(arg);
    return {};
}

// One option at args[i], with its value, from the next argument where it
// takes one and is not written "--name=value" (i then moves past it).
std::string ApplyOption(std::span<const std::string_view> args, std::size_t &i, ParseState &state) {
    const std::string_view arg = args[i];
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // The "=value" form is recognised only after "--", so "-f=csv" is looked up whole and is an
    // unknown option. The value runs from the first '=', so "--map=m1=a" gives the value "m1=a".
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
    }
    const OptionSpec *option = FindOption(name);
    const std::optional<std::size_t> entry = option ? std::nullopt : EntryOption(name);
    // A flag takes no "=value": "--strict=yes" is no option.
    if ((option == nullptr && !entry) || (option && option->ValueName.empty() && value))
        return "unknown option " + std::string(name) + " (see --help)";
    // Recorded for every table-only option, pooling ones included; Conclude and ConcludePlan use
    // it to refuse table options beside one comparison, --plan or --arm.
    if (option) state.Value.TableOnlyOptionGiven |= option->TableOnly;
    // A flag consumes no following argument, so "--quiet file.csv" still reads file.csv as the
    // input.
    if (option && option->ValueName.empty()) return option->Apply(name, {}, state);
    if (!value) {
        if (i + 1 == args.size()) return "option " + std::string(name) + " needs a value";
        // The next argument is taken even if it starts with '-', so "--m1 -5" gives -5; `i` moves
        // past it so the main loop does not read it again.
        value = args[++i];
    }
    if (entry) {
        // Entries are stored as raw text and checked later by whatever reads them; giving the same
        // entry twice keeps the last.
        state.Value.Entries[*entry] = std::string(*value);
        return {};
    }
    return option->Apply(name, *value, state);
}

// What no one option decides: the default correction, and options that do
// not go together.
// A planning question takes the sizes of the entries and nothing of a table.
std::string ConcludePlan(const Options &o) {
    const PlanOptions &plan = o.Plan;
    // With no question there is nothing to check unless a planning option appeared without --plan;
    // an empty string means no error.
    if (!plan.Question)
        return plan.OtherGiven ? "--d, --power, --ratio, --alpha, --sides and --paired need --plan" : "";
    for (std::size_t i = 0; i < number_text::kEntryCount; ++i) {
        // Of the entries, only N1 and N2 (the group sizes) mean something to a planning question.
        const bool size =
            i == static_cast<std::size_t>(stats::InputItem::N1) || i == static_cast<std::size_t>(stats::InputItem::N2);
        if (o.Entries[i] && !size) return "--plan takes the sizes --n1 and --n2, not the other entries";
    }
    if (o.InputPath || o.TableOnlyOptionGiven || o.Table.WithExtras || o.Table.ReportApa)
        return "--plan answers one question: it takes no table, --extras or --report";
    const bool n1 = o.Entries[static_cast<std::size_t>(stats::InputItem::N1)].has_value();
    // Paired data has one size, the number of pairs, so n2 counts as given.
    const bool n2 = plan.Paired || o.Entries[static_cast<std::size_t>(stats::InputItem::N2)].has_value();
    switch (*plan.Question) {
    // Finding the sizes needs d and power; n1 and n2 may still appear as entries but are not
    // required.
    case PlanQuestion::Sizes:
        if (!plan.D || !plan.Power) return "--plan n needs --d and --power";
        break;
    case PlanQuestion::Power:
        if (!plan.D || !n1 || !n2)
            return plan.Paired ? "--plan power needs --d and --n1" : "--plan power needs --d, --n1 and --n2";
        break;
    case PlanQuestion::D:
        if (!plan.Power || !n1 || !n2)
            return plan.Paired ? "--plan d needs --power and --n1" : "--plan d needs --power, --n1 and --n2";
        break;
    }
    return {};
}

// Runs only after every argument parsed cleanly. The order of checks decides which message a
// conflicting command line gets: --arm first, then planning, then one comparison against a table.
std::string Conclude(ParseState &state) {
    Options &o = state.Value;
    // Applied here, not at option time, so an explicit --correction wins whichever side of
    // --window-rules it was written on.
    if (!state.CorrectionGiven) o.Table.Extras.Factor = DefaultCorrection(o.Table.EntryRules);
    if (!o.Arms.empty()) {
        const bool entries =
            std::any_of(o.Entries.begin(), o.Entries.end(), [](const auto &e) { return e.has_value(); });
        // Combining arms is a mode of its own: entries, a table, planning, table options, extras
        // or a report beside it are all refused.
        if (entries || o.InputPath || o.Plan.Question || o.Plan.OtherGiven || o.TableOnlyOptionGiven ||
            o.Table.WithExtras || o.Table.ReportApa)
            return "--arm combines arms on its own: it takes no entries, table, --plan, --extras or --report";
        if (o.Arms.size() < 2) return "--arm needs two or more arms to combine";
        return {};
    }
    if (o.Plan.Question || o.Plan.OtherGiven) return ConcludePlan(o);

    // Any entry present means one comparison is being computed rather than a table.
    const bool single = std::any_of(o.Entries.begin(), o.Entries.end(), [](const auto &e) { return e.has_value(); });
    if (single && o.InputPath) return "give either the entries of one comparison (--m1 ... --n2) or a table, not both";
    if (single && (o.PoolGiven || o.PoolingOptionGiven))
        return TableOnlyNames(true) + " apply to a table, not to one comparison";
    if (single && o.TableOnlyOptionGiven) return TableOnlyNames(false) + " apply to a table, not to one comparison";
    if (o.PoolingOptionGiven && !o.PoolGiven)
        return "--pool-test, --subgroup, --leave-one-out, --trimfill and --egger need --pool";
    if (o.PoolGiven && o.Table.WithExtras) return "--pool writes pooled records, which have no --extras";
    // Text is refused for a table of rows but allowed when pooling, whose records may be written
    // as text.
    if (!single && o.OutputForm == Format::Text && !o.PoolGiven)
        return "--format text is for one comparison; a table is written as csv or jsonl";
    if (o.ByteOrderMark && o.OutputForm == Format::JsonLines)
        return "--bom is for csv and text: JSON Lines start with no byte-order mark";
    // Format::Default is the value OutputForm keeps when no --format was given, so only an
    // explicit --format is refused beside --report apa for one comparison or pooled output.
    if (o.Table.ReportApa && (single || o.PoolGiven) && o.OutputForm != Format::Default)
        return "--report apa writes one comparison as one line; it takes no --format";
    if (o.Table.Measure && o.Table.EntryRules == Rules::Window)
        return "--measure is for the research rules: --window-rules reads m1 ... n2 alone";
    return {};
}

} // namespace

// A view of the static table, valid for the whole run; other parts can read the option names from
// it without parsing anything.
std::span<const OptionSpec> OptionTable() noexcept {
    return kOptions;
}

std::string OptionHelp(HelpSection section) {
    // Help text starts at column 18. "  -q, --quiet" is 13 wide, so 5 spaces pad it to column 18.
    // "  -f, --format csv|jsonl|text" is 29 wide, so its help starts on the next line, indented
    // 18.
    constexpr std::size_t kHelpColumn = 18;
    const std::string indent(kHelpColumn, ' ');
    std::string text;
    for (const OptionSpec &option : kOptions) {
        if (option.Section != section) continue;
        std::string names = "  ";
        if (!option.Short.empty()) names += std::string(option.Short) + ", ";
        names += option.Long;
        if (!option.ValueName.empty()) names += ' ' + std::string(option.ValueName);
        text += names;
        // Beside the names where they leave two spaces, else below them.
        text += names.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - names.size(), ' ') : '\n' + indent;
        // Every newline inside the help text is followed by the indent, so continuation lines line
        // up under the first.
        for (const char c : option.Help) {
            text += c;
            if (c == '\n') text += indent;
        }
        text += '\n';
    }
    return text;
}

ParsedOptions ParseOptions(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    // `state` refers to parsed.Value, so every setter writes straight into the result that is
    // returned.
    ParseState state{parsed.Value};
    bool positionalOnly = false;
    // The loop stops at the first error, so later arguments are neither checked nor applied;
    // ApplyOption may move `i` past a value it consumed.
    for (std::size_t i = 0; i < args.size() && parsed.Error.empty(); ++i) {
        const std::string_view arg = args[i];
        // After "--" every argument is input, even one that looks like an option. A lone "-" is
        // input too, as is any argument that does not start with '-'.
        if (positionalOnly || arg == "-" || !arg.starts_with('-')) {
            parsed.Error = SetInput(arg, parsed.Value);
        } else if (arg == "--") {
            positionalOnly = true;
        } else {
            parsed.Error = ApplyOption(args, i, state);
        }
    }
    // Checks that depend on the whole command line run only when every argument was accepted.
    if (parsed.Error.empty()) parsed.Error = Conclude(state);
    return parsed;
}

} // namespace talvern::cli
