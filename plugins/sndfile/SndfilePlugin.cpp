// SPDX-License-Identifier: MIT
// Module entry points of zqsndfile: a collection of the decoder and the encoder;
// and the one way the plug-in opens files with libsndfile.
#include <new>

#include "Lock.h"
#include "Sndfile.h"
#include "quelmar/Plugin.h"

namespace quelmar::sndfile {

namespace {

// libsndfile keeps the reason of a failed open in one place for the process.
plugins::Lock& OpenLock() {
    static plugins::Lock lock;
    return lock;
}

}  // namespace

SNDFILE* OpenSndfile(const std::string& path, int mode, SF_INFO* info, std::string* reason) {
    plugins::LockGuard guard(OpenLock());
    SNDFILE* file = sf_open(path.c_str(), mode, info);
    if (!file) *reason = sf_strerror(nullptr);
    return file;
}

SNDFILE* OpenSndfile(FileStream* stream, int mode, SF_INFO* info, std::string* reason) {
    plugins::LockGuard guard(OpenLock());
    SNDFILE* file = stream->Open(mode, info);
    if (!file) *reason = sf_strerror(nullptr);
    return file;
}

}  // namespace quelmar::sndfile

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {
    return quelmar::kit::NewPrimaryCollection<quelmar::sndfile::CSndfileDecoder, quelmar::sndfile::CSndfileEncoder>(
        "libsndfile", out);
}

// Every object of the module holds a reference on a component, and the manager
// unloads modules only after releasing its components.
QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_ReadyToFinish() { return true; }
