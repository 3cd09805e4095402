// SPDX-License-Identifier: MIT
// The libsoxr converter component.
#include "SoxrConverter.h"

#include <new>

#include "AboutBox.h"
#include "OpenMpRuntime.h"
#include "quelmar/Plugin.h"

namespace quelmar::soxr {

namespace {

// Publishes the converter as a plug-in component: the exported entry point makes the component
// object, and CreateConversion hands each pair of formats to CreateSoxrConversion. The quality is
// the one setting kept between calls; SetOption stores it and CreateConversion reads it once, by
// value, so a later change leaves existing conversions as they are.
const kit::ComponentDescription kDescription = {
    "libsoxr converter", kTypeConverter, "Quelmar project (libsoxr)",
    "libsoxr converter\nChanges sample rate (libsoxr), bit depth (8, 16, 24, 32 bits) and channel count.",
    kConverterId};

}  // namespace

CSoxrConverter::CSoxrConverter() : Component(kDescription) {}

bool CSoxrConverter::CreateConversion(const AudioFormat* from, const AudioFormat* to, IConversion** out, int32_t) {
    if (!out) return false;
    *out = nullptr;
    if (!from || !to) return false;
    *out = CreateSoxrConversion(*from, *to, static_cast<Quality>(quality_.load()));
    return *out != nullptr;
}

bool CSoxrConverter::SetOption(int32_t value) {
    // Nothing but the two declared values gets past this test, so the cast to Quality in
    // CreateConversion always gives a named one.
    if (value != kQualityHigh && value != kQualityVeryHigh) return false;
    quality_.store(value);
    return true;
}

bool CSoxrConverter::OnShowAbout(const char* text) { return plugins::ShowAboutBox(Manager(), GetName(), text); }

}  // namespace quelmar::soxr

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {
    quelmar::soxr::KeepOpenMpRuntimeLoaded();
    return quelmar::kit::NewPrimaryObject<quelmar::soxr::CSoxrConverter>(out);
}

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_ReadyToFinish() { return true; }
