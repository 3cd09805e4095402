// SPDX-License-Identifier: MIT
// The progress of a batch of conversions, for a terminal: one line at the foot
// of standard error with the files done, the share of the work done, the time
// elapsed, the speed and the time left. Lines of finished files are printed
// above it and never into it; without a terminal there is no progress line and
// the lines are printed as they come. [thread-safe]
#ifndef QUELMAR_TOOLS_QUELMAR_PROGRESS_H
#define QUELMAR_TOOLS_QUELMAR_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quelmar::tool {

class Progress {
public:
    // `line` is where the progress line goes (standard error), or null for none;
    // `files` the number of inputs of the batch.
    Progress(FILE* line, int files);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Input `file` has `seconds` of audio in all (0 when unknown) and `done`
    // seconds converted.
    void Update(int file, double done, double seconds);
    // Input `file` is finished (done or failed).
    void Finish(int file);
    // Prints `text` and a line end on `stream` (standard output or error) above
    // the progress line.
    void Print(FILE* stream, const std::string& text);
    // Removes the progress line for good.
    void End();

    // The text of the progress line for the state so far (without line end).
    std::string Line() const;

private:
    struct File {
        double done = 0;
        double seconds = 0;
        bool finished = false;
        bool started = false;
    };
    void Clear();
    void Draw();

    FILE* line_;
    std::vector<File> files_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_;
    bool shown_ = false;
    bool ended_ = false;
};

}  // namespace quelmar::tool

#endif
