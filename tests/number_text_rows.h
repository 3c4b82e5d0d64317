#pragma once

// Rows of number text that every program must write alike.

#include <array>

namespace talvern::tests {

// Exact binary ties go to the even digit, as C's printf and R's sprintf do;
// values just below a tie in binary (2.675 is 2.67499999...) go down.
struct TieRow {
    double Value;
    const char *Mask;
    const char *Text;
};
inline constexpr std::array kTieRows = {
    TieRow{0.0625, "+#.000", "+0.062"},
    TieRow{-0.0625, "+#.000", "-0.062"},
    TieRow{0.0625, "#.000", "0.062"},
    TieRow{0.1875, "+#.000", "+0.188"},
    TieRow{0.125, "#.00", "0.12"},
    TieRow{-0.125, "+#.00", "-0.12"},
    TieRow{0.375, "+#.00", "+0.38"},
    TieRow{2.675, "#.00", "2.67"},
    TieRow{1.0005, "#.000", "1.000"},
    TieRow{2.5, "#", "2"},
    TieRow{3.5, "+#", "+4"},
    // Ties that round to zero have no sign.
    TieRow{0.5, "+#", "0"},
    TieRow{-0.5, "+#", "0"},
};

} // namespace talvern::tests
