// SPDX-License-Identifier: MIT
// The libsndfile encoder component: the containers it writes, the sample format
// each accepts, and the sink factory.
#include <algorithm>
#include <cstdlib>

#include "AboutBox.h"
#include "Pcm.h"
#include "Sndfile.h"

namespace quelmar::sndfile {

namespace {

const kit::ComponentDescription kDescription = {
    "libsndfile encoder", kTypeEncoder, kVendor,
    "libsndfile encoder\nWrites WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and more through libsndfile.",
    kEncoderId};

// The depth picks the stored PCM coding; anything but 8, 16 or 24 becomes 32-bit. Only 8-bit
// samples differ in sign between containers: with `unsigned8` true, 8 gives PCM_U8, otherwise
// PCM_S8.
int PcmSubtype(int32_t bits, bool unsigned8) {
    switch (bits) {
        case 8:
            return unsigned8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        case 16:
            return SF_FORMAT_PCM_16;
        case 24:
            return SF_FORMAT_PCM_24;
        default:
            return SF_FORMAT_PCM_32;
    }
}

// The allowed rate nearest to `rate` (the higher one on a tie).
int32_t NearestRate(int32_t rate, std::initializer_list<int32_t> allowed) {
    // Reads the first element unchecked, so `allowed` must not be empty.
    int32_t best = *allowed.begin();
    // `<=` lets a later rate win a tie, so the higher one wins only while the lists ascend: 10000
    // lies 2000 from both 8000 and 12000 and gives 12000.
    for (int32_t r : allowed)
        if (std::abs(r - rate) <= std::abs(best - rate)) best = r;
    return best;
}

// The candidates that WritableContainers tries, in the order it returns them. A name also needs a
// branch in PlanContainer, or it is dropped there.
const char* const kContainers[] = {"wav", "aiff", "aif", "flac", "ogg", "opus", "mp3", "caf", "w64", "au"};

}  // namespace

// Fits the request to what the container can hold. `plan` is written only on success, and its
// accepted format may differ from the requested one, so callers must go by `accepted`.
bool PlanContainer(const std::string& container, const AudioFormat& requested, ContainerPlan* plan) {
    using kit::ExtensionSet;
    AudioFormat f = requested;
    int format = 0;
    if (ExtensionSet::EqualNoCase(container, "wav")) {
        // More than two channels need WAVE_FORMAT_EXTENSIBLE for their positions.
        format = (f.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | PcmSubtype(f.bitsPerSample, true);
    } else if (ExtensionSet::EqualNoCase(container, "aiff") || ExtensionSet::EqualNoCase(container, "aif")) {
        format = SF_FORMAT_AIFF | PcmSubtype(f.bitsPerSample, false);
    } else if (ExtensionSet::EqualNoCase(container, "caf")) {
        format = SF_FORMAT_CAF | PcmSubtype(f.bitsPerSample, false);
    } else if (ExtensionSet::EqualNoCase(container, "w64")) {
        // Unsigned 8-bit matters here as for WAV: the sink passes packed bytes straight through
        // for these containers unless the subtype is PCM_S8.
        format = SF_FORMAT_W64 | PcmSubtype(f.bitsPerSample, true);
    } else if (ExtensionSet::EqualNoCase(container, "au")) {
        format = SF_FORMAT_AU | PcmSubtype(f.bitsPerSample, false);
    } else if (ExtensionSet::EqualNoCase(container, "flac")) {
        // FLAC stores at most 24 bits and 8 channels.
        f.bitsPerSample = std::min<int32_t>(f.bitsPerSample, 24);
        f.channels = std::min<int32_t>(f.channels, 8);
        f.sampleRate = std::min<int32_t>(f.sampleRate, 655350);
        // Must follow the depth limit: a request for 32 bits is now 24 and selects PCM_24.
        format = SF_FORMAT_FLAC | PcmSubtype(f.bitsPerSample, false);
    } else if (ExtensionSet::EqualNoCase(container, "ogg")) {
        // libvorbis refuses rates much above 192 kHz, though only at the first write.
        f.channels = std::min<int32_t>(f.channels, 8);
        f.sampleRate = std::min<int32_t>(f.sampleRate, 192000);
        // The depth stays as requested, since it describes the PCM that the sink takes in, not the
        // coded stream.
        format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    } else if (ExtensionSet::EqualNoCase(container, "opus")) {
        f.channels = std::min<int32_t>(f.channels, 8);
        // 44100 becomes 48000, which is 3900 away, against 20100 for 24000.
        f.sampleRate = NearestRate(f.sampleRate, {8000, 12000, 16000, 24000, 48000});
        format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    } else if (ExtensionSet::EqualNoCase(container, "mp3")) {
        f.channels = std::min<int32_t>(f.channels, 2);
        f.sampleRate = NearestRate(f.sampleRate, {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000});
        format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    } else {
        return false;
    }
    SF_INFO info{};
    info.samplerate = f.sampleRate;
    info.channels = f.channels;
    info.format = format;
    // libsndfile has the last word on combinations that the limits above let through, such as zero
    // channels.
    if (!sf_format_check(&info)) return false;
    plan->format = format;
    plan->accepted = f;
    return true;
}

// The probe, 48000 Hz, 16 bits and stereo, passes every limit in PlanContainer unchanged, so a
// listed container drops out only when libsndfile refuses it.
std::vector<std::string> WritableContainers() {
    std::vector<std::string> result;
    const AudioFormat probe{48000, 16, 2};
    ContainerPlan plan;
    for (const char* c : kContainers)
        if (PlanContainer(c, probe, &plan)) result.push_back(c);
    return result;
}

// The base's list stays empty: libsndfile is asked at the first question.
CSndfileEncoder::CSndfileEncoder()
    : FileEncoder(kDescription, {}), containers_([] { return kit::ExtensionSet(WritableContainers()); }) {}

// No container is known yet; the sink runs PlanContainer itself once Control has set one.
IUnknown* CSndfileEncoder::CreateSinkFor(const AudioFormat& format) { return CreateSndfileSink(format); }

bool CSndfileEncoder::OnShowAbout(const char* text) { return plugins::ShowAboutBox(Manager(), GetName(), text); }

}  // namespace quelmar::sndfile
