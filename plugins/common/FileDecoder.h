// SPDX-License-Identifier: MIT
// The base of the shipped decoders: a decoder of local files that the converting
// adapter may wrap, with a fixed list of extensions. A decoder fills the list in
// its constructor and opens files in OpenFile.
#ifndef QUELMAR_PLUGINS_COMMON_FILEDECODER_H
#define QUELMAR_PLUGINS_COMMON_FILEDECODER_H

#include <string>

#include "quelmar/Audio.h"
#include "quelmar/Extensions.h"
#include "quelmar/PluginKit.h"

namespace quelmar::plugins {

class FileDecoder : public kit::Component<ISourceFactory, ISourceKinds, IExtensionList> {
public:
    uint32_t QUELMAR_CALL GetOpenFlags() override { return kOpenWithAdapter; }
    bool QUELMAR_CALL OpenPath(const char* path, void** out, uint32_t, uint32_t, IErrorObject** error) override {
        if (!out || !path || !*path) {
            kit::ErrorObject::Store(error, "No file to open.", err::InvalidParameter);
            return false;
        }
        *out = OpenFile(path, error);
        return *out != nullptr;
    }
    uint32_t QUELMAR_CALL GetSourceKinds() override { return kSourceLocalFile; }
    int32_t QUELMAR_CALL GetCount() override { return extensions_.Count(); }
    const char* QUELMAR_CALL GetExtension(int32_t index) override { return extensions_.At(index); }

protected:
    explicit FileDecoder(const kit::ComponentDescription& description) : Component(description) {}

    // A new source object for `path` (a non-empty path), with one reference; on
    // failure null, with an error stored.
    virtual IUnknown* OpenFile(const char* path, IErrorObject** error) = 0;

    void AddExtension(const std::string& extension) { extensions_.Add(extension); }

private:
    kit::ExtensionSet extensions_;
};

}  // namespace quelmar::plugins

#endif
