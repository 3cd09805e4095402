// SPDX-License-Identifier: MIT
// The progress line of batch conversions: what it says, and that the lines of
// finished files are printed above it and never into it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Progress.h"

namespace quelmar::tool {
namespace {

// What was written to a stream, read back.
std::string Contents(FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
}

// The rows a terminal shows for `text`: "\r" returns to the start of the row,
// "\033[K" erases to its end, "\n" starts a new row.
std::vector<std::string> Screen(const std::string& text) {
    std::vector<std::string> rows(1);
    size_t column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string& row = rows.back();
        if (text.compare(i, 3, "\033[K") == 0) {
            row.erase(column);
            i += 2;
        } else if (text[i] == '\r') {
            column = 0;
        } else if (text[i] == '\n') {
            rows.emplace_back();
            column = 0;
        } else {
            if (column < row.size()) row[column] = text[i];
            else row += text[i];
            ++column;
        }
    }
    return rows;
}

TEST(Progress, FinishedLinesStandAboveTheProgressLine) {
    FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    {
        Progress progress(terminal, 3);
        progress.Update(0, 1, 10);
        progress.Update(1, 2, 10);
        progress.Finish(0);
        progress.Print(terminal, "a.wav -> a.flac");
        progress.Update(1, 5, 10);
        progress.Finish(1);
        progress.Print(terminal, "b.wav -> b.flac");
        progress.Finish(2);
        progress.Print(terminal, "quelmar: cannot convert c.wav: File not found");
    }
    const std::vector<std::string> rows = Screen(Contents(terminal));
    std::fclose(terminal);
    // Each message on a row of its own, whole; the progress line erased at the end.
    const std::vector<std::string> expected = {"a.wav -> a.flac", "b.wav -> b.flac",
                                               "quelmar: cannot convert c.wav: File not found", ""};
    EXPECT_EQ(rows, expected);
}

TEST(Progress, LineCountsFilesAndTheShareOfTheWork) {
    Progress progress(nullptr, 4);
    progress.Update(0, 5, 10);
    progress.Finish(1);
    const std::string line = progress.Line();
    // One of four files done, and half of another: 37%.
    EXPECT_EQ(line.rfind("1/4 files,  37%, ", 0), 0u) << line;
    EXPECT_NE(line.find(" elapsed"), std::string::npos) << line;
}

TEST(Progress, WithoutATerminalOnlyTheMessagesAreWritten) {
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        Progress progress(nullptr, 2);
        progress.Update(0, 3, 10);
        progress.Print(out, "a.wav -> a.flac");
        progress.Finish(0);
    }
    EXPECT_EQ(Contents(out), "a.wav -> a.flac\n");
    std::fclose(out);
}

}  // namespace
}  // namespace quelmar::tool
