#pragma once

// A line on standard error that says how far a long table has got: rows
// written, rows per second and, for an input of known size, the share read
// and the time left. Shown only once the work has taken a second, redrawn a
// few times a second over itself, and erased at the end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace talvern::cli {

// "talvern-cli: 1200000 rows, 950000 rows/s, 45%, 3 s left"; without the
// share and the time left when `totalBytes` is 0 (not known).
[[nodiscard]] std::string ProgressLine(std::int64_t rows, double seconds, std::int64_t bytes, std::int64_t totalBytes);

class Progress {
public:
    using Clock = std::function<double()>;              // seconds since any fixed time
    using Show = std::function<void(std::string_view)>; // to the terminal, unbuffered

    static constexpr double kDelay = 1.0;     // seconds before the line first shows
    static constexpr double kInterval = 0.25; // seconds between redraws

    // `totalBytes` is the input's size, 0 when not known.
    Progress(Show show, Clock clock, std::int64_t totalBytes);

    // Rows written so far, and bytes of input read.
    void Update(std::int64_t rows, std::int64_t bytes);
    // Erases the line, if one was shown.
    void Finish();

private:
    Show show_;
    Clock clock_;
    std::int64_t totalBytes_;
    double start_;
    double shownAt_ = 0.0;
    std::size_t shownWidth_ = 0; // 0: nothing on the terminal
};

// The clock of the system, in seconds.
[[nodiscard]] double SteadySeconds();

} // namespace talvern::cli
