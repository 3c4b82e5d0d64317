#pragma once

#include <cstdint>

namespace talvern::stats {

// One group's summary statistics. The control group is group 1, the
// experimental group group 2. An entry the user left empty arrives as 0.
struct GroupSummary {
    double Mean = 0.0;
    double SD = 0.0;    // sample standard deviation
    std::int64_t N = 0; // number of subjects
};

} // namespace talvern::stats
