// SPDX-License-Identifier: MIT
// Opening an input of the command line (a file path or a URL) as a source
// adapter through the manager's OpenSource.
#ifndef QUELMAR_TOOLS_QUELMAR_AUDIOINPUT_H
#define QUELMAR_TOOLS_QUELMAR_AUDIOINPUT_H

#include <string>

#include "Explanation.h"
#include "Host.h"

namespace quelmar::tool {

struct AudioInput {
    Ptr<IAudioStream> stream;  // the adapter's entry, holding the caller's reference
    Ptr<IAudioReader> reader;
    Ptr<IAudioLength> length;
    AudioFormat format{};      // what the adapter delivers
    std::string localPath;     // the file that was opened (a download's local copy)
    std::string decoderName;   // the decoder that opened it, when it says
    std::string decoderFile;

    void Close();
};

// True for the URL forms the library resolves itself.
bool IsUrl(const std::string& argument);

// The last path element of a URL, percent-decoded, without characters that
// cannot stand in a file name.
std::string DecodeUrlName(const std::string& element);

// Opens `argument` through OpenSource with a converting adapter that delivers
// `format` (null: the source's own). A relative path is made absolute first; an
// https URL is fetched through a downloader component and its local copy opened.
// When no decoder opens it, *error names each decoder's reason. `explanation`,
// when not null, receives how the input was resolved.
bool OpenInput(Host& host, const std::string& argument, const AudioFormat* format, AudioInput* input,
               std::string* error, Explanation* explanation = nullptr);

}  // namespace quelmar::tool

#endif
