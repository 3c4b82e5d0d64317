/*
 * Checks what the row writer puts out in CSV and in JSON Lines. The tests cover how a CSV field is
 * quoted, how cells a spreadsheet would run are written as text on request, how JSON strings are
 * escaped, how each row's source line is written, and that both formats carry the same columns.
 * Most checks write one refused row through WriteRefused and look at the start of the text for the
 * id and at its end for the pass-through cell. Each writer lives in an inner block, and the sink's
 * text is read only after that block ends.
 */
#include "table_text/row_writer.h"

#include "tests/table_text/csv_rows.h"

#include "table_text/design_rows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace talvern::table_text;
using talvern::stats::CalcKind;
using talvern::table_text::test::Rows;
namespace stats = talvern::stats;

// A refused row of `id` with one pass-through column holding `cell`.
std::string WriteRefused(OutputFormat format, std::string_view id, std::string_view cell, bool formulasAsText = false) {
    // A RowResult with only Id set is written as a Rejected row. Its line reads the id, then
    // "Rejected", then empty columns, then the pass-through cell last.
    StringSink sink;
    {
        RowWriter writer(sink, format, nullptr, {"x"});
        // The setting is made before any row is written.
        writer.WriteFormulasAsText(formulasAsText);
        RowResult row;
        row.Id = id;
        const std::vector<std::string_view> passThrough = {cell};
        writer.Write(row, passThrough);
    }
    return sink.Text();
}

TEST(RowWriter, QuotesACsvFieldForWhatItHolds) {
    // Fields of every length around the widths tested at once, with the
    // byte that needs quotes first, last, or not there, and bytes just below
    // and above ',' that need none.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {",", "\",\""},
        {"a\"b", "\"a\"\"b\""},
        {"ab\n", "\"ab\n\""},
        {"ab,c", "\"ab,c\""},
        {"abcd\r", "\"abcd\r\""},
        {"abcdefg,", "\"abcdefg,\""},
        {"abcdefgh,", "\"abcdefgh,\""},
        {",bcdefghi", "\",bcdefghi\""},
        {"0123456789abcdef\"", "\"0123456789abcdef\"\"\""},
        {"a long cell that no word test could pass, past 32", "\"a long cell that no word test could pass, past 32\""},
        {"Smith & Jones (1999) #2 + 'x' * !", "Smith & Jones (1999) #2 + 'x' * !"},
        {"a b", "a b"},
        {"-.0123456789/", "-.0123456789/"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"tab\there", "tab\there"},
    };
    // The cell goes in both as the id, the first field, and as the pass-through, the last, so it
    // must come out the same in either place.
    for (const auto &[cell, field] : cases) {
        const std::string out = WriteRefused(OutputFormat::Csv, cell, cell);
        EXPECT_TRUE(out.starts_with(field + ",Rejected,")) << out;
        // The ",," before the field is the empty line column: a row's default line of 0 is written
        // as nothing.
        EXPECT_TRUE(out.ends_with(",," + field + "\n")) << out;
    }
}

// A cell a spreadsheet would run is written after an apostrophe, in the id
// and the columns passed through alike; numbers and other text are not.
TEST(RowWriter, WritesFormulasAsTextWhenAsked) {
    // Each cell pairs with the field expected with the option on. A cell that gains an apostrophe
    // and also holds a comma, quote or CR is quoted as a whole, as with "@SUM(1,1)". Numbers such
    // as "-2.5", "+3" and "-1e999" gain nothing, and "-1,5" is quoted only for its comma.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\",\"Click\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"Click\"\")\""},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"@SUM(1,1)", "\"'@SUM(1,1)\""},
        {"-2+3", "'-2+3"},
        {"-", "'-"},
        {"+-5", "'+-5"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"-2.5", "-2.5"},
        {"+3", "+3"},
        {"-1e-3", "-1e-3"},
        {"-1e999", "-1e999"},
        {"-1,5", "\"-1,5\""},
        {"Smith = Jones", "Smith = Jones"},
        {"<b>Smith</b>", "<b>Smith</b>"},
        {"", ""},
    };
    for (const auto &[cell, field] : cases) {
        const std::string out = WriteRefused(OutputFormat::Csv, cell, cell, true);
        EXPECT_TRUE(out.starts_with(field + ",Rejected,")) << out;
        EXPECT_TRUE(out.ends_with("," + field + "\n")) << out;
        // RunsAsFormula must hold just for the cells that gained an apostrophe, that is, whose
        // field differs from the cell by more than surrounding quotes.
        EXPECT_EQ(RunsAsFormula(cell), field != cell && field != '"' + cell + '"') << cell;
        // Without the option, and in JSON Lines, every cell is written as read.
        const std::string asRead = field.starts_with("\"'")  ? '"' + field.substr(2)
                                   : field.starts_with('\'') ? field.substr(1)
                                                             : field;
        EXPECT_TRUE(WriteRefused(OutputFormat::Csv, cell, cell).starts_with(asRead + ",Rejected,")) << cell;
        EXPECT_EQ(WriteRefused(OutputFormat::JsonLines, cell, cell, true),
                  WriteRefused(OutputFormat::JsonLines, cell, cell));
    }
    // The header's names too.
    StringSink sink;
    {
        RowWriter writer(sink, OutputFormat::Csv, nullptr, {"=x", "-2"});
        writer.WriteFormulasAsText(true);
        writer.WriteHeader();
    }
    // "=x" gains its apostrophe, while "-2" reads as a number and is left alone.
    EXPECT_TRUE(sink.Text().ends_with(",line,'=x,-2\n")) << sink.Text();
}

TEST(RowWriter, EscapesJsonText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\x01\x1f", "\"\\n\\r\\t\\u0001\\u001f\""},
        {"\xc3\xa9t\xc3\xa9 \xe2\x88\x86", "\"\xc3\xa9t\xc3\xa9 \xe2\x88\x86\""},
        {"a,b", "\"a,b\""},
    };
    for (const auto &[cell, text] : cases) {
        const std::string out = WriteRefused(OutputFormat::JsonLines, cell, cell);
        EXPECT_TRUE(out.starts_with("{\"id\":" + text + ",\"kind\":\"Rejected\",\"source\":null,\"message\":null,"))
            << out;
        EXPECT_TRUE(out.ends_with(",\"line\":null,\"x\":" + text + "}\n")) << out;
    }
}

TEST(RowWriter, WritesEachRowsLine) {
    // Lines in order carry from digit to digit; a jump, a step back (a later
    // batch's writer) or a line of no table starts afresh.
    const std::vector<std::int64_t> lines = {1,
                                             2,
                                             9,
                                             10,
                                             11,
                                             19,
                                             20,
                                             99,
                                             100,
                                             101,
                                             109,
                                             110,
                                             999,
                                             1000,
                                             5,
                                             6,
                                             0,
                                             7,
                                             8,
                                             1999999,
                                             2000000,
                                             2000001,
                                             9223372036854775806,
                                             9223372036854775807};
    StringSink sink;
    {
        RowWriter writer(sink, OutputFormat::Csv, nullptr, {});
        for (const std::int64_t line : lines) {
            RowResult row;
            row.Line = line;
            // No pass-through cells, so each CSV row ends with its line field.
            writer.Write(row, {});
        }
    }
    const auto rows = Rows(sink.Text());
    ASSERT_EQ(rows.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(rows[i].back(), lines[i] > 0 ? std::to_string(lines[i]) : "") << i;
}

// One JSON Lines row's names and values as written, strings unquoted, null
// as empty: enough for the plain values the test below writes.
std::vector<std::pair<std::string, std::string>> JsonFields(std::string_view line) {
    // One index, shared by the text lambda and the loop, walks the writer's compact form, which
    // has no spaces. A backslash is dropped and the character after it kept.
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t i = 1; // past '{'
    // Starts on a string's opening quote and leaves the index just past its closing quote.
    const auto text = [&] {
        std::string value;
        for (++i; line[i] != '"'; ++i) {
            if (line[i] == '\\') ++i;
            value += line[i];
        }
        ++i;
        return value;
    };
    while (i < line.size() && line[i] != '}') {
        std::string name = text();
        ++i; // ':'
        std::string value;
        if (line[i] == '"') {
            value = text();
        } else {
            // An unquoted value, such as a number or null, runs to the next ',' or '}'.
            const std::size_t end = line.find_first_of(",}", i);
            value = line.substr(i, end - i);
            i = end;
        }
        // Null becomes empty so it compares equal to the empty CSV field.
        fields.emplace_back(std::move(name), value == "null" ? "" : value);
        if (line[i] == ',') ++i;
    }
    return fields;
}

TEST(RowWriter, WritesTheSameColumnsInCsvAndJsonLines) {
    // Every layout of columns a table can have: each JSON row's names are the
    // CSV header's and its values the CSV row's, column by column.
    stats::Extras extras;
    extras.UnbiasedD = 0.25;
    extras.UnbiasedDVar = 0.125;
    extras.CohenDCI = {0.1, 0.9};
    extras.MethodUsed = stats::CiMethod::Normal;
    DesignValues design;
    design.Design = "groups";
    design.Measure = "SMD";
    for (std::size_t n = 0; n < kDesignNumberCount; ++n)
        design.Numbers[n] = 0.5 + static_cast<double>(n);
    design.Report = "d = 0.50";
    // There are three rows: a complete group-level row with two sources and extras, a refused row
    // whose message needs CSV quoting, and a complete study-level row.
    std::vector<RowResult> rows(3);
    rows[0] = {.Id = "s1", .Line = 2, .Kind = CalcKind::Complete, .Source = "mean_sd", .SecondSource = "mean_se"};
    rows[0].Sizes = {1.5, 2.5, 3.5, 4.5, 0.5, 5.5, 0.75, 0.625};
    rows[0].Extra = &extras;
    rows[1] = {.Line = 3, .Kind = CalcKind::Rejected, .Source = "t", .Message = "Line 3: refused, \"x\""};
    rows[2] = {.Id = "s3", .Line = 4, .Kind = CalcKind::Complete, .Source = "d", .Level = SourceLevel::Study};
    rows[2].Sizes = rows[0].Sizes;
    const std::vector<std::string_view> cells = {"a", "b, c", ""};
    const stats::ExtrasOptions intervals{stats::CiMethod::Normal, 0.9, stats::Correction::Exact};
    const stats::ExtrasOptions noIntervals{stats::CiMethod::None, 0.95, stats::Correction::Table};
    // No extras options, intervals and none, times three design layouts, times 0, 1 or 3
    // pass-through columns, makes 27 layouts.
    for (const stats::ExtrasOptions *options :
         {static_cast<const stats::ExtrasOptions *>(nullptr), &intervals, &noIntervals}) {
        for (const DesignColumns designs : {DesignColumns::None, DesignColumns::Designs, DesignColumns::WithReport}) {
            for (const std::size_t passing : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
                // The pass-through names repeat "x" and reuse "id", an output column's name, so
                // the columns must line up by position and not by name.
                const std::vector<std::string> names = {"x", "id", "x"};
                const std::vector<std::string> passThrough(names.begin(),
                                                           names.begin() + static_cast<std::ptrdiff_t>(passing));
                // Only the first `passing` cells are written.
                const std::span<const std::string_view> values(cells.data(), passing);
                StringSink csv;
                StringSink json;
                {
                    RowWriter csvWriter(csv, OutputFormat::Csv, options, passThrough, designs);
                    RowWriter jsonWriter(json, OutputFormat::JsonLines, options, passThrough, designs);
                    csvWriter.WriteHeader();
                    for (RowResult row : rows) {
                        // A design is attached only when design columns are asked for.
                        if (designs != DesignColumns::None) row.Design = &design;
                        csvWriter.Write(row, values);
                        jsonWriter.Write(row, values);
                    }
                }
                const auto table = Rows(csv.Text());
                ASSERT_EQ(table.size(), rows.size() + 1);
                // A study's statistic gives the d family alone.
                EXPECT_EQ(table[1][4], "1.5");
                EXPECT_EQ(table[3][4], "");
                EXPECT_EQ(table[3][7], "4.5");
                std::string_view lines = json.Text();
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    // Each JSON row is taken up to its '\n' and then removed, so the check after
                    // the loop finds no rows left over.
                    const std::size_t end = lines.find('\n');
                    const auto fields = JsonFields(lines.substr(0, end));
                    lines.remove_prefix(end + 1);
                    // Every JSON row must have as many names as the CSV header, and every CSV row
                    // must be as wide as the header.
                    ASSERT_EQ(fields.size(), table[0].size()) << r;
                    ASSERT_EQ(table[r + 1].size(), table[0].size()) << r;
                    for (std::size_t c = 0; c < fields.size(); ++c) {
                        EXPECT_EQ(fields[c].first, table[0][c]) << r << ' ' << c;
                        EXPECT_EQ(fields[c].second, table[r + 1][c]) << r << ' ' << table[0][c];
                    }
                }
                EXPECT_TRUE(lines.empty());
            }
        }
    }
}

} // namespace
