// SPDX-License-Identifier: MIT
// The source object of the libsndfile decoder: one open file, read as packed PCM.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ChannelLayout.h"
#include "FileSource.h"
#include "Mp3Header.h"
#include "OggPages.h"
#include "Pcm.h"
#include "Sndfile.h"
#include "WavSizes.h"

namespace quelmar::sndfile {

int32_t DeliveredBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 8;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_DWVW_24:
            return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            return 32;
        default:  // 16-bit PCM, companded and lossy codings
            return 16;
    }
}

namespace {

// What libsndfile noted while it read the file's header.
std::string LogOf(SNDFILE* file) {
    std::vector<char> log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
    return log.data();
}

// A WAV whose header gives a data size of 0 though audio follows it (as some
// recorders leave a file they did not finish): libsndfile reads no audio.
bool ClaimsNoAudioBeforeAudio(SNDFILE* file, const SF_INFO& info) {
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (info.frames != 0 || (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX)) return false;
    // After the empty data chunk the parser meets more bytes (which it takes for
    // chunks, or notes as no chunk at all). A file that is truly empty but for
    // chunks after its data goes to the next decoder too, which reads it as empty.
    const std::string text = LogOf(file);
    const size_t at = text.find("\ndata : 0\n");
    if (at == std::string::npos) return false;
    const size_t next = text.find_first_not_of(" \n", at + 11);
    return next != std::string::npos && text.compare(next, 3, "End") != 0;
}

// Why libsndfile would deliver only a part of an MPEG audio file, or "". It
// reads no further than the length that the first frames announce (a header's,
// or one estimated from the first frame's bit rate), stops at damage, and its
// decoder prints its complaints on standard error: such files are left to the
// next decoder.
std::string WhyNotWhole(const std::string& path, const MpegFrames& frames) {
    if (frames.damaged) return "it is damaged.";
    if (frames.formatChanges) return "its format changes midway.";
    if (frames.bitrateChanges && !frames.lengthHeader) return "its bit rate varies and no header gives its length.";
    const int64_t beyond = BytesBeyondAnnouncedStream(path);
    if (beyond > 0) return "it holds more audio than its header announces (joined files).";
    if (beyond < 0) return "it holds less audio than its header announces (cut short).";
    return "";
}

// The depth of a stored sample of libsndfile subtype `subtype` (FLAC's is its
// PCM depth), or 0 for codings without a fixed linear depth.
int32_t StoredBits(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_DPCM_8: return 8;
        case SF_FORMAT_DWVW_12: return 12;
        case SF_FORMAT_PCM_16: case SF_FORMAT_DWVW_16: case SF_FORMAT_DPCM_16: case SF_FORMAT_ALAC_16: return 16;
        case SF_FORMAT_ALAC_20: return 20;
        case SF_FORMAT_PCM_24: case SF_FORMAT_DWVW_24: case SF_FORMAT_ALAC_24: return 24;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: case SF_FORMAT_ALAC_32: return 32;
        case SF_FORMAT_DOUBLE: return 64;
        default: return 0;
    }
}

// Frames converted per call while filling a caller's buffer (PCM that is
// delivered as it is stored is read in one call).
constexpr sf_count_t kChunkFrames = 4096;

class CSndfileSource final : public plugins::FileSource {
public:
    CSndfileSource(IComponent* decoder, std::string path, SNDFILE* file, const SF_INFO& info)
        : FileSource(decoder, std::move(path)), file_(file), info_(info) {
        format_.sampleRate = info.samplerate;
        format_.channels = info.channels;
        format_.bitsPerSample = DeliveredBits(info.format);
        frameBytes_ = pcm::FrameBytes(format_);
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        // Little-endian PCM containers hold exactly the packed form delivered.
        const int major = info.format & SF_FORMAT_TYPEMASK;
        raw_ = (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_W64 ||
                major == SF_FORMAT_RF64) &&
               (info.format & SF_FORMAT_ENDMASK) != SF_ENDIAN_BIG &&
               (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24 ||
                subtype == SF_FORMAT_PCM_32);
        floatSource_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
        // A file whose end libsndfile cannot find (a cut Ogg stream) has a length
        // of "as many as there are"; it is known once the end is read.
        exactLength_ = info.frames < SF_COUNT_MAX;
        CheckHeaderLength();
        FindChannelPositions();
        DescribeCodec(major, subtype, info.format & SF_FORMAT_ENDMASK);
        integerPcm_ = subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16 ||
                      subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_ALAC_16 ||
                      subtype == SF_FORMAT_ALAC_20 || subtype == SF_FORMAT_ALAC_24 || subtype == SF_FORMAT_ALAC_32;
    }
    ~CSndfileSource() override { sf_close(file_); }

    // ---- IAudioStream
    bool QUELMAR_CALL Open(int32_t) override { return SeekFrames(0); }

    // ---- IAudioReader
    bool QUELMAR_CALL Read(void* buffer, int32_t size, int32_t* bytesRead, int32_t* status,
                           IErrorObject** error) override {
        if (!CheckReadArguments(buffer, size, bytesRead, error)) return false;
        *bytesRead = 0;
        sf_count_t wanted = size / frameBytes_;
        auto* target = static_cast<uint8_t*>(buffer);
        const int32_t bits = format_.bitsPerSample;
        while (wanted > 0 && !broken_) {
            const sf_count_t frames = raw_ || wanted < kChunkFrames ? wanted : kChunkFrames;
            const sf_count_t got = raw_          ? ReadRaw(target, frames)
                                   : integerPcm_ ? ReadIntegers(target, frames)
                                                 : ReadReals(target, frames);
            if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) {
                if (position_ == 0 && *bytesRead == 0) {
                    kit::ErrorObject::Store(error, "Cannot read " + Path() + ": " + sf_strerror(file_), err::ReadFault);
                    return false;
                }
                // Damage after some audio: that audio is delivered and the stream
                // ends where the damage begins.
                broken_ = true;
                info_.frames = position_;
                exactLength_ = true;
                Warn(std::string("the file is damaged or cut short after ") + std::to_string(position_) +
                     " frames (libsndfile: " + sf_strerror(file_) + "); the audio before it is delivered.");
                break;
            }
            const size_t samples = static_cast<size_t>(got * format_.channels);
            if (!placement_.empty())
                channels::Reorder(target, static_cast<size_t>(got), placement_, static_cast<size_t>(bits / 8));
            target += samples * static_cast<size_t>(bits / 8);
            *bytesRead += static_cast<int32_t>(got * frameBytes_);
            position_ += got;
            wanted -= got;
            if (got < frames) {
                // libsndfile gives less only at the end: the length is what was read
                // (the header may have promised more).
                if (position_ < info_.frames) info_.frames = position_;
                exactLength_ = true;
                break;
            }
        }
        const bool ended = position_ >= info_.frames;
        if (ended && !endChecked_) {
            endChecked_ = true;
            CheckWhatIsLeft();
        }
        if (status) *status = ended ? kReadEnded : 0;
        return true;
    }
    uint32_t QUELMAR_CALL GetDataSize() override { return static_cast<uint32_t>(GetByteLength()); }

    // ---- IAudioLength
    uint64_t QUELMAR_CALL GetBytePosition() override { return static_cast<uint64_t>(position_) * frameBytes_; }
    int64_t QUELMAR_CALL GetBlockSize() override { return frameBytes_; }
    uint64_t QUELMAR_CALL GetByteLength() override { return static_cast<uint64_t>(KnownFrames()) * frameBytes_; }

    // ---- IAudioTiming: the duration in milliseconds; positions 0 (current frame)
    // and 1 (frame count)
    int32_t QUELMAR_CALL GetTimingValue() override {
        return info_.samplerate > 0 ? static_cast<int32_t>(KnownFrames() * 1000 / info_.samplerate) : 0;
    }
    int32_t QUELMAR_CALL GetSamplePosition(int32_t which) override {
        if (which == 0) return static_cast<int32_t>(position_);
        if (which == 1) return exactLength_ ? static_cast<int32_t>(info_.frames) : -1;
        return -1;
    }

    // ---- ITrackInfo, from the file's tags
    // (libsndfile reads no ID3 chunk of WAV and AIFF files, nor a WAV's IPRT:
    // what it lacks comes from the file's other tags.)
    const char* QUELMAR_CALL GetTitle() override { return GetTag(kTagTitle); }
    const char* QUELMAR_CALL GetArtist() override { return GetTag(kTagArtist); }
    int32_t QUELMAR_CALL GetTrackNumber() override { return NumberTag(kTagTrackNumber); }
    int32_t QUELMAR_CALL GetYear() override { return NumberTag(kTagYear); }

    // ---- ITrackTags
    const char* QUELMAR_CALL GetTag(int32_t kind) override {
        const int tag = StringOfTag(kind);
        return tag ? TagOrOwn(sf_get_string(file_, tag), kind) : nullptr;
    }

    // ---- IAudioSeek: to a sample frame; mode is not used
    bool QUELMAR_CALL Seek(uint64_t samplePosition, int32_t) override {
        if (samplePosition > static_cast<uint64_t>(info_.frames)) return false;
        return SeekFrames(static_cast<sf_count_t>(samplePosition));
    }

private:
    // The length so far: what has been read while the end is not known.
    // ISourceCodec's names, in FFmpeg's words for codecs, and the bit rate of
    // the file's size over its duration.
    void DescribeCodec(int major, int subtype, int endian) {
        static const std::pair<int, const char*> kContainers[] = {
            {SF_FORMAT_WAV, "wav"},   {SF_FORMAT_WAVEX, "wav"}, {SF_FORMAT_RF64, "wav"}, {SF_FORMAT_W64, "w64"},
            {SF_FORMAT_AIFF, "aiff"}, {SF_FORMAT_AU, "au"},     {SF_FORMAT_CAF, "caf"},  {SF_FORMAT_FLAC, "flac"},
            {SF_FORMAT_OGG, "ogg"},   {SF_FORMAT_MPEG, "mp3"},  {SF_FORMAT_RAW, "raw"}};
        for (const auto& [format, name] : kContainers)
            if (format == major) containerName_ = name;
        const bool little = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                            major == SF_FORMAT_W64 || endian == SF_ENDIAN_LITTLE;
        const std::string order = endian == SF_ENDIAN_BIG ? "be" : little ? "le" : "be";
        switch (subtype) {
            case SF_FORMAT_PCM_S8: codecName_ = "pcm_s8"; break;
            case SF_FORMAT_PCM_U8: codecName_ = "pcm_u8"; break;
            case SF_FORMAT_PCM_16: codecName_ = "pcm_s16" + order; break;
            case SF_FORMAT_PCM_24: codecName_ = "pcm_s24" + order; break;
            case SF_FORMAT_PCM_32: codecName_ = "pcm_s32" + order; break;
            case SF_FORMAT_FLOAT: codecName_ = "pcm_f32" + order; break;
            case SF_FORMAT_DOUBLE: codecName_ = "pcm_f64" + order; break;
            case SF_FORMAT_ULAW: codecName_ = "pcm_mulaw"; break;
            case SF_FORMAT_ALAW: codecName_ = "pcm_alaw"; break;
            case SF_FORMAT_VORBIS: codecName_ = "vorbis"; break;
            case SF_FORMAT_OPUS: codecName_ = "opus"; break;
            case SF_FORMAT_MPEG_LAYER_I: codecName_ = "mp1"; break;
            case SF_FORMAT_MPEG_LAYER_II: codecName_ = "mp2"; break;
            case SF_FORMAT_MPEG_LAYER_III: codecName_ = "mp3"; break;
            default: break;
        }
        if (major == SF_FORMAT_FLAC) codecName_ = "flac";  // its subtype is the PCM depth
        storedBits_ = StoredBits(subtype);
        bitrate_ = BitrateOfFile(exactLength_ ? info_.frames : 0, info_.samplerate);
    }

    sf_count_t KnownFrames() const { return exactLength_ ? info_.frames : position_; }

    sf_count_t ReadRaw(uint8_t* target, sf_count_t frames) {
        const sf_count_t bytes = sf_read_raw(file_, target, frames * frameBytes_);
        return bytes < 0 ? bytes : bytes / frameBytes_;
    }
    // Integer PCM keeps its exact values; float and lossy data are rounded.
    sf_count_t ReadIntegers(uint8_t* target, sf_count_t frames) {
        scratch_.resize(static_cast<size_t>(frames * format_.channels));
        const sf_count_t got = sf_readf_int(file_, scratch_.data(), frames);
        const int32_t bits = format_.bitsPerSample;
        for (sf_count_t i = 0; i < got * format_.channels; ++i)
            pcm::Store(target + i * (bits / 8), bits, scratch_[static_cast<size_t>(i)]);
        return got;
    }
    sf_count_t ReadReals(uint8_t* target, sf_count_t frames) {
        reals_.resize(static_cast<size_t>(frames * format_.channels));
        const sf_count_t got = sf_readf_double(file_, reals_.data(), frames);
        if (got > 0)
            clipped_ += pcm::StoreRealBlock(target, format_.bitsPerSample, reals_.data(),
                                            static_cast<size_t>(got * format_.channels));
        return got;
    }

    // The positions of the channels, and the order in which the file holds them
    // when it is not the order of their mask: Ogg Vorbis and Opus have an order
    // of their own; a channel map (WAVE_FORMAT_EXTENSIBLE, CAF) may list its
    // positions in any order.
    void FindChannelPositions() {
        const int32_t count = format_.channels;
        std::vector<uint32_t> held;
        if (HoldsVorbisOrder(info_.format)) {
            held = channels::VorbisOrder(count);
        } else {
            std::vector<int> map(static_cast<size_t>(count), SF_CHANNEL_MAP_INVALID);
            if (sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) ==
                SF_TRUE) {
                uint32_t seen = 0;
                for (const int entry : map) {
                    const uint32_t speaker = SpeakerOfMapEntry(entry);
                    if (!speaker || (seen & speaker)) {  // a position it cannot name, or twice
                        held.clear();
                        break;
                    }
                    seen |= speaker;
                    held.push_back(speaker);
                }
            }
        }
        if (held.size() != static_cast<size_t>(count)) return;
        uint32_t mask = 0;
        for (const uint32_t speaker : held) mask |= speaker;
        channelMask_ = mask;
        const std::vector<int32_t> placement = channels::Placement(held, channels::Positions(mask));
        if (!channels::IsIdentity(placement)) {
            placement_ = placement;
            raw_ = false;
        }
    }

    // libsndfile takes a file's length from what it holds when the header claims
    // more, and says so in its log only.
    // Only a chunk that claims more than the file holds counts: libsndfile notes
    // other mismatches in the same words (a byte rate that is off by one), and
    // the size that a file being written gives (all ones) announces nothing.
    void CheckHeaderLength() {
        const std::string text = LogOf(file_);
        bool shorter = text.find("> file length") != std::string::npos;
        for (size_t at = 0; !shorter && at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            const size_t should = line.find("(should be ");
            const size_t colon = line.find(" : ");
            if (should == std::string::npos || colon == std::string::npos) continue;
            const std::string chunk = line.substr(0, colon);
            if (chunk != "data" && chunk != "SSND" && chunk != "RIFF" && chunk != "riff" && chunk != "FORM") continue;
            const long long announced = std::strtoll(line.c_str() + colon + 3, nullptr, 10);
            const long long real = std::strtoll(line.c_str() + should + 11, nullptr, 10);
            shorter = announced > real && announced != 0xFFFFFFFFLL;
        }
        if (shorter)
            Warn("the file is shorter than its header says; it was probably cut short, and the audio it holds is "
                 "delivered.");
    }

    // At the end of the stream: what the file holds beyond what libsndfile read.
    void CheckWhatIsLeft() {
        const int major = info_.format & SF_FORMAT_TYPEMASK;
        if (major == SF_FORMAT_OGG) {
            const ogg::PageSummary pages = ogg::ReadPages(Path());
            if (pages.chainedStreams)
                Warn("libsndfile reads only the first of the " + std::to_string(pages.chainedStreams + 1) +
                     " chained streams in this file; the rest is left out.");
            if (pages.ogg && !pages.endsCleanly)
                Warn("the file ends inside its last page; it was probably cut short.");
        }
    }

    // Some codings cannot seek at all (GSM 6.10): the start is reached by reading
    // from where the file was opened, or by opening it again.
    bool SeekFrames(sf_count_t frame) {
        if (broken_ && frame > info_.frames) return false;
        if (frame == position_ && position_ == 0) return true;
        if (sf_seek(file_, frame, SEEK_SET) < 0 && (frame != 0 || !Reopen())) return false;
        position_ = frame;
        return true;
    }
    bool Reopen() {
        SF_INFO info{};
        std::string reason;
        SNDFILE* again = OpenSndfile(Path(), SFM_READ, &info, &reason);
        if (!again) return false;
        sf_close(file_);
        file_ = again;
        return true;
    }
    // A tag's leading number (track "3/12" gives 3, date "2021-05-01" gives 2021),
    // or 0 without one.
    int32_t NumberTag(int32_t kind) {
        const char* text = GetTag(kind);
        return text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0;
    }

    SNDFILE* file_;
    SF_INFO info_;
    int32_t frameBytes_ = 0;
    sf_count_t position_ = 0;
    bool raw_ = false;
    bool integerPcm_ = true;
    bool endChecked_ = false;
    bool broken_ = false;  // damage was met; info_.frames is where it begins
    std::vector<int> scratch_;
    std::vector<double> reals_;
    std::vector<int32_t> placement_;  // delivered channel c is held channel placement_[c]; empty: as held
};

}  // namespace

IUnknown* OpenSndfileSource(IComponent* decoder, const char* path, IErrorObject** error) {
    if (!plugins::FileSource::Exists(path, error)) return nullptr;
    // libsndfile keeps the Vorbis state it made for an Ogg file whose headers it
    // cannot finish reading (about 11 KB per file); such files are refused here.
    if (const ogg::PageSummary pages = ogg::ReadPages(path); pages.ogg && !pages.hasAudio) {
        kit::ErrorObject::Store(error, std::string("libsndfile cannot read ") + path +
                                           ": the Ogg stream ends before its audio begins.",
                                err::BadFormat);
        return nullptr;
    }
    if (kit::ExtensionSet::EqualNoCase(kit::ExtensionOf(path), "mp3") && !LooksLikeMpegAudio(path)) {
        kit::ErrorObject::Store(error, std::string("libsndfile cannot read ") + path + ": it is not MPEG audio.",
                                err::BadFormat);
        return nullptr;
    }
    if (wav::FindWrappedData(path).offset >= 0) {
        kit::ErrorObject::Store(error, std::string("libsndfile cannot read ") + path +
                                           " whole: it is larger than 4 GiB, and its header gives the size of its "
                                           "audio cut to 32 bits.",
                                err::BadFormat);
        return nullptr;
    }
    // Before libsndfile opens it: its MPEG decoder's complaints go to standard
    // error as it opens the file.
    MpegFrames mpeg;
    if (LooksLikeMpegAudio(path)) {
        mpeg = WalkFrames(path);
        if (const std::string why = WhyNotWhole(path, mpeg); !why.empty()) {
            kit::ErrorObject::Store(error, std::string("libsndfile cannot read ") + path + " whole: " + why,
                                    err::BadFormat);
            return nullptr;
        }
    }
    SF_INFO info{};
    std::string reason;
    SNDFILE* file = OpenSndfile(path, SFM_READ, &info, &reason);
    if (!file && HoldsWideFlac(path)) return OpenFlacSource(decoder, path, error);
    if (!file) {
        kit::ErrorObject::Store(error, std::string("libsndfile cannot read ") + path + ": " + reason,
                                err::BadFormat);
        return nullptr;
    }
    if (ClaimsNoAudioBeforeAudio(file, info)) {
        sf_close(file);
        kit::ErrorObject::Store(error, std::string("libsndfile cannot read ") + path +
                                           ": its header says that it holds no audio, though audio follows.",
                                err::BadFormat);
        return nullptr;
    }

    // Without a header that states it, libsndfile estimates the length of MPEG
    // audio from the first frame's bit rate; its decoder delivers what every
    // frame decodes to, which the walk counted.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !mpeg.lengthHeader && mpeg.samples > 0)
        info.frames = mpeg.samples;
    AudioFormat format{info.samplerate, DeliveredBits(info.format), info.channels};
    if (!pcm::Usable(format) || info.frames < 0) {
        sf_close(file);
        kit::ErrorObject::Store(error, std::string("Unsupported sample format in ") + path, err::BadFormat);
        return nullptr;
    }
    auto* source = new (std::nothrow) CSndfileSource(decoder, path, file, info);
    if (!source) {
        sf_close(file);
        kit::ErrorObject::Store(error, "Out of memory", err::Failure);
        return nullptr;
    }
    return static_cast<IAudioReader*>(source);
}

}  // namespace quelmar::sndfile
