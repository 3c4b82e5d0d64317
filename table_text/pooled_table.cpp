/*
 * Reads a table of studies and pools them into meta-analytic output. ReadStudies takes the whole
 * input into memory and either reads ready yi and vi columns or, lacking them, computes every row
 * through TableRows with the design columns; both paths fill PooledStudies' parallel vectors (yi,
 * vi, sizes predictor, lines, ids) with one entry per data row. WritePooled then pools the whole
 * set, optional subgroups and leave-one-out, gathers notes, and writes readable lines or CSV/JSON
 * Lines records through RecordWriter, whose value order follows PooledColumns.
 */
#include "table_text/pooled_table.h"

#include "number_text/number_text.h"
#include "number_text/report.h"
#include "table_text/columns.h"
#include "table_text/design_rows.h"
#include "table_text/record_reader.h"

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

namespace talvern::table_text {
namespace {

// Stands for any cell that is blank or cannot be read as a number.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// Reads in 64 KiB blocks until Read returns zero; the text is kept whole so it can be read twice,
// once for the header and again by TableRows.
std::string ReadAll(ByteSource &input) {
    std::string text;
    std::array<char, 1 << 16> block{};
    while (const std::size_t n = input.Read(block.data(), block.size()))
        text.append(block.data(), n);
    return text;
}

// Names are trimmed and compared through SameColumnName; the first match wins, so a duplicate name
// later in the header is never found.
std::optional<std::size_t> FindColumn(std::span<const std::string_view> header, std::string_view name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (SameColumnName(number_text::TrimBlanks(header[i]), name)) return i;
    }
    return std::nullopt;
}

// A blank or unreadable cell gives NaN rather than failing the row.
double CellNumber(std::string_view cell) {
    if (number_text::IsBlank(cell)) return kMissing;
    const number_text::ParsedNumber n = number_text::ReadNumber(cell);
    return n.Error ? kMissing : n.Value;
}

// Gives sqrt(1/n1 + 1/n2): n1 = n2 = 50 gives sqrt(0.04) = 0.2; a missing, zero or negative size
// gives NaN.
double SizesPredictor(std::string_view n1, std::string_view n2) {
    const double a = CellNumber(n1);
    const double b = CellNumber(n2);
    return a > 0.0 && b > 0.0 ? std::sqrt(1.0 / a + 1.0 / b) : kMissing;
}

// The columns of a table read as it is.
struct YiViColumns {
    std::size_t Yi = 0, Vi = 0;
    std::optional<std::size_t> Group, Id, N1, N2;
};

std::string SubgroupMissing(const std::string &name) {
    return "the subgroup column \"" + name + "\" is not in the table";
}

void ReadYiVi(RecordReader &reader, const YiViColumns &c, PooledStudies &s) {
    while (reader.Next()) {
        const std::vector<std::string_view> &f = reader.Fields();
        // An index past the end of a short record reads as an empty cell, which CellNumber turns
        // into NaN.
        const auto cell = [&](std::optional<std::size_t> i) { return i && *i < f.size() ? f[*i] : std::string_view{}; };
        s.Yi.push_back(CellNumber(cell(c.Yi)));
        s.Vi.push_back(CellNumber(cell(c.Vi)));
        // Both size columns are needed; with either absent every study's predictor is NaN.
        s.SizesPredictor.push_back(c.N1 && c.N2 ? SizesPredictor(cell(c.N1), cell(c.N2)) : kMissing);
        if (c.Group) s.Groups.emplace_back(number_text::TrimBlanks(cell(c.Group)));
        s.Lines.push_back(reader.Line());
        // Without an id column, a study's id is its line number.
        s.Ids.emplace_back(c.Id ? std::string(cell(c.Id)) : std::to_string(reader.Line()));
    }
}

// The rows computed as talvern-cli writes them, with the designs' yi and vi.
void ReadComputed(RecordReader &reader, TableOptions table, const PoolTableOptions &options, PooledStudies &s) {
    // Set so that each computed row carries its yi and vi in Design.
    table.WithDesigns = true;
    const TableRows rows(reader, table);
    if (!rows.Error().empty()) {
        s.Error = rows.Error();
        return;
    }
    std::optional<std::size_t> group;
    if (options.Subgroup) {
        // The subgroup is looked up only among the pass-through names, copied into a vector so
        // FindColumn can take them as a span.
        group =
            FindColumn(std::vector<std::string_view>(rows.PassThroughNames().begin(), rows.PassThroughNames().end()),
                       *options.Subgroup);
        if (!group) {
            s.Error = SubgroupMissing(*options.Subgroup);
            return;
        }
    }
    // One scratch serves every row; after Compute it holds that row's texts, read below for n1, n2
    // and the subgroup cell.
    TableRows::Scratch scratch = rows.NewScratch();
    std::int64_t measureLine = 0;
    while (reader.Next()) {
        const RowResult row = rows.Compute(reader.Fields(), reader.Line(), scratch);
        // A row refused or without design values gets NaN for yi and vi, so the vectors still keep
        // one entry per row.
        const bool usable = row.Kind != stats::CalcKind::Rejected && row.Design != nullptr;
        s.Yi.push_back(usable ? (*row.Design)[DesignNumber::Yi] : kMissing);
        s.Vi.push_back(usable ? (*row.Design)[DesignNumber::Vi] : kMissing);
        // The text here replaces the library's reason in the exclusion note; it is empty when the
        // row itself was fine.
        s.RowProblems.emplace_back(row.Kind == stats::CalcKind::Rejected   ? "the row was refused"
                                   : usable && !std::isfinite(s.Yi.back()) ? "the row gives no yi"
                                                                           : "");
        s.SizesPredictor.push_back(SizesPredictor(scratch.Texts[KeyIndex("n1")], scratch.Texts[KeyIndex("n2")]));
        if (group) s.Groups.emplace_back(number_text::TrimBlanks(scratch.PassThrough[*group]));
        s.Lines.push_back(row.Line);
        s.Ids.emplace_back(row.Id && !row.Id->empty() ? std::string(*row.Id) : std::to_string(row.Line));
        // Rows without a finite yi take no part in the measure check.
        if (!usable || !std::isfinite(s.Yi.back())) continue;
        // The first usable row fixes the measure; a later row on another measure stops reading
        // with an error unless --measure was given.
        if (s.Measure.empty()) {
            s.Measure = row.Design->Measure;
            measureLine = row.Line;
        } else if (s.Measure != row.Design->Measure && !table.Measure) {
            s.Error = "rows on different measures cannot be pooled: " + s.Measure + " on line " +
                      std::to_string(measureLine) + ", " + std::string(row.Design->Measure) + " on line " +
                      std::to_string(row.Line) + "; --measure puts them on one";
            return;
        }
    }
}

} // namespace

// The header is read by its own reader; when yi and vi are both found that same reader goes on to
// the data rows, otherwise a fresh source over the same text lets TableRows read the header
// itself.
PooledStudies ReadStudies(ByteSource &input, TableOptions table, const PoolTableOptions &options) {
    PooledStudies s;
    const std::string text = ReadAll(input);
    if (input.Failed()) {
        s.Error = "reading the input failed";
        return s;
    }
    StringSource first(text);
    RecordReader header(first, table.Delimiter);
    if (!header.Next()) {
        // A reader error takes precedence over the empty-table message.
        s.Error = header.Error().empty() ? "the table is empty" : header.Error();
        return s;
    }
    const std::vector<std::string_view> names = header.Fields();
    const auto yi = FindColumn(names, options.YiColumn);
    const auto vi = FindColumn(names, options.ViColumn);
    if (yi && vi) {
        YiViColumns c{*yi, *vi, {}, FindColumn(names, table.Columns[KeyIndex("id")]), {}, {}};
        // metafor's n1i and n2i columns are preferred over the table's own n1 and n2 names.
        c.N1 = FindColumn(names, "n1i") ? FindColumn(names, "n1i") : FindColumn(names, table.Columns[KeyIndex("n1")]);
        c.N2 = FindColumn(names, "n2i") ? FindColumn(names, "n2i") : FindColumn(names, table.Columns[KeyIndex("n2")]);
        if (options.Subgroup) {
            c.Group = FindColumn(names, *options.Subgroup);
            if (!c.Group) {
                s.Error = SubgroupMissing(*options.Subgroup);
                return s;
            }
        }
        ReadYiVi(header, c, s);
    } else {
        StringSource again(text);
        RecordReader reader(again, table.Delimiter, table.ReadBlockBytes);
        ReadComputed(reader, table, options, s);
        // A reading error is reported only if computing the rows gave none.
        if (s.Error.empty() && reader.Failed()) s.Error = reader.Error();
        return s;
    }
    if (header.Failed()) s.Error = header.Error();
    return s;
}

// The record layout: RecordWriter writes its 33 values in this sequence and takes JSON keys from
// here by position, so a new column here needs a matching value in Write.
const std::vector<std::string_view> &PooledColumns() {
    static const std::vector<std::string_view> columns = {"group",
                                                          "model",
                                                          "test",
                                                          "k",
                                                          "estimate",
                                                          "se",
                                                          "statistic",
                                                          "pval",
                                                          "ci_lb",
                                                          "ci_ub",
                                                          "pi_lb",
                                                          "pi_ub",
                                                          "tau2",
                                                          "tau2_ci_lb",
                                                          "tau2_ci_ub",
                                                          "tau",
                                                          "I2",
                                                          "I2_ci_lb",
                                                          "I2_ci_ub",
                                                          "H2",
                                                          "Q",
                                                          "Q_df",
                                                          "Q_pval",
                                                          "Q_between",
                                                          "Q_between_df",
                                                          "Q_between_pval",
                                                          "egger_z",
                                                          "egger_pval",
                                                          "trimfill_k0",
                                                          "trimfill_side",
                                                          "trimfill_estimate",
                                                          "trimfill_ci_lb",
                                                          "trimfill_ci_ub"};
    return columns;
}

namespace {

// One record: a pooling with what goes beside it.
struct Record {
    std::string Group;
    // Points into the Analysis, which must outlive the write.
    const stats::PoolResult *Result = nullptr;
    std::optional<stats::EggerResult> Egger;
    std::optional<stats::TrimFillResult> TrimFill;
    // Set only on the whole pooling's record, from the subgroup analysis.
    std::optional<double> QBetween, QBetweenDf, QBetweenPval;
};

class RecordWriter {
public:
    explicit RecordWriter(OutputFormat format) : format_(format) {}

    // JSON Lines has no header; each value carries its key instead.
    void Header() {
        if (format_ == OutputFormat::JsonLines) return;
        for (std::size_t c = 0; c < PooledColumns().size(); ++c) {
            if (c > 0) out_ += ',';
            out_ += PooledColumns()[c];
        }
        out_ += '\n';
    }

    // Each call writes one value for each of the 33 columns; column_ counts them and picks each
    // JSON key.
    void Write(const Record &r) {
        column_ = 0;
        if (format_ == OutputFormat::JsonLines) out_ += '{';
        const stats::PoolResult &p = *r.Result;
        Text(r.Group);
        Text(stats::ModelName(p.Model));
        Text(stats::TestName(p.Test));
        Number(static_cast<double>(p.K));
        // An invalid pooling keeps its group, model, test and k, but every statistic, the
        // Q-between values included, is blank.
        const bool valid = p.Valid;
        Number(valid ? std::optional(p.Estimate) : std::nullopt);
        Number(valid ? std::optional(p.Se) : std::nullopt);
        for (const auto &v : {p.Statistic,   p.Pval,        p.CiLower, p.CiUpper,  p.PiLower,    p.PiUpper,     p.Tau2,
                              p.Tau2CiLower, p.Tau2CiUpper, p.Tau,     p.I2,       p.I2CiLower,  p.I2CiUpper,   p.H2,
                              p.Q,           p.QDf,         p.QPval,   r.QBetween, r.QBetweenDf, r.QBetweenPval})
            Number(valid ? v : std::nullopt);
        // Egger's test is written only when present and valid; trim-and-fill likewise.
        const bool egger = r.Egger && r.Egger->Valid;
        Number(egger ? std::optional(r.Egger->Statistic) : std::nullopt);
        Number(egger ? std::optional(r.Egger->Pval) : std::nullopt);
        WriteTrimFill(r.TrimFill && r.TrimFill->Valid ? &*r.TrimFill : nullptr);
        out_ += format_ == OutputFormat::JsonLines ? "}\n" : "\n";
    }

    [[nodiscard]] std::string Take() { return std::move(out_); }

private:
    void WriteTrimFill(const stats::TrimFillResult *t) {
        Number(t ? std::optional(static_cast<double>(t->K0)) : std::nullopt);
        if (t) {
            Text(stats::SideName(t->FilledSide));
        } else {
            Empty();
        }
        Number(t ? std::optional(t->Filled.Estimate) : std::nullopt);
        Number(t ? t->Filled.CiLower : std::nullopt);
        Number(t ? t->Filled.CiUpper : std::nullopt);
    }

    // Writes the separator and, for JSON, the column's key; advancing column_ keeps key and value
    // in step.
    void Key() {
        if (format_ == OutputFormat::JsonLines) {
            if (column_ > 0) out_ += ',';
            out_ += '"';
            out_ += PooledColumns()[column_];
            out_ += "\":";
        } else if (column_ > 0) {
            out_ += ',';
        }
        ++column_;
    }
    void Empty() {
        Key();
        if (format_ == OutputFormat::JsonLines) out_ += "null";
    }
    void Text(std::string_view text) {
        Key();
        AppendField(out_, text, format_);
    }
    // Missing and non-finite numbers alike become blank in CSV and null in JSON.
    void Number(std::optional<double> value) {
        if (!value || !std::isfinite(*value)) {
            Empty();
            return;
        }
        Key();
        number_text::AppendShortest(out_, *value);
    }

    OutputFormat format_;
    std::string out_;
    std::size_t column_ = 0;
};

// Maps a metafor measure name to the symbol the readable lines show; OR gives "log OR", an
// unlisted measure "estimate".
std::string_view Symbol(const std::string &measure) {
    if (measure == "SMD" || measure == "SMDH" || measure == "SMD1" || measure == "SMCC" || measure == "SMCR")
        return "g";
    if (measure == "OR" || measure == "OR2DL" || measure == "OR2DN") return "log OR";
    if (measure == "RR") return "log RR";
    if (measure == "RD") return "RD";
    return "estimate";
}

// The notes on one result, each after `where` ("subgroup a: ", "without Lee 2020: ", or nothing).
void AddNotes(const std::string &where, const stats::PoolResult &r, std::vector<std::string> &notes) {
    for (const stats::PoolNote n : r.Notes)
        notes.push_back(where + std::string(stats::PoolNoteText(n)));
}

std::string Exclusions(const PooledStudies &s, const stats::PoolResult &whole) {
    if (whole.Excluded.empty()) return {};
    std::string text = std::to_string(whole.Excluded.size()) + " of " + std::to_string(s.Yi.size()) +
                       (s.Yi.size() == 1 ? " study" : " studies") + " not pooled:";
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < whole.Excluded.size() && i < kShown; ++i) {
        const stats::ExcludedStudy &e = whole.Excluded[i];
        // RowProblems is empty on the yi/vi path, so the bound check falls back to the library's
        // reason.
        const std::string_view problem = e.Index < s.RowProblems.size() ? s.RowProblems[e.Index] : "";
        text += (i > 0 ? "; line " : " line ") + std::to_string(s.Lines[e.Index]) + " (" +
                std::string(problem.empty() ? stats::ExclusionText(e.Why) : problem) + ")";
    }
    if (whole.Excluded.size() > kShown) text += "; ...";
    return text;
}

struct Analysis {
    stats::PoolResult Whole;
    stats::SubgroupAnalysis Subgroups;
    std::vector<stats::PoolResult> Omitted;
};

// With EggerBySizes the test also takes each study's sqrt(1/n1 + 1/n2) through EggerWith;
// otherwise Egger takes only yi and vi.
std::optional<stats::EggerResult> EggerOf(const std::vector<double> &yi, const std::vector<double> &vi,
                                          const std::vector<double> &sizes, const PoolTableOptions &o) {
    return o.EggerBySizes ? stats::EggerWith(yi, vi, sizes, o.Pool) : stats::Egger(yi, vi, o.Pool);
}

// The records of the subgroups, each with its own Egger's test and trim-and-fill.
// One subgroup's studies.
struct GroupStudies {
    std::vector<double> Yi, Vi, Sizes;
};
// Collects a subgroup's studies by exact match on the trimmed group cells, in input order; the
// result is empty when no group cells were read.
GroupStudies StudiesOf(const PooledStudies &s, const std::string &label) {
    GroupStudies g;
    for (std::size_t i = 0; i < s.Groups.size(); ++i) {
        if (s.Groups[i] != label) continue;
        g.Yi.push_back(s.Yi[i]);
        g.Vi.push_back(s.Vi[i]);
        g.Sizes.push_back(s.SizesPredictor[i]);
    }
    return g;
}

// Each subgroup record runs Egger's test and trim-and-fill on its own studies and leaves the
// Q-between fields empty, since those go only on the whole record.
void SubgroupRecords(const PooledStudies &s, const PoolTableOptions &o, const Analysis &a, RecordWriter &writer) {
    for (const stats::SubgroupResult &g : a.Subgroups.Groups) {
        const GroupStudies studies = StudiesOf(s, g.Label);
        Record r{g.Label,
                 &g.Result,
                 EggerOf(studies.Yi, studies.Vi, studies.Sizes, o),
                 stats::TrimFill(studies.Yi, studies.Vi, o.Pool, o.TrimFill),
                 {},
                 {},
                 {}};
        writer.Write(r);
    }
}

// With leave-one-out, writes only one line per included study, named by its id; otherwise the
// whole line, then each subgroup's, then the test for differences.
std::string TextLines(const PooledStudies &s, const PoolTableOptions &o, const Analysis &a, PooledForm form) {
    const std::string_view symbol = Symbol(s.Measure);
    const double level = o.Pool.Level;
    const auto line = [&](const std::string &label, const stats::PoolResult &r) {
        if (!r.Valid) return label + "no result\n";
        return label + number_text::PooledLine(r, symbol, level) + "\n";
    };
    std::string out;
    if (o.LeaveOneOut) {
        for (const std::size_t i : a.Whole.Included)
            out += line("Without " + s.Ids[i] + ": ", a.Omitted[i]);
        return out;
    }
    // --format text: each line followed by Q's test, tau2's interval, Egger's test and trim-and-fill.
    const auto details = [&](const std::vector<double> &yi, const std::vector<double> &vi,
                             const std::vector<double> &sizes, const stats::PoolResult &r) -> std::string {
        // Details appear only for --format text, not apa, and only for a valid result.
        if (form != PooledForm::Text || !r.Valid) return {};
        const std::optional<stats::EggerResult> egger = EggerOf(yi, vi, sizes, o);
        const stats::TrimFillResult filled = stats::TrimFill(yi, vi, o.Pool, o.TrimFill);
        const std::string text = number_text::PooledDetails(r, egger ? &*egger : nullptr, &filled, symbol, level);
        // Non-empty details go on their own line, indented two spaces.
        return text.empty() ? text : "  " + text + "\n";
    };
    out += line("", a.Whole) + details(s.Yi, s.Vi, s.SizesPredictor, a.Whole);
    for (const stats::SubgroupResult &g : a.Subgroups.Groups) {
        const GroupStudies studies = StudiesOf(s, g.Label);
        out += line("Subgroup " + g.Label + ": ", g.Result) + details(studies.Yi, studies.Vi, studies.Sizes, g.Result);
    }
    // Written only when the subgroup analysis gave a Q between; its df is written in shortest form
    // and Q to two decimals, as in Q(2) = 5.10.
    if (a.Subgroups.QBetween) {
        out += "Test for subgroup differences: Q(" + number_text::FormatShortest(*a.Subgroups.QBetweenDf) +
               ") = " + number_text::FormatByMask(*a.Subgroups.QBetween, "#.00") + ", " +
               number_text::ApaP(*a.Subgroups.QBetweenPval) + "\n";
    }
    return out;
}

} // namespace

// Pools all studies first, then subgroups when group cells were read and leave-one-out when asked;
// each result's notes are prefixed by where they came from, and Valid follows the whole pooling
// only.
PooledOutput WritePooled(const PooledStudies &s, const PoolTableOptions &o, PooledForm form) {
    PooledOutput out;
    Analysis a;
    a.Whole = stats::Pool(s.Yi, s.Vi, o.Pool);
    if (const std::string excluded = Exclusions(s, a.Whole); !excluded.empty()) out.Notes.push_back(excluded);
    if (!s.Groups.empty()) a.Subgroups = stats::PoolSubgroups(s.Yi, s.Vi, s.Groups, o.Pool);
    if (o.LeaveOneOut) a.Omitted = stats::LeaveOneOut(s.Yi, s.Vi, o.Pool); // by input position
    // A k of zero adds its own note beside the library's notes.
    if (a.Whole.K == 0) out.Notes.emplace_back("no study left to pool");
    AddNotes("", a.Whole, out.Notes);
    // Omitted is indexed by input position, so only included studies' entries are read.
    for (const std::size_t i : a.Omitted.empty() ? std::vector<std::size_t>{} : a.Whole.Included)
        AddNotes("without " + s.Ids[i] + ": ", a.Omitted[i], out.Notes);
    for (const stats::SubgroupResult &g : a.Subgroups.Groups)
        AddNotes("subgroup " + g.Label + ": ", g.Result, out.Notes);
    out.Valid = a.Whole.Valid;
    // Text and APA forms return readable lines and no records.
    if (form == PooledForm::Text || form == PooledForm::Apa) {
        out.Text = TextLines(s, o, a, form);
        return out;
    }
    RecordWriter writer(form == PooledForm::JsonLines ? OutputFormat::JsonLines : OutputFormat::Csv);
    writer.Header();
    // Leave-one-out records carry the omitted study's id in the group column and have no Egger,
    // trim-and-fill or Q-between values.
    if (o.LeaveOneOut) {
        for (const std::size_t i : a.Whole.Included)
            writer.Write(Record{s.Ids[i], &a.Omitted[i], {}, {}, {}, {}, {}});
        out.Text = writer.Take();
        return out;
    }
    // The whole record has an empty group and takes the Q-between values; the subgroup records
    // follow it.
    Record whole{"",
                 &a.Whole,
                 EggerOf(s.Yi, s.Vi, s.SizesPredictor, o),
                 stats::TrimFill(s.Yi, s.Vi, o.Pool, o.TrimFill),
                 a.Subgroups.QBetween,
                 a.Subgroups.QBetweenDf,
                 a.Subgroups.QBetweenPval};
    writer.Write(whole);
    SubgroupRecords(s, o, a, writer);
    out.Text = writer.Take();
    return out;
}

} // namespace talvern::table_text
