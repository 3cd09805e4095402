// SPDX-License-Identifier: MIT
// Mixing coefficients from one set of channels to another, by their speaker
// positions (channel masks, ChannelLayout.h).
#ifndef QUELMAR_PLUGINS_SOXR_CHANNELMATRIX_H
#define QUELMAR_PLUGINS_SOXR_CHANNELMATRIX_H

#include <cstdint>
#include <vector>

namespace quelmar::soxr {

// Both matrices are given row by row: output channel j is the sum over i of
// matrix[j * in + i] times input channel i. A mask of 0 means that the channels
// have no known positions.

// The matrix that folds `in` channels onto `out` (< in) channels.
//
// Between two known layouts it is the standard down-mix: centre and surround
// channels fold in at -3 dB, the LFE is dropped, and the whole matrix is scaled
// so that no output row sums to more than 1 (full-scale inputs cannot clip).
// Channels without positions fold channel i onto output i mod out, averaging what
// meets there. Empty when the standard matrix is wanted and its library cannot
// be opened.
std::vector<double> DownmixMatrix(int32_t in, uint32_t inMask, int32_t out, uint32_t outMask);

// The matrix that spreads `in` channels onto `out` (> in) channels. One channel
// goes to the centre, or at full level to the left and right where there is no
// centre (to every output when the output has no known positions). Otherwise
// each input goes to the output at its position, the inputs whose positions the
// output lacks to its unused channels in order; the remaining outputs are silent.
std::vector<double> UpmixMatrix(int32_t in, uint32_t inMask, int32_t out, uint32_t outMask);

// The standard matrices come from a library of their own (LibraryOnDemand.h),
// opened on the first down-mix, with one function: it fills `matrix` (in * out
// coefficients, row by row, the channel counts being those of the masks) for
// two known layouts, or returns false.
constexpr const char* kMixingLibrary = "libquelmar-soxr";
constexpr const char* kStandardMatrixFunction = "QuelmarMixMatrix";
using StandardMatrixFunction = bool (*)(uint32_t inMask, uint32_t outMask, double* matrix);

}  // namespace quelmar::soxr

#endif
