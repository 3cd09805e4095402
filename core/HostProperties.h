// SPDX-License-Identifier: MIT
// CHostProperties: what the host tells its plug-ins about itself (IHostLanguage,
// IHostProperties): the language, two texts and a number. Set and read on any
// thread; the manager broadcasts each change.
#ifndef QUELMAR_CORE_HOSTPROPERTIES_H
#define QUELMAR_CORE_HOSTPROPERTIES_H

#include <atomic>
#include <cstdint>

#include "core/HostText.h"

namespace quelmar::core {

class CHostProperties {
public:
    void SetLanguage(uint16_t language) { language_ = language; }
    uint16_t Language() const { return language_; }
    void SetText(const char* text) { text_.Set(text); }
    const char* Text() const { return text_.Get(); }
    void SetText2(const char* text) { text2_.Set(text); }
    const char* Text2() const { return text2_.Get(); }
    void SetNumber(int32_t value) { number_ = value; }
    int32_t Number() const { return number_; }

private:
    HostText text_;
    HostText text2_;
    std::atomic<int32_t> number_{0};
    std::atomic<uint16_t> language_{9};  // LANG_ENGLISH
};

}  // namespace quelmar::core

#endif
