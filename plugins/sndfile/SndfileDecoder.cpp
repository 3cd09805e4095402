// SPDX-License-Identifier: MIT
// The libsndfile decoder component: its extensions and how it opens a file.
#include "AboutBox.h"
#include "Sndfile.h"

namespace quelmar::sndfile {

namespace {

const kit::ComponentDescription kDescription = {
    "libsndfile decoder", kTypeDecoder, kVendor,
    "libsndfile decoder\nReads WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and more through libsndfile.",
    kDecoderId};

// The major formats that this libsndfile reads, by their extensions.
kit::ExtensionSet ReadableExtensions() {
    kit::ExtensionSet extensions;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
        const std::string extension = info.extension;
        // Raw data carries no header to read the format from.
        if (extension == "raw") continue;
        extensions.Add(extension);
        if (extension == "aiff") {
            extensions.Add("aif");
            extensions.Add("aifc");
        }
        if (extension == "oga" || extension == "ogg") {
            extensions.Add("ogg");
            extensions.Add("oga");
            extensions.Add("opus");
        }
        if (extension == "m1a") {  // MPEG audio
            extensions.Add("mp3");
            extensions.Add("mp2");
        }
    }
    return extensions;
}

}  // namespace

CSndfileDecoder::CSndfileDecoder() : FileDecoder(kDescription), extensions_(ReadableExtensions) {}

IUnknown* CSndfileDecoder::OpenFile(const char* path, IErrorObject** error) {
    return OpenSndfileSource(AsComponent(), path, error);
}

bool CSndfileDecoder::OnShowAbout(const char* text) { return plugins::ShowAboutBox(Manager(), GetName(), text); }

}  // namespace quelmar::sndfile
