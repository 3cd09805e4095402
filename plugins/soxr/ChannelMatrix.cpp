// SPDX-License-Identifier: MIT
#include "ChannelMatrix.h"

#include "ChannelLayout.h"
#include "LibraryOnDemand.h"

namespace quelmar::soxr {

namespace {

// The standard matrices come from libswresample, in a library of their own that
// the first down-mix opens: loading the converter loads no FFmpeg.
const plugins::LibraryOnDemand& Mixing() {
    static const plugins::LibraryOnDemand library(kMixingLibrary);
    return library;
}

// Rows are output channels and columns are input channels, so `columns` is the input count. With 6
// inputs, output 1 and input 2 meet at 1 * 6 + 2 = 8.
size_t At(int32_t row, int32_t columns, int32_t column) {
    return static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
}

}  // namespace

std::vector<double> DownmixMatrix(int32_t in, uint32_t inMask, int32_t out, uint32_t outMask) {
    std::vector<double> matrix;
    if (inMask && outMask) {
        const auto standard = Mixing().Find<StandardMatrixFunction>(kStandardMatrixFunction, nullptr);
        if (!standard) return matrix;  // no mix rather than another one
        // The function gets a bare pointer and takes its channel counts from the masks, so the
        // masks must have exactly `in` and `out` channels or it would write outside this buffer.
        matrix.assign(static_cast<size_t>(in) * static_cast<size_t>(out), 0.0);
        if (standard(inMask, outMask, matrix.data())) return matrix;
    }
    // Reached without two known layouts, or when the standard function returns false; refilling
    // with zeros discards anything it wrote before giving up.
    matrix.assign(static_cast<size_t>(in) * static_cast<size_t>(out), 0.0);
    std::vector<int32_t> members(static_cast<size_t>(out), 0);
    // Counts the inputs that land on each output, so that each gets an equal share. With 5 inputs
    // and 2 outputs, output 0 averages inputs 0, 2 and 4 at 1/3 each, and output 1 averages inputs
    // 1 and 3 at 1/2.
    for (int32_t i = 0; i < in; ++i) ++members[static_cast<size_t>(i % out)];
    for (int32_t i = 0; i < in; ++i) {
        const int32_t j = i % out;
        matrix[At(j, in, i)] = 1.0 / members[static_cast<size_t>(j)];
    }
    return matrix;
}

std::vector<double> UpmixMatrix(int32_t in, uint32_t inMask, int32_t out, uint32_t outMask) {
    using namespace channels;
    std::vector<double> matrix(static_cast<size_t>(in) * static_cast<size_t>(out), 0.0);
    const std::vector<uint32_t> to = Positions(outMask);
    auto output = [&to](uint32_t speaker) -> int32_t {
        for (size_t j = 0; j < to.size(); ++j)
            if (to[j] == speaker) return static_cast<int32_t>(j);
        return -1;
    };
    if (in == 1) {
        const int32_t centre = output(kFrontCenter), left = output(kFrontLeft), right = output(kFrontRight);
        if (centre >= 0) {
            matrix[At(centre, in, 0)] = 1.0;
        } else if (left >= 0 && right >= 0) {
            matrix[At(left, in, 0)] = 1.0;
            matrix[At(right, in, 0)] = 1.0;
        } else {
            for (int32_t j = 0; j < out; ++j) matrix[At(j, in, 0)] = 1.0;
        }
        return matrix;
    }
    const std::vector<uint32_t> from = Positions(inMask);
    std::vector<int32_t> target(static_cast<size_t>(in), -1);
    std::vector<bool> used(static_cast<size_t>(out), false);
    // Matching positions are claimed before any leftover input is placed; in a single pass a
    // leftover could take the output that belongs to a later input.
    if (inMask && outMask) {
        for (int32_t i = 0; i < in; ++i) {
            const int32_t j = output(from[static_cast<size_t>(i)]);
            if (j >= 0) {
                target[static_cast<size_t>(i)] = j;
                used[static_cast<size_t>(j)] = true;
            }
        }
    }
    // `next` only moves forward, since outputs behind it are all used. With 4 outputs and targets
    // 0, -1, 2 after matching, input 1 gets output 1 and output 3 stays silent.
    int32_t next = 0;
    for (int32_t i = 0; i < in; ++i) {
        if (target[static_cast<size_t>(i)] >= 0) continue;
        while (next < out && used[static_cast<size_t>(next)]) ++next;
        if (next == out) break;
        target[static_cast<size_t>(i)] = next;
        used[static_cast<size_t>(next)] = true;
    }
    for (int32_t i = 0; i < in; ++i)
        if (target[static_cast<size_t>(i)] >= 0) matrix[At(target[static_cast<size_t>(i)], in, i)] = 1.0;
    return matrix;
}

}  // namespace quelmar::soxr
