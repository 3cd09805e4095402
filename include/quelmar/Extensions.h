// Interfaces and codes that the plug-ins shipped with the library add to the
// system's own. Hosts may use them; the manager relies on none of them, though its
// adapters pass on a few (kReadEnded, IConversionReport).
#ifndef QUELMAR_EXTENSIONS_H
#define QUELMAR_EXTENSIONS_H

#include "Audio.h"
#include "Component.h"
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
    // data: const char**, receives the text of the sink's last failure (owned by
    // the sink, valid until its next call), or an empty text.
    kControlGetErrorText = 0x5103,
    // data: AudioFormat*, receives the format the sink takes for the container
    // set so far (before Open) or takes now (after it); false when the container
    // is not one it writes. A host can then deliver that format itself.
    kControlGetAcceptedFormat = 0x5104,
};

// The *status of IAudioReader::Read on the sources of the shipped decoders and on
// the source adapter: the read reached the end of the stream (a converting adapter
// says so once its conversion has handed out everything it held, too). 0 means
// that more may follow.
constexpr int32_t kReadEnded = 1;

// Optional on the source objects of the shipped decoders: which decoder opened the
// source. Asked through an adapter, the query reaches the wrapped source.
struct ISourceInfo : IUnknown {
    static constexpr GUID iid = {0x5E0C2B71, 0x9A4D, 0x4F63, {0xB2, 0x8E, 0x71, 0x0D, 0x3C, 0x55, 0xA9, 0x14}};
    // On true *out holds the decoder component (the pointer that its module's
    // collection handed out, so the manager's GetOrigin finds it) with one
    // reference for the caller.
    virtual bool QUELMAR_CALL GetDecoder(IComponent** out) = 0;
};

// Optional on the conversions of the shipped converter; a source or sink adapter
// answers it for the conversion it holds while open. What the conversion had to
// change in the samples.
struct IConversionReport : IUnknown {
    static constexpr GUID iid = {0x301D6FE5, 0x8BFD, 0x4CD5, {0xAC, 0xAF, 0xEF, 0x4F, 0xAE, 0x12, 0x86, 0xF5}};
    // Output samples (one per channel of a frame) that fell outside the output's
    // range and were clipped to it, since the conversion was created.
    virtual uint64_t QUELMAR_CALL GetClippedSamples() = 0;
};

}  // namespace quelmar

#endif
