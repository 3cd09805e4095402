// SPDX-License-Identifier: MIT
// A library of a plug-in's own code that the plug-in module opens the first time
// it is needed, so that loading the module costs no more than its components:
// the module lists what it offers and leaves the libraries it builds on (FFmpeg,
// libcurl and what they pull in) to the first file opened or URL fetched.
//
// The library lies beside the module (the folder of the module that holds this
// code) and is opened by its full path. Once open it stays loaded until the
// process ends, also when the module is unloaded. Declare it as a function-local static, so
// that the first call opens it, once, however many threads ask:
//
//   const plugins::LibraryOnDemand& Decoding() {
//       static const plugins::LibraryOnDemand library("libquelmar-ffmpeg");
//       return library;
//   }
#ifndef QUELMAR_PLUGINS_COMMON_LIBRARYONDEMAND_H
#define QUELMAR_PLUGINS_COMMON_LIBRARYONDEMAND_H

#include <string>

namespace quelmar::plugins {

class LibraryOnDemand {
public:
    // Opens `name` (a file name without the platform suffix) from the module's folder.
    explicit LibraryOnDemand(const char* name);
    ~LibraryOnDemand();
    LibraryOnDemand(const LibraryOnDemand&) = delete;
    LibraryOnDemand& operator=(const LibraryOnDemand&) = delete;

    // The function that the library exports as `name`, or null with *problem
    // saying why (the library could not be opened, or lacks the function).
    template <class Function>
    Function Find(const char* name, std::string* problem) const {
        return reinterpret_cast<Function>(FindAddress(name, problem));
    }

private:
    void* FindAddress(const char* name, std::string* problem) const;

    void* handle_ = nullptr;
    std::string path_;
    std::string problem_;  // why the library could not be opened
};

}  // namespace quelmar::plugins

#endif
