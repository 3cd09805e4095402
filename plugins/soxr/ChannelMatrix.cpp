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

}  // namespace

std::vector<double> DownmixMatrix(int32_t in, int32_t out) {
    std::vector<double> matrix;
    if (channels::DefaultMask(in) && channels::DefaultMask(out)) {
        const auto standard = Mixing().Find<StandardMatrixFunction>(kStandardMatrixFunction, nullptr);
        if (!standard) return matrix;  // no mix rather than another one
        matrix.assign(static_cast<size_t>(in) * static_cast<size_t>(out), 0.0);
        if (standard(in, out, matrix.data())) return matrix;
    }
    matrix.assign(static_cast<size_t>(in) * static_cast<size_t>(out), 0.0);
    std::vector<int32_t> members(static_cast<size_t>(out), 0);
    for (int32_t i = 0; i < in; ++i) ++members[static_cast<size_t>(i % out)];
    for (int32_t i = 0; i < in; ++i) {
        const int32_t j = i % out;
        matrix[static_cast<size_t>(j * in + i)] = 1.0 / members[static_cast<size_t>(j)];
    }
    return matrix;
}

}  // namespace quelmar::soxr
