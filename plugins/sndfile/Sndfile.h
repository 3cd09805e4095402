// SPDX-License-Identifier: MIT
// The libsndfile plug-in: a decoder and an encoder for the containers that the
// installed libsndfile handles (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, ...).
#ifndef QUELMAR_PLUGINS_SNDFILE_SNDFILE_H
#define QUELMAR_PLUGINS_SNDFILE_SNDFILE_H

#include <sndfile.h>

#include <string>
#include <vector>

#include "FileDecoder.h"
#include "FileEncoder.h"
#include "FileStream.h"
#include "LazyExtensions.h"
#include "quelmar/Audio.h"
#include "quelmar/Extensions.h"
#include "quelmar/PluginKit.h"

namespace quelmar::sndfile {

// Stable identifiers: the user's decoder order refers to them.
constexpr GUID kDecoderId = {0xFA55A354, 0xA1C4, 0x4D5B, {0x89, 0x88, 0x8B, 0x1D, 0x23, 0x20, 0x47, 0xC9}};
constexpr GUID kEncoderId = {0x9C5D06E0, 0x8712, 0x4C93, {0x8C, 0x65, 0xEA, 0xF2, 0xBD, 0xFD, 0x53, 0xEA}};

constexpr const char* kVendor = "Quelmar project (libsndfile)";

// Both components ask libsndfile for their extensions at the first question, not
// when they are made: the plug-in loads without libsndfile (SndfileOnDemand_posix.cpp).
class CSndfileDecoder final : public plugins::FileDecoder {
public:
    CSndfileDecoder();

    int32_t QUELMAR_CALL GetCount() override { return extensions_.Get().Count(); }
    const char* QUELMAR_CALL GetExtension(int32_t index) override { return extensions_.Get().At(index); }

protected:
    IUnknown* OpenFile(const char* path, IErrorObject** error) override;
    bool OnShowAbout(const char* text) override;

private:
    plugins::LazyExtensions extensions_;
};

// The bit depth in which a file of libsndfile format `format` is delivered.
int32_t DeliveredBits(int format);

// sf_open under the plug-in's lock. libsndfile keeps the reason of a failed open
// in one place for the whole process; opening and reading that reason under one
// lock keeps opens on several threads from mixing their reasons (or reading one
// while another open writes it). On failure *reason holds libsndfile's words.
SNDFILE* OpenSndfile(const std::string& path, int mode, SF_INFO* info, std::string* reason);
// The same through a FileStream, which takes paths that libsndfile refuses.
SNDFILE* OpenSndfile(FileStream* stream, int mode, SF_INFO* info, std::string* reason);

// Opens `path` as a source object; on failure stores an error and returns null.
IUnknown* OpenSndfileSource(IComponent* decoder, const char* path, IErrorObject** error);

// FLAC of more than 24 bits a sample, which libsndfile does not read: the file
// at `path` holds it (FLAC's own container, after an ID3v2 tag or not, or Ogg).
bool HoldsWideFlac(const std::string& path);
// Opens such a file with libFLAC as a source object; on failure stores an
// error and returns null.
IUnknown* OpenFlacSource(IComponent* decoder, const char* path, IErrorObject** error);

class CSndfileEncoder final : public plugins::FileEncoder {
public:
    CSndfileEncoder();

    int32_t QUELMAR_CALL GetCount() override { return containers_.Get().Count(); }
    const char* QUELMAR_CALL GetExtension(int32_t index) override { return containers_.Get().At(index); }

protected:
    IUnknown* CreateSinkFor(const AudioFormat& format) override;
    bool OnShowAbout(const char* text) override;

private:
    plugins::LazyExtensions containers_;
};

// How a container is written: libsndfile's format word and the sample format the
// sink accepts for a requested one.
struct ContainerPlan {
    int format = 0;
    AudioFormat accepted{};
};
// False when libsndfile cannot write `container` at all.
bool PlanContainer(const std::string& container, const AudioFormat& requested, ContainerPlan* plan);
// The containers that this libsndfile can write.
std::vector<std::string> WritableContainers();

// The encoder setting a sink was given (an EncoderSetting and its value); 0: none,
// so the container's default applies. Each container has one scale that
// libsndfile sets, so the last setting given decides.
struct EncoderChoice {
    int32_t setting = 0;
    int32_t value = 0;
};
// False when the container does not take `setting` at the accepted format.
bool DescribeSetting(const std::string& container, const AudioFormat& accepted, int32_t setting,
                     EncoderSettingRange* out);
// Gives the open, not yet written file the choice or the container's default;
// false with *error when libsndfile refuses.
bool ApplySettings(SNDFILE* file, const std::string& container, const AudioFormat& accepted,
                   const EncoderChoice& choice, std::string* error);

// The header of a WAV file of `format` whose length is unknown (a stream);
// `mask` gives the positions of more than two channels.
std::string StreamedWavHeader(const AudioFormat& format, uint32_t mask);
// The containers the sink writes to a forward-only stream.
bool StreamsContainer(const std::string& container);

// libsndfile's string of a tag (TagKind), or 0 for none.
inline int StringOfTag(int32_t kind) {
    switch (kind) {
        case kTagTitle: return SF_STR_TITLE;
        case kTagArtist: return SF_STR_ARTIST;
        case kTagAlbum: return SF_STR_ALBUM;
        case kTagTrackNumber: return SF_STR_TRACKNUMBER;
        case kTagYear: return SF_STR_DATE;
        case kTagGenre: return SF_STR_GENRE;
        case kTagComment: return SF_STR_COMMENT;
        default: return 0;
    }
}

// The speaker bit (ChannelLayout.h) of one of libsndfile's channel map entries,
// or 0 for one that has none (ambisonic components, invalid entries).
uint32_t SpeakerOfMapEntry(int entry);
// libsndfile's channel map entry of a speaker bit, or SF_CHANNEL_MAP_INVALID.
int MapEntryOfSpeaker(uint32_t speaker);

// Whether libsndfile format `format` holds its channels in the order of Ogg
// Vorbis and Opus streams, which is not the order of the channel mask.
inline bool HoldsVorbisOrder(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG &&
           (subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS);
}

// A new sink for audio written in `format`, with one reference; null when the
// format is not one the sink can take.
IUnknown* CreateSndfileSink(const AudioFormat& format);

}  // namespace quelmar::sndfile

#endif
