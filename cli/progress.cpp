#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace talvern::cli {

std::string ProgressLine(std::int64_t rows, double seconds, std::int64_t bytes, std::int64_t totalBytes) {
    std::string line = "talvern-cli: " + std::to_string(rows) + " rows";
    if (seconds > 0.0) line += ", " + std::to_string(std::llround(static_cast<double>(rows) / seconds)) + " rows/s";
    if (totalBytes > 0 && bytes > 0) {
        const double share = std::min(1.0, static_cast<double>(bytes) / static_cast<double>(totalBytes));
        line += ", " + std::to_string(static_cast<int>(share * 100.0)) + '%';
        const auto left = static_cast<std::int64_t>(std::ceil(seconds * (1.0 - share) / share));
        line += ", ";
        if (left >= 60) line += std::to_string(left / 60) + " min ";
        line += std::to_string(left % 60) + " s left";
    }
    return line;
}

Progress::Progress(Show show, Clock clock, std::int64_t totalBytes)
    : show_(std::move(show)), clock_(std::move(clock)), totalBytes_(totalBytes), start_(clock_()) {}

void Progress::Update(std::int64_t rows, std::int64_t bytes) {
    const double now = clock_();
    const double seconds = now - start_;
    if (seconds < kDelay || (shownWidth_ > 0 && now - shownAt_ < kInterval)) return;
    const std::string line = ProgressLine(rows, seconds, bytes, totalBytes_);
    // Spaces cover what is left of a longer line before.
    std::string text = '\r' + line;
    if (line.size() < shownWidth_) text.append(shownWidth_ - line.size(), ' ');
    show_(text);
    shownAt_ = now;
    shownWidth_ = std::max(shownWidth_, line.size());
}

void Progress::Finish() {
    if (shownWidth_ == 0) return;
    show_('\r' + std::string(shownWidth_, ' ') + '\r');
    shownWidth_ = 0;
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace talvern::cli
