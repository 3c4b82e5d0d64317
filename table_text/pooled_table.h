#pragma once

// A table pooled: its studies' yi and vi read (from yi and vi columns, as
// metafor's escalc writes them, or from the rows computed as talvern-cli
// writes them), pooled by stats/pooling.h, and the pooled records written in
// CSV, JSON Lines, as text or as a line for a paper.
//
//   StringSource in("yi,vi\n0.1,0.01\n0.3,0.02\n0.5,0.015\n"); PoolTableOptions options;
//   const PooledStudies studies = ReadStudies(in, {}, options);
//   WritePooled(studies, options, PooledForm::Csv).Text   // the header and one record

#include "stats/pooling.h"
#include "table_text/row_writer.h"
#include "table_text/table.h"
#include "table_text/text_source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvern::table_text {

struct PoolTableOptions {
    stats::PoolOptions Pool;
    std::string YiColumn = "yi";         // --map yi=NAME
    std::string ViColumn = "vi";         // --map vi=NAME
    std::optional<std::string> Subgroup; // a column whose values name the subgroups
    bool LeaveOneOut = false;
    stats::TrimFillEstimator TrimFill = stats::TrimFillEstimator::L0;
    // Egger's predictor: each study's standard error, or sqrt(1/n1 + 1/n2)
    // for standardised mean differences with their groups' sizes.
    bool EggerBySizes = false;
};

// The studies of a table, in input order, with what could not be pooled.
struct PooledStudies {
    std::string Error; // the table cannot be pooled at all
    std::vector<double> Yi, Vi;
    std::vector<double> SizesPredictor; // sqrt(1/n1 + 1/n2), NaN where unknown
    std::vector<std::string> Groups;    // with a subgroup column
    std::vector<std::int64_t> Lines;
    std::vector<std::string> Ids; // the id column's values (the line's number without one)
    std::string Measure;          // what yi holds, when the rows were computed
    // Why a computed row gives no yi ("the row was refused"), empty otherwise.
    std::vector<std::string_view> RowProblems;
};

// Reads the whole input. A table with the columns YiColumn and ViColumn is
// read as it is; any other is computed row by row under `table` (rows on
// different measures are refused unless table.Measure puts them on one).
[[nodiscard]] PooledStudies ReadStudies(ByteSource &input, TableOptions table, const PoolTableOptions &options);

enum class PooledForm { Csv, JsonLines, Text, Apa };

struct PooledOutput {
    std::string Text;               // what goes to the output
    std::vector<std::string> Notes; // what goes to standard error, one line each
    bool Valid = false;             // the whole table gave a result
};

// The records: the whole table (empty group) then each subgroup, or, with
// LeaveOneOut, one per study left out (group: its id).
[[nodiscard]] PooledOutput WritePooled(const PooledStudies &studies, const PoolTableOptions &options, PooledForm form);

// The output's columns, in order.
[[nodiscard]] const std::vector<std::string_view> &PooledColumns();

} // namespace talvern::table_text
