// SPDX-License-Identifier: MIT
// The libsoxr converter: sample rate through libsoxr, bit depth and channel count
// by hand, between any two formats the shipped plug-ins carry.
#ifndef QUELMAR_PLUGINS_SOXR_SOXRCONVERTER_H
#define QUELMAR_PLUGINS_SOXR_SOXRCONVERTER_H

#include <atomic>

#include "quelmar/PluginKit.h"

namespace quelmar::soxr {

constexpr GUID kConverterId = {0x8AA28BEC, 0xD826, 0x488B, {0x97, 0x2C, 0xA5, 0xBD, 0x10, 0xDD, 0x64, 0x95}};

// Resampling quality, chosen with IConversionOptions::SetOption for the
// conversions created afterwards.
enum Quality : int32_t {
    kQualityHigh = 0,      // libsoxr HQ (20-bit precision): the default
    kQualityVeryHigh = 1,  // libsoxr VHQ (28-bit precision): asked for by the sink adapter
};

class CSoxrConverter final : public kit::Component<IFormatConverter, IConversionOptions> {
public:
    CSoxrConverter();

    bool QUELMAR_CALL ReservedConverterSlot() override { return false; }
    bool QUELMAR_CALL CreateConversion(const AudioFormat* from, const AudioFormat* to, IConversion** out,
                                       int32_t mode) override;
    // 0 or 1 (Quality); other values are refused and change nothing.
    bool QUELMAR_CALL SetOption(int32_t value) override;

protected:
    bool OnShowAbout(const char* text) override;

private:
    std::atomic<int32_t> quality_{kQualityHigh};
};

// A new conversion with one reference, or null when either format is not one
// the converter handles or libsoxr refuses the rates.
IConversion* CreateSoxrConversion(const AudioFormat& from, const AudioFormat& to, Quality quality);

}  // namespace quelmar::soxr

#endif
