#include "cli/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using talvern::cli::Progress;
using talvern::cli::ProgressLine;

TEST(Progress, SaysRowsRateShareAndTimeLeft) {
    EXPECT_EQ(ProgressLine(1200, 1.2, 500, 1000), "talvern-cli: 1200 rows, 1000 rows/s, 50%, 2 s left");
    EXPECT_EQ(ProgressLine(3000000, 2.0, 25, 1000), "talvern-cli: 3000000 rows, 1500000 rows/s, 2%, 1 min 18 s left");
    EXPECT_EQ(ProgressLine(5000, 2.0, 700, 0), "talvern-cli: 5000 rows, 2500 rows/s") << "size not known";
    EXPECT_EQ(ProgressLine(10, 1.0, 1200, 1000), "talvern-cli: 10 rows, 10 rows/s, 100%, 0 s left")
        << "bytes past the size (a file growing) stop at 100%";
}

TEST(Progress, ShowsAfterASecondRedrawsOverItselfAndErasesAtTheEnd) {
    double now = 100.0;
    std::vector<std::string> shown;
    Progress progress([&](std::string_view text) { shown.emplace_back(text); }, [&] { return now; }, 1000);

    now = 100.9;
    progress.Update(900, 450);
    EXPECT_TRUE(shown.empty()) << "nothing in the first second";

    now = 101.2;
    progress.Update(1200, 500);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "\rtalvern-cli: 1200 rows, 1000 rows/s, 50%, 2 s left");

    now = 101.3;
    progress.Update(1300, 600);
    EXPECT_EQ(shown.size(), 1u) << "a quarter of a second between redraws";

    now = 105.0;
    progress.Update(1500, 950);
    ASSERT_EQ(shown.size(), 2u);
    const std::string shorter = "talvern-cli: 1500 rows, 300 rows/s, 95%, 1 s left";
    EXPECT_EQ(shown[1], '\r' + shorter + ' ') << "spaces cover the longer line before";

    progress.Finish();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2], '\r' + std::string(shown[0].size() - 1, ' ') + '\r');
    progress.Finish();
    EXPECT_EQ(shown.size(), 3u) << "erased once";
}

TEST(Progress, AShortRunLeavesNothing) {
    double now = 0.0;
    std::string shown;
    Progress progress([&](std::string_view text) { shown += text; }, [&] { return now; }, 0);
    for (int i = 1; i <= 9; ++i) {
        now = i * 0.1;
        progress.Update(std::int64_t{i} * 1000, 0);
    }
    progress.Finish();
    EXPECT_EQ(shown, "");
}

} // namespace
