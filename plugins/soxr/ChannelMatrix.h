// Mixing coefficients from one channel count to a smaller one.
#ifndef QUELMAR_PLUGINS_SOXR_CHANNELMATRIX_H
#define QUELMAR_PLUGINS_SOXR_CHANNELMATRIX_H

#include <cstdint>
#include <vector>

namespace quelmar::soxr {

// The matrix that folds `in` channels onto `out` (< in) channels, row by row:
// output channel j is the sum over i of matrix[j * in + i] times input channel i.
//
// Between the default layouts of 1 to 8 channels (ChannelLayout.h) it is the
// standard down-mix: centre and surround channels fold in at -3 dB, the LFE is
// dropped, and the whole matrix is scaled so that no output row sums to more than
// 1 (full-scale inputs cannot clip). Other counts, which have no layout, fold
// channel i onto output i mod out, averaging what meets there.
// Empty when the standard matrix is wanted and its library cannot be opened.
std::vector<double> DownmixMatrix(int32_t in, int32_t out);

// The standard matrices come from a library of their own (LibraryOnDemand.h),
// opened on the first down-mix, with one function: it fills `matrix` (in * out
// coefficients, row by row) for two default layouts, or returns false.
constexpr const char* kMixingLibrary = "libquelmar-soxr";
constexpr const char* kStandardMatrixFunction = "QuelmarStandardMatrix";
using StandardMatrixFunction = bool (*)(int32_t in, int32_t out, double* matrix);

}  // namespace quelmar::soxr

#endif
