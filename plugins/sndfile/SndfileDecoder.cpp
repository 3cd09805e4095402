// The libsndfile decoder component: its extensions and how it opens a file.
#include "AboutBox.h"
#include "Sndfile.h"

namespace quelmar::sndfile {

namespace {

const kit::ComponentDescription kDescription = {
    "libsndfile decoder", kTypeDecoder, kVendor,
    "libsndfile decoder\nReads WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and more through libsndfile.",
    kDecoderId};

}  // namespace

CSndfileDecoder::CSndfileDecoder() : FileDecoder(kDescription) {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
        const std::string extension = info.extension;
        // Raw data carries no header to read the format from.
        if (extension == "raw") continue;
        AddExtension(extension);
        if (extension == "aiff") {
            AddExtension("aif");
            AddExtension("aifc");
        }
        if (extension == "oga" || extension == "ogg") {
            AddExtension("ogg");
            AddExtension("oga");
            AddExtension("opus");
        }
        if (extension == "m1a") {  // MPEG audio
            AddExtension("mp3");
            AddExtension("mp2");
        }
    }
}

IUnknown* CSndfileDecoder::OpenFile(const char* path, IErrorObject** error) {
    return OpenSndfileSource(AsComponent(), path, error);
}

bool CSndfileDecoder::OnShowAbout(const char* text) { return plugins::ShowAboutBox(Manager(), GetName(), text); }

}  // namespace quelmar::sndfile
