// SPDX-License-Identifier: MIT
// CArtistTitleSettings: where a missing artist and title come from (source) and
// in which order a file name holds them (format). The source adapters read them
// on the host's reading threads while the settings dialog, or the first
// Initialize, writes them: both values sit in one atomic word, so that a reader
// always sees a pair that was set together, never one value of each.
#ifndef QUELMAR_CORE_ARTISTTITLESETTINGS_H
#define QUELMAR_CORE_ARTISTTITLESETTINGS_H

#include <atomic>
#include <cstdint>

namespace quelmar::core {

class CArtistTitleSettings {
public:
    struct Values {
        int32_t source = 0;
        int32_t format = 0;
        bool operator==(const Values&) const = default;
    };

    Values Get() const {
        const uint64_t packed = packed_.load(std::memory_order_acquire);
        return {static_cast<int32_t>(static_cast<uint32_t>(packed)),
                static_cast<int32_t>(static_cast<uint32_t>(packed >> 32))};
    }
    void Set(Values values) {
        packed_.store(uint64_t(static_cast<uint32_t>(values.source)) |
                          uint64_t(static_cast<uint32_t>(values.format)) << 32,
                      std::memory_order_release);
    }
    void Set(int32_t source, int32_t format) { Set(Values{source, format}); }

private:
    std::atomic<uint64_t> packed_{0};
};

}  // namespace quelmar::core

#endif
