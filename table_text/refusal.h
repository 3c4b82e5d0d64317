#pragma once

// How a row of a table is refused, for the rows of every source and design:
// its kind, its message and what the cell at fault holds, and the key of that
// cell returned for the caller to name (kKeyCount: no single cell).

#include "number_text/number_text.h"
#include "table_text/row_writer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace talvern::table_text {

inline std::size_t Refuse(RowResult &row, std::string &message, std::string_view text, std::size_t key,
                          number_text::FaultKind fault = number_text::FaultKind::Refused) {
    row.Kind = stats::CalcKind::Rejected;
    row.Fault = fault;
    message.assign(text);
    return key;
}

// A cell that ReadNumber could not read, refused by its label.
inline std::size_t RefuseCell(RowResult &row, std::string &message, std::string_view label,
                              number_text::NumberError error, std::size_t key) {
    return Refuse(row, message, number_text::CellFault(label, error), key, number_text::KindOf(error));
}

} // namespace talvern::table_text
