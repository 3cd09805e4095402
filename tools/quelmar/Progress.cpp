// SPDX-License-Identifier: MIT
#include "Progress.h"

#include "ToolPlatform.h"

namespace quelmar::tool {

namespace {

// A duration as m:ss, or h:mm:ss from an hour on.
std::string Clock(double seconds) {
    if (seconds < 0) seconds = 0;
    // Rounds to the nearest second before splitting, so 59.6 gives 1:00 and not 0:60; 3725 gives
    // 1:02:05.
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// Redraws at most this often; a finished file always redraws.
constexpr std::chrono::milliseconds kRedraw(100);

}  // namespace

// A negative count becomes 0, and then Update and Finish ignore every index.
Progress::Progress(FILE* line, int files)
    : line_(line), files_(static_cast<size_t>(files > 0 ? files : 0)), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { End(); }

void Progress::Update(int file, double done, double seconds) {
    if (file < 0 || static_cast<size_t>(file) >= files_.size()) return;
    WithOutputLock([&] {
        File& f = files_[static_cast<size_t>(file)];
        f.started = true;
        f.done = done;
        f.seconds = seconds;
        const auto now = std::chrono::steady_clock::now();
        // The new figures are already stored, so a skipped redraw loses nothing: the next one
        // shows them.
        if (now - drawn_ < kRedraw) return;
        Clear();
        Draw();
    });
}

void Progress::Finish(int file) {
    if (file < 0 || static_cast<size_t>(file) >= files_.size()) return;
    WithOutputLock([&] {
        File& f = files_[static_cast<size_t>(file)];
        f.started = f.finished = true;
        // Counts the full length as converted, even if the last update stopped short of it.
        if (f.seconds > 0) f.done = f.seconds;
        Clear();
        Draw();
    });
}

void Progress::Print(FILE* stream, const std::string& text) {
    WithOutputLock([&] {
        Clear();
        std::fputs(text.c_str(), stream);
        std::fputc('\n', stream);
        // Flushed before the progress line is drawn again, since `stream` may be another stream on
        // the same terminal and its text must come out first.
        std::fflush(stream);
        Draw();
    });
}

void Progress::End() {
    WithOutputLock([&] {
        Clear();
        // From here on Draw does nothing, while Print still writes its text.
        ended_ = true;
    });
}

std::string Progress::Line() const {
    int finished = 0;
    int started = 0;
    double share = 0;   // of the work, 0 to 1
    double audio = 0;   // seconds of audio converted
    for (const File& f : files_) {
        finished += f.finished;
        started += f.started;
        audio += f.done;
        // Each file weighs the same whatever its length, and one of unknown length adds nothing
        // until it is finished. With four files, one finished and one at 30 of 60 seconds, the
        // share is 1.5 / 4 = 0.375, shown as 37%.
        if (f.finished) share += 1;
        else if (f.seconds > 0) share += f.done / f.seconds;
    }
    if (!files_.empty()) share /= static_cast<double>(files_.size());
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char text[160];
    int n = std::snprintf(text, sizeof text, "%d/%d files, %3d%%, %s elapsed", finished,
                          static_cast<int>(files_.size()), static_cast<int>(share * 100), Clock(elapsed).c_str());
    // snprintf returns the length the text would have had, so `n` is checked against the buffer
    // before it serves as an offset.
    if (elapsed > 0.5 && audio > 0 && n > 0 && static_cast<size_t>(n) < sizeof text)
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", %.1fx real time", audio / elapsed);
    // Assumes the rest goes at the average pace so far: 30 seconds for a share of 0.375 leave 30 *
    // 0.625 / 0.375 = 50. Very small shares are left out, as they would give wild estimates and 0
    // would divide by zero.
    if (elapsed > 0.5 && share > 0.01 && share < 1 && n > 0 && static_cast<size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", %s left",
                      Clock(elapsed * (1 - share) / share).c_str());
    return text;
}

// Both run with the output lock held.
void Progress::Clear() {
    if (!line_ || !shown_) return;
    // Returns to the first column and erases to the end of the line.
    std::fputs("\r\033[K", line_);
    std::fflush(line_);
    shown_ = false;
}

void Progress::Draw() {
    if (!line_ || ended_) return;
    std::fputs(Line().c_str(), line_);
    std::fflush(line_);
    shown_ = true;
    // Set by every draw, so Update also holds back just after a Finish or Print.
    drawn_ = std::chrono::steady_clock::now();
}

}  // namespace quelmar::tool
