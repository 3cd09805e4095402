// SPDX-License-Identifier: MIT
// The rounding of real samples to packed PCM: a block gives exactly the bytes
// that sample-by-sample rounding gives, at every depth, on ties, at full scale
// and beyond it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Pcm.h"

namespace quelmar::pcm {
namespace {

TEST(Pcm, BlockRoundingIsSampleRounding) {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.999999, -0.999999, 2.5, -7.0,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  1e-12, -1e-12};
    for (int bits : {8, 16, 24, 32}) {
        const double step = std::ldexp(1.0, 1 - bits);  // one step of this depth
        // Ties between two steps and values just off them, near 0 and full scale.
        for (double k : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5}) {
            values.push_back(k * step);
            values.push_back(std::nextafter(k * step, 0.0));
            values.push_back(1.0 - k * step);
            values.push_back(-1.0 + k * step);
        }
    }
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const size_t width = static_cast<size_t>(bits / 8);
        std::vector<uint8_t> block(values.size() * width), single(values.size() * width);
        StoreRealBlock(block.data(), bits, values.data(), values.size());
        for (size_t i = 0; i < values.size(); ++i) StoreReal(single.data() + i * width, bits, values[i]);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(Load(block.data() + i * width, bits), Load(single.data() + i * width, bits)) << values[i];
    }
}

}  // namespace
}  // namespace quelmar::pcm
