// SPDX-License-Identifier: MIT
// The standard down-mix matrices through libswresample: the library
// libquelmar-soxr, which the converter opens on its first down-mix.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

#include "ChannelLayout.h"
#include "ChannelMatrix.h"
#include "quelmar/Abi.h"

namespace {

constexpr int kSlots = 64;  // the channel positions libswresample knows

}  // namespace

QUELMAR_EXTERN_C QUELMAR_EXPORT bool QuelmarMixMatrix(uint32_t inMask, uint32_t outMask, double* matrix) {
    using namespace quelmar;
    if (!inMask || !outMask || (inMask | outMask) & ~channels::kKnownSpeakers) return false;
    const int32_t in = channels::CountOf(inMask), out = channels::CountOf(outMask);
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
    std::copy(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(in) * out, matrix);
    double largest = 0;
    for (int32_t j = 0; j < out; ++j) {
        double sum = 0;
        for (int32_t i = 0; i < in; ++i) sum += std::fabs(matrix[j * in + i]);
        largest = std::max(largest, sum);
    }
    if (largest > 1.0)
        for (int32_t k = 0; k < in * out; ++k) matrix[k] /= largest;
    return true;
}
