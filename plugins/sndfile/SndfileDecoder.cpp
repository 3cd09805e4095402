// The libsndfile decoder component: its extensions and OpenPath.
#include "AboutBox.h"
#include "Sndfile.h"

namespace quelmar::sndfile {

namespace {

const kit::ComponentDescription kDescription = {
    "libsndfile decoder", kTypeDecoder, kVendor,
    "libsndfile decoder\nReads WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and more through libsndfile.",
    kDecoderId};

}  // namespace

CSndfileDecoder::CSndfileDecoder() : Component(kDescription) {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
        const std::string extension = info.extension;
        // Raw data carries no header to read the format from.
        if (extension == "raw") continue;
        extensions_.Add(extension);
        if (extension == "aiff") {
            extensions_.Add("aif");
            extensions_.Add("aifc");
        }
        if (extension == "oga" || extension == "ogg") {
            extensions_.Add("ogg");
            extensions_.Add("oga");
            extensions_.Add("opus");
        }
        if (extension == "m1a") {  // MPEG audio
            extensions_.Add("mp3");
            extensions_.Add("mp2");
        }
    }
}

bool CSndfileDecoder::OpenPath(const char* path, void** out, uint32_t, uint32_t, IErrorObject** error) {
    if (!out || !path || !*path) {
        kit::ErrorObject::Store(error, "No file to open.", err::InvalidParameter);
        return false;
    }
    *out = nullptr;
    IUnknown* source = OpenSndfileSource(AsComponent(), path, error);
    if (!source) return false;
    *out = source;
    return true;
}

bool CSndfileDecoder::OnShowAbout(const char* text) { return plugins::ShowAboutBox(GetName(), text); }

}  // namespace quelmar::sndfile
