// CSourceResolver: resolves a path or URL to an opened source by trying the
// decoders in the user's order; URLs are first fetched into a local file by a
// downloader.
#ifndef QUELMAR_AUDIO_SOURCERESOLVER_H
#define QUELMAR_AUDIO_SOURCERESOLVER_H

#include "quelmar/Extensions.h"
#include "quelmar/Manager.h"

namespace quelmar::core {
class CComponentManager;
}

namespace quelmar::audio {

class CSourceOrder;

class CSourceResolver {
public:
    CSourceResolver(core::CComponentManager& manager, CSourceOrder& order) : manager_(manager), order_(order) {}

    // OpenSource without the adapter: on true *out holds the decoder's source.
    // `observer`, when not null, hears each step; the plug-ins see the same calls
    // either way.
    bool ResolveSource(const char* path, void** out, int32_t pass, uint32_t required, uint32_t excluded,
                       IErrorObject** error, IOpenObserver* observer);

private:
    // The local-file half of ResolveSource: the decoders' passes over one file.
    bool ResolveLocalFile(const char* path, void** out, int32_t pass, uint32_t required, uint32_t excluded,
                          IErrorObject** error, IOpenObserver* observer);

    core::CComponentManager& manager_;
    CSourceOrder& order_;
};

}  // namespace quelmar::audio

#endif
