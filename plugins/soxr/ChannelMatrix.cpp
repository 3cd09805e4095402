#include "ChannelMatrix.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

#include "ChannelLayout.h"

namespace quelmar::soxr {

namespace {

constexpr int kSlots = 64;  // the channel positions libswresample knows

// The standard matrix through libswresample; false when it knows none.
bool StandardMatrix(int32_t in, int32_t out, std::vector<double>* matrix) {
    const uint32_t inMask = channels::DefaultMask(in);
    const uint32_t outMask = channels::DefaultMask(out);
    if (!inMask || !outMask) return false;
    AVChannelLayout from{}, to{};
    if (av_channel_layout_from_mask(&from, inMask) < 0 || av_channel_layout_from_mask(&to, outMask) < 0)
        return false;
    // libswresample's own scaling walks all its channel slots with our row stride
    // (past the end of a matrix of out rows) and compounds from row to row; so it
    // gets a limit that it never reaches, room for every slot all the same, and
    // the scaling is done below.
    std::vector<double> full(size_t{kSlots} * static_cast<size_t>(in + 1), 0.0);
    const double minus3dB = std::sqrt(0.5);
    if (swr_build_matrix2(&from, &to, minus3dB, minus3dB, 0.0, 1e9, 1.0, full.data(), in, AV_MATRIX_ENCODING_NONE,
                          nullptr) < 0)
        return false;
    matrix->assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(in) * out);
    double largest = 0;
    for (int32_t j = 0; j < out; ++j) {
        double sum = 0;
        for (int32_t i = 0; i < in; ++i) sum += std::fabs((*matrix)[static_cast<size_t>(j * in + i)]);
        largest = std::max(largest, sum);
    }
    if (largest > 1.0)
        for (double& c : *matrix) c /= largest;
    return true;
}

}  // namespace

std::vector<double> DownmixMatrix(int32_t in, int32_t out) {
    std::vector<double> matrix;
    if (StandardMatrix(in, out, &matrix)) return matrix;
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
