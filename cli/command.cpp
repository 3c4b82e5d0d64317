/*
 * Turns parsed arguments into one of four runs (arms combined into one group, a planning question,
 * a single comparison, or a table read from a file or standard input) and returns an exit status.
 * Run parses the options, answers help and version, opens the output file if one is named, writes
 * a byte order mark if asked, then picks the run in a fixed order: arms, then a plan question,
 * then any entry option, else a table. Each run writes results to out and refusals, notes and
 * summaries to err. A failed final flush of out turns any run's status into a usage error. Table
 * runs wrap the input in a counting source so that progress can compare bytes read with the file's
 * size.
 */
#include "cli/command.h"

#include "cli/files.h"
#include "cli/parallel_table.h"
#include "cli/progress.h"
#include "cli/terminal.h"
#include "number_text/number_text.h"
#include "stats/combined_arms.h"
#include "stats/power.h"
#include "table_text/outcome.h"
#include "table_text/plan_text.h"
#include "table_text/pooled_table.h"
#include "table_text/single_comparison.h"
#include "talvern_version.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace talvern::cli {
namespace {

using namespace table_text;

using stats::CalcKind;

// Deleter for FilePtr, so files opened here are closed on every return path; the streams passed
// into Run are never wrapped and so never closed here.
struct Closer {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, Closer>;

// Opens a table's file; returns the system's reason when it cannot. A
// directory opens on some systems and fails only at the first read.
std::string OpenInput(const std::string &path, FilePtr &file) {
    std::error_code ignored;
    // The error_code overload does not throw; if the check itself fails it yields false and the
    // open below is tried instead.
    if (std::filesystem::is_directory(PathFromUtf8(path), ignored)) return std::generic_category().message(EISDIR);
    file.reset(OpenFile(path, "rb"));
    return file ? std::string() : std::generic_category().message(errno);
}

// Counts the bytes read, for the share of a file done; reads at most 64 KiB
// at a time, so that the count moves smoothly.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(ByteSource &source) noexcept : source_(source) {}
    [[nodiscard]] std::size_t Read(char *buffer, std::size_t size) override {
        // A larger request is cut to 65536 bytes, e.g. a 1 MiB buffer is filled in 16 reads, each
        // adding to the count.
        const std::size_t n = source_.Read(buffer, std::min(size, std::size_t{1} << 16));
        bytes_ += static_cast<std::int64_t>(n);
        return n;
    }
    [[nodiscard]] bool Failed() const override { return source_.Failed(); }
    [[nodiscard]] std::int64_t Bytes() const noexcept { return bytes_; }

private:
    ByteSource &source_;
    std::int64_t bytes_ = 0;
};

// The size of a table's file, 0 when it is not a regular file.
std::int64_t FileSize(const std::optional<std::string> &path) {
    std::error_code error;
    // Standard input ("-") and an absent path have no known size; 0 tells the progress display
    // there is no total.
    if (!path || *path == "-") return 0;
    const std::filesystem::path file = PathFromUtf8(*path);
    // Pipes, devices and missing paths also give 0 rather than a size.
    if (!std::filesystem::is_regular_file(file, error)) return 0;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// The status of a run whose rows were of these kinds: partial rows, and rows
// whose sources disagree, count as refused with --strict.
int StatusOf(const std::array<std::int64_t, 4> &count, std::int64_t disagreeing, bool strict) {
    // The array is indexed by the CalcKind value, so it must have one slot per kind.
    const auto of = [&](CalcKind kind) { return count[static_cast<std::size_t>(kind)]; };
    const std::int64_t refused =
        of(CalcKind::Rejected) + (strict ? of(CalcKind::PooledSDOnly) + of(CalcKind::MeanDiffOnly) + disagreeing : 0);
    return refused > 0 ? kExitRefused : kExitOk;
}

// " (line 4)", " (lines 4, 9, ...)"
std::string Lines(const std::vector<std::int64_t> &lines, std::int64_t count) {
    std::string text = lines.size() == 1 ? " (line " : " (lines ";
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(lines[i]);
    return text + (count > static_cast<std::int64_t>(lines.size()) ? ", ...)" : ")");
}

// "talvern-cli: 2 of 300 rows not Complete: 1 MeanDiffOnly (line 4), 1
// Rejected (line 9)", then "talvern-cli: 1 of 300 rows have sources that
// disagree (line 12)"; nothing when every row is Complete and agrees.
std::string Summary(const TableResult &result) {
    const std::string of = " of " + std::to_string(result.Rows) + (result.Rows == 1 ? " row" : " rows");
    std::string text;
    // Everything not Complete counts as incomplete, so the three kinds listed below add up to this
    // number.
    const std::int64_t incomplete = result.Rows - result.Count[static_cast<std::size_t>(CalcKind::Complete)];
    if (incomplete > 0) {
        text = "talvern-cli: " + std::to_string(incomplete) + of + " not Complete:";
        bool first = true;
        // Complete is left out, and kinds with no rows are skipped, so the list never has empty
        // entries.
        for (const CalcKind kind : {CalcKind::PooledSDOnly, CalcKind::MeanDiffOnly, CalcKind::Rejected}) {
            const auto k = static_cast<std::size_t>(kind);
            if (result.Count[k] == 0) continue;
            text += first ? " " : ", ";
            first = false;
            text += std::to_string(result.Count[k]) + " " + std::string(KindName(kind)) +
                    Lines(result.FirstLines[k], result.Count[k]);
        }
        text += '\n';
    }
    if (result.Disagreeing > 0) {
        text += "talvern-cli: " + std::to_string(result.Disagreeing) + of + " have sources that disagree" +
                Lines(result.DisagreeingLines, result.Disagreeing) + '\n';
    }
    return text;
}

int RunSingle(const Options &options, std::FILE *out, std::FILE *err) {
    number_text::EntryTexts texts;
    for (std::size_t i = 0; i < number_text::kEntryCount; ++i) {
        // Entries not given become empty views, so every one of the kEntryCount slots is filled.
        texts[i] = options.Entries[i] ? std::string_view(*options.Entries[i]) : std::string_view{};
    }
    // Null unless extras were asked for; the CSV and JSON Lines writer and the text form then
    // leave them out.
    const stats::ExtrasOptions *extras = options.Table.WithExtras ? &options.Table.Extras : nullptr;

    if (options.OutputForm == Format::Default || options.OutputForm == Format::Text) {
        std::string text;
        // The APA form takes the extras options whether or not WithExtras is set.
        if (options.Table.ReportApa ? SingleComparisonApa(texts, options.Table.EntryRules, options.Table.Extras, text)
                                    : SingleComparisonText(texts, options.Table.EntryRules, extras, text)) {
            std::fputs(text.c_str(), out);
            return kExitOk;
        }
        // A refusal is no output: it goes where `> out.txt` does not hide it.
        std::fprintf(err, "talvern-cli: %s", text.c_str());
        return kExitRefused;
    }

    FileSink sink(out);
    // Formats other than Csv reaching here are written as JSON Lines.
    RowWriter writer(sink, options.OutputForm == Format::Csv ? OutputFormat::Csv : OutputFormat::JsonLines, extras, {});
    writer.WriteFormulasAsText(options.Table.SpreadsheetSafe);
    writer.WriteHeader();
    RowResult row;
    std::string message;
    stats::Extras x;
    std::optional<stats::ExtrasCalculator> calculator;
    if (extras != nullptr) calculator.emplace(*extras);
    // The fault's text is held in `message`, which lives until the function returns, and the row
    // is written as a record carrying it rather than sent to err.
    if (const auto fault = ComputeRow(texts, options.Table.EntryRules, calculator ? &*calculator : nullptr, x, row)) {
        message = FaultText(*fault, texts);
        row.Message = message;
    }
    writer.Write(row, {});
    writer.Flush();
    // The status is judged as for a table of one row with no disagreeing sources.
    std::array<std::int64_t, 4> count{};
    ++count[static_cast<std::size_t>(row.Kind)];
    return StatusOf(count, 0, options.Strict);
}

PlanForm FormOf(Format format) {
    // Default and any other format give the text form.
    return format == Format::Csv ? PlanForm::Csv : format == Format::JsonLines ? PlanForm::JsonLines : PlanForm::Text;
}

// A size of --n1 or --n2: a whole number (its range is the library's to judge).
std::optional<std::int64_t> PlanSize(const std::optional<std::string> &text) {
    // A size not given reads as 0 and is left to the planning functions to accept or refuse.
    if (!text) return std::int64_t{0};
    const number_text::ParsedNumber n = number_text::ReadNumber(*text);
    // Refuses parse errors, blank text, fractions, and magnitudes above 9e15; a NaN fails the <=
    // test and is refused too. E.g. "12" gives 12, "12.5" gives nothing.
    if (n.Error || number_text::IsBlank(*text) || !(std::fabs(n.Value) <= 9e15) || n.Value != std::floor(n.Value))
        return std::nullopt;
    return static_cast<std::int64_t>(n.Value);
}

stats::PlanAnswer AnswerPlan(const PlanOptions &plan, std::int64_t n1, std::int64_t n2) {
    const stats::PlanTest test{plan.Paired ? stats::PlanDesign::Paired : stats::PlanDesign::TwoGroups, plan.Sides,
                               plan.Alpha};
    // The question must be set, as Run only calls RunPlan when it is; D and Power are dereferenced
    // as given for the chosen question.
    switch (*plan.Question) {
    case PlanQuestion::Sizes: return stats::SizesFor(test, *plan.D, *plan.Power, plan.Ratio);
    case PlanQuestion::Power: return stats::PowerOf(test, *plan.D, n1, n2);
    // Falls out of the switch to the detectable-effect call below.
    case PlanQuestion::D: break;
    }
    return stats::DetectableD(test, n1, n2, *plan.Power);
}

// A planning question: its answer in the format asked for, or the reason
// it has none on err.
int RunPlan(const Options &o, std::FILE *out, std::FILE *err) {
    // Both sizes are checked for every question, so a bad --n1 is a usage error even when the
    // question ignores it.
    const auto n1 = PlanSize(o.Entries[static_cast<std::size_t>(stats::InputItem::N1)]);
    const auto n2 = PlanSize(o.Entries[static_cast<std::size_t>(stats::InputItem::N2)]);
    if (!n1 || !n2) {
        std::fputs("talvern-cli: --n1 and --n2 must be whole numbers\n", err);
        return kExitUsage;
    }
    const stats::PlanAnswer answer = AnswerPlan(o.Plan, *n1, *n2);
    if (!answer.Found) {
        // Printed by length, so the message need not end in a null character.
        std::fprintf(err, "talvern-cli: %.*s\n", static_cast<int>(answer.Message.size()), answer.Message.data());
        return kExitRefused;
    }
    std::fputs(PlanAnswerText(answer, FormOf(o.OutputForm)).c_str(), out);
    return kExitOk;
}

// Arms combined into one group, or the reason they cannot be.
int RunArms(const Options &o, std::FILE *out, std::FILE *err) {
    const stats::CombinedArms combined = stats::CombineArms(o.Arms);
    if (!combined.Computed) {
        std::fprintf(err, "talvern-cli: %.*s\n", static_cast<int>(combined.Message.size()), combined.Message.data());
        return kExitRefused;
    }
    std::fputs(CombinedArmsText(combined.Group, FormOf(o.OutputForm)).c_str(), out);
    return kExitOk;
}

// A table pooled: the pooled records to out; the studies left out and the
// notes on the results to err. Refused when the whole table gives no result.
int RunPool(const Options &o, TableOptions table, std::FILE *in, std::FILE *out, std::FILE *err) {
    FileSource file(in);
    PoolTableOptions pool = o.Pool;
    // The pooled results use the same confidence level as the extras.
    pool.Pool.Level = table.Extras.Level;
    // Reading stays in the plain table form; whether the output is APA is decided from o.Table
    // below.
    table.ReportApa = false;
    const PooledStudies studies = ReadStudies(file, table, pool);
    if (!studies.Error.empty()) {
        std::fprintf(err, "talvern-cli: %s\n", studies.Error.c_str());
        return kExitUsage;
    }
    PooledForm form = o.OutputForm == Format::JsonLines ? PooledForm::JsonLines : PooledForm::Csv;
    if (o.OutputForm == Format::Text) form = PooledForm::Text;
    // APA wins over Text, Text over JSON Lines; anything else is CSV.
    if (o.Table.ReportApa) form = PooledForm::Apa;
    const PooledOutput result = WritePooled(studies, pool, form);
    std::fputs(result.Text.c_str(), out);
    for (const std::string &note : result.Notes)
        std::fprintf(err, "talvern-cli: %s\n", note.c_str());
    // Notes and left-out studies alone do not refuse; only a table with no pooled result does.
    return result.Valid ? kExitOk : kExitRefused;
}

// A table from the input file or standard input to out: the rows, the
// progress on a terminal, the summary on err; the exit status.
int RunTable(const Options &o, std::FILE *in, std::FILE *out, std::FILE *err, bool stdinIsTerminal) {
    FilePtr inputFile;
    // No path or "-" keeps the `in` stream given by the caller.
    if (o.InputPath && *o.InputPath != "-") {
        const std::string problem = OpenInput(*o.InputPath, inputFile);
        if (!problem.empty()) {
            std::fprintf(err, "talvern-cli: cannot read %s: %s\n", o.InputPath->c_str(), problem.c_str());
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
    // Pooling reads the plain file source, so it has no progress display.
    if (o.PoolGiven) return RunPool(o, table, in, out, err);
    FileSource file(in);
    CountingSource source(file);
    FileSink sink(out);
    // Progress goes to a terminal only, and not over rows that scroll
    // on the same screen.
    std::optional<Progress> progress;
    // Shown only when err is a terminal and out is not, so progress never overwrites rows on the
    // same screen.
    if (!o.Quiet && IsTerminal(err) && !IsTerminal(out)) {
        progress.emplace(
            [err](std::string_view text) {
                std::fwrite(text.data(), 1, text.size(), err);
                std::fflush(err);
            },
            SteadySeconds, FileSize(o.InputPath));
    }
    // Dereferences progress unconditionally, so it is passed to ProcessTable only when progress is
    // engaged.
    const RowsWritten rowsWritten = [&](std::int64_t rows) { progress->Update(rows, source.Bytes()); };
    const TableResult result = cli::ProcessTable(source, sink, table, progress ? rowsWritten : RowsWritten{});
    // Finished before any error or summary is printed, so those lines do not mix with the progress
    // text.
    if (progress) progress->Finish();
    if (!result.Error.empty()) {
        std::fprintf(err, "talvern-cli: %s\n", result.Error.c_str());
        return kExitUsage;
    }
    // With no rows the summary below is empty, so this line is the only report.
    if (result.Rows == 0) std::fputs("talvern-cli: the table has a header but no rows\n", err);
    std::fputs(Summary(result).c_str(), err);
    return StatusOf(result.Count, result.Disagreeing, o.Strict);
}

} // namespace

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

    // Opened before the run is chosen, so an unwritable path fails every mode, not only tables.
    FilePtr outputFile;
    if (o.OutputPath) {
        outputFile.reset(OpenFile(*o.OutputPath, "wb"));
        if (!outputFile) {
            const std::string reason = std::generic_category().message(errno);
            std::fprintf(err, "talvern-cli: cannot write %s: %s\n", o.OutputPath->c_str(), reason.c_str());
            return kExitUsage;
        }
        out = outputFile.get();
    }

    // Written before any run, so plan and arms output also start with the mark.
    if (o.ByteOrderMark) std::fputs("\xEF\xBB\xBF", out);
    // Any entry option means a single comparison, unless arms or a plan question were given, which
    // take precedence.
    const bool single = std::any_of(o.Entries.begin(), o.Entries.end(), [](const auto &e) { return e.has_value(); });
    const int status = !o.Arms.empty()   ? RunArms(o, out, err)
                       : o.Plan.Question ? RunPlan(o, out, err)
                       : single          ? RunSingle(o, out, err)
                                         : RunTable(o, in, out, err, stdinIsTerminal);
    // A failed flush or an earlier write error replaces the run's status, even a refusal.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fputs("talvern-cli: writing the output failed\n", err);
        return kExitUsage;
    }
    return status;
}

} // namespace talvern::cli
