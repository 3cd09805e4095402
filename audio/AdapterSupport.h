// SPDX-License-Identifier: MIT
// What the source and sink adapters share: query-interface over the wrapped
// object, the guarded calls of the wrapped stream's Open and Close, and the arithmetic of measures between two formats,
// in which out-of-range and undefined results saturate instead of overflowing.
#ifndef QUELMAR_AUDIO_ADAPTERSUPPORT_H
#define QUELMAR_AUDIO_ADAPTERSUPPORT_H

#include <cstdint>
#include <string>

#include "core/platform/FaultGuard.h"
#include "core/platform/NotedCall.h"
#include "core/platform/Platform.h"
#include "quelmar/Audio.h"
#include "quelmar/Extensions.h"

namespace quelmar::audio {

// Query-interface of an adapter, which lives on the wrapped object's count.
// ownEntry(iid) gives the adapter's own entry for an interface, or null; the
// wrapped object answers for every other interface itself.
template <class OwnEntry>
int32_t QueryAdapter(IAudioObject* object, const GUID* iid, void** out, OwnEntry ownEntry) {
    if (!out) return kInvalidArg;
    *out = nullptr;
    if (!iid) return kNoInterface;
    void* entry = ownEntry(*iid);
    if (!entry) return object->QueryObject(iid, out);
    *out = entry;
    object->AddObjectRef();
    return kOk;
}

// Runs call() through an adapter's open guard, marked as the call `what` into
// the module of `note`: true when it returned, false after a fault, throw or
// abort, whose text is then in *fault.
template <class F>
bool RunShielded(const platform::FaultGuard& guard, platform::ModuleNoteId note, platform::CallName what,
                 std::string* fault, F&& call) {
    const platform::NotedCall noted(note, what);
    bool returned = false;
    guard.Run(
        [&] {
            call();
            returned = true;
            return true;
        },
        fault);
    return returned;
}

// Releases an adapter's references to plug-in objects one by one under its
// guard; after a fault in one, it and the rest are left (detached, not released).
class GuardedReleases {
public:
    explicit GuardedReleases(const platform::FaultGuard& guard) : guard_(guard) {}
    template <class Ref>
    void operator()(Ref& ref) {
        if (released_) released_ = guard_.Run([&ref] {
            ref.Reset();
            return true;
        });
        if (!released_) (void)ref.Detach();
    }

private:
    const platform::FaultGuard& guard_;
    bool released_ = true;
};

// Why a component goes aside after a fault `fault` in `whose` ("its sink").
inline std::string FaultReason(const char* whose, const std::string& fault) {
    return std::string(whose) + ": " + (fault.empty() ? std::string("fault") : fault);
}

// What the conversion that an open adapter holds tells, which the host cannot
// reach otherwise: true with *out set (and its reference added) when `iid` asks
// for IConversionReport or IChannelLayout and the conversion has it.
inline bool QueryConversionReport(IConversion* conversion, const GUID* iid, void** out) {
    if (!conversion || !iid || !out ||
        !(IsEqualGuid(*iid, IConversionReport::iid) || IsEqualGuid(*iid, IChannelLayout::iid)))
        return false;
    return conversion->QueryInterface(iid, out) == kOk && *out;
}

// Passes the speaker positions of a wrapped object's channels (IChannelLayout)
// to a new conversion that mixes by them (IChannelMix); the output keeps the
// positions when the channel count stays, and takes the usual layout of its
// count otherwise. Nothing happens when either side lacks its interface; the
// calls into plug-in code run under the fault guard.
inline void PassChannelPositions(IAudioObject* object, IConversion* conversion, int32_t fromChannels,
                                 int32_t toChannels) {
    platform::Guarded([=] {
        void* layout = nullptr;
        if (object->QueryObject(&IChannelLayout::iid, &layout) != kOk || !layout) return false;
        const uint32_t mask = static_cast<IChannelLayout*>(layout)->GetChannelMask();
        static_cast<IChannelLayout*>(layout)->Release();
        void* mix = nullptr;
        if (conversion->QueryInterface(&IChannelMix::iid, &mix) != kOk || !mix) return false;
        const bool set = static_cast<IChannelMix*>(mix)->SetChannelMasks(mask, fromChannels == toChannels ? mask : 0);
        static_cast<IChannelMix*>(mix)->Release();
        return set;
    });
}

// The wrapped Open and Close run under the fault guard: an exception or a fault
// inside them counts as false. They are marked as calls of the module that
// `note` names (NotedCall.h).
inline bool GuardedOpen(IAudioStream* stream, int32_t mode, platform::ModuleNoteId note) {
    const platform::NotedCall noted(note, "Open");
    return platform::Guarded([stream, mode] { return stream->Open(mode); });
}

inline bool GuardedClose(IAudioStream* stream, int32_t mode, platform::ModuleNoteId note) {
    const platform::NotedCall noted(note, "Close");
    return platform::Guarded([stream, mode] { return stream->Close(mode); });
}

// Truncated toward zero; 0 for NaN and negative values, the maximum above it.
inline uint64_t TruncateToUnsigned64(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

inline int32_t TruncateToInt32(double v) {
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// a / b as a 32-bit float, the division done in double precision.
inline float FloatRatio(int64_t a, int64_t b) { return static_cast<float>(double(a) / double(b)); }

}  // namespace quelmar::audio

#endif
