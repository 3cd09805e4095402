// Interfaces and codes that the plug-ins shipped with the library add to the
// system's own. Hosts may use them; the manager itself never relies on them.
#ifndef QUELMAR_EXTENSIONS_H
#define QUELMAR_EXTENSIONS_H

#include "Audio.h"
#include "Unknown.h"

namespace quelmar {

// On encoder components (type 4): the sink factory that a host passes to WrapSink.
// The container extensions an encoder writes are offered through IExtensionList.
struct IEncoder : IUnknown {
    static constexpr GUID iid = {0x83CF40E1, 0x8734, 0x486A, {0xA1, 0x19, 0xE0, 0xFE, 0x6C, 0x58, 0xB8, 0x38}};
    // Owned by the encoder, valid while the component lives.
    virtual ISinkFactory* QUELMAR_CALL GetSinkFactory() = 0;
};

// IAudioStream::Control codes understood by the shipped sinks, sent before Open
// (the adapters pass Control through unchanged).
enum SinkControl : int32_t {
    // data: const char*, the path of the file to write.
    kControlSetOutputPath = 0x5101,
    // data: const char*, the container extension ("wav", "flac", ...).
    kControlSetContainer = 0x5102,
};

}  // namespace quelmar

#endif
