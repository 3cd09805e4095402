// SPDX-License-Identifier: MIT
// CSourceResolver: resolves a path or URL to an opened source by trying the
// decoders in the user's order; URLs are first fetched into a local file by a
// downloader.
#ifndef QUELMAR_AUDIO_SOURCERESOLVER_H
#define QUELMAR_AUDIO_SOURCERESOLVER_H

#include "core/ManagerLayers.h"
#include "quelmar/Extensions.h"
#include "quelmar/Manager.h"

namespace quelmar::audio {

class CSourceResolver {
public:
    // The downloaders come from the view's component list, the decoders from its
    // decoder order.
    explicit CSourceResolver(const core::ManagerView& view) : components_(view.components), order_(view.order) {}

    // OpenSource without the adapter: on true *out holds the decoder's source,
    // and *decoder (when not null) the decoder that opened it, without a
    // reference. `observer`, when not null, hears each step; the plug-ins see the
    // same calls either way. Every call into a plug-in is guarded (PluginCall.h):
    // one that faults fails, and sets its component aside.
    bool ResolveSource(const char* path, void** out, int32_t pass, uint32_t required, uint32_t excluded,
                       IErrorObject** error, IOpenObserver* observer, IComponent** decoder = nullptr);

private:
    // The local-file half of ResolveSource: the decoders' passes over one file.
    bool ResolveLocalFile(const char* path, void** out, int32_t pass, uint32_t required, uint32_t excluded,
                          IErrorObject** error, IOpenObserver* observer, IComponent** decoder);

    IComponentCollection* components_;
    ISourceOrder* order_;
};

}  // namespace quelmar::audio

#endif
