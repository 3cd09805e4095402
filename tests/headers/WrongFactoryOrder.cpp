// SPDX-License-Identifier: MIT
// Must not compile: ISourceFactory followed by anything but ISourceKinds puts the
// counted table where the manager does not look for it.
#include <quelmar/PluginKit.h>

class MisorderedDecoder final
    : public quelmar::kit::Component<quelmar::ISourceFactory, quelmar::IExtensionList, quelmar::ISourceKinds> {
public:
    MisorderedDecoder() : Component(quelmar::kit::ComponentDescription{}) {}
};
