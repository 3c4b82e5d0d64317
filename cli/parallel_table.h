#pragma once

// A table's rows computed on several threads and written in input order.

#include "table_text/table.h"

namespace talvern::cli {

// As table_text::ProcessTable, with the rows computed by options.Threads
// threads (0: one per core), each taking a block of options.ThreadBlockBytes
// of input at a time, cut at a record's end, whose records it parses itself;
// the output is the same byte for byte, line numbers and errors included.
// Memory holds a few blocks of input and output per thread, however many
// rows.
[[nodiscard]] table_text::TableResult ProcessTable(table_text::ByteSource &input, table_text::ByteSink &output,
                                                   const table_text::TableOptions &options,
                                                   const table_text::RowsWritten &rowsWritten = {});

} // namespace talvern::cli
