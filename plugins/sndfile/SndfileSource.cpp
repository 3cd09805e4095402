// The source object of the libsndfile decoder: one open file, read as packed PCM.
#include <cstdlib>
#include <new>
#include <vector>

#include "FileSource.h"
#include "Pcm.h"
#include "Sndfile.h"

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
        while (wanted > 0) {
            const sf_count_t frames = raw_ || wanted < kChunkFrames ? wanted : kChunkFrames;
            const sf_count_t got = raw_          ? ReadRaw(target, frames)
                                   : integerPcm_ ? ReadIntegers(target, frames)
                                                 : ReadReals(target, frames);
            if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) {
                kit::ErrorObject::Store(error, "Cannot read " + Path() + ": " + sf_strerror(file_), err::ReadFault);
                return false;
            }
            const size_t samples = static_cast<size_t>(got * format_.channels);
            target += samples * static_cast<size_t>(bits / 8);
            *bytesRead += static_cast<int32_t>(got * frameBytes_);
            position_ += got;
            wanted -= got;
            if (got < frames) break;
        }
        if (status) *status = position_ >= info_.frames ? 1 : 0;
        return true;
    }
    uint32_t QUELMAR_CALL GetDataSize() override { return static_cast<uint32_t>(GetByteLength()); }

    // ---- IAudioLength
    uint64_t QUELMAR_CALL GetBytePosition() override { return static_cast<uint64_t>(position_) * frameBytes_; }
    int64_t QUELMAR_CALL GetBlockSize() override { return frameBytes_; }
    uint64_t QUELMAR_CALL GetByteLength() override { return static_cast<uint64_t>(info_.frames) * frameBytes_; }

    // ---- IAudioTiming: the duration in milliseconds; positions 0 (current frame)
    // and 1 (frame count)
    int32_t QUELMAR_CALL GetTimingValue() override {
        return info_.samplerate > 0 ? static_cast<int32_t>(info_.frames * 1000 / info_.samplerate) : 0;
    }
    int32_t QUELMAR_CALL GetSamplePosition(int32_t which) override {
        if (which == 0) return static_cast<int32_t>(position_);
        if (which == 1) return static_cast<int32_t>(info_.frames);
        return -1;
    }

    // ---- ITrackInfo, from the file's tags
    const char* QUELMAR_CALL GetTitle() override { return sf_get_string(file_, SF_STR_TITLE); }
    const char* QUELMAR_CALL GetArtist() override { return sf_get_string(file_, SF_STR_ARTIST); }
    int32_t QUELMAR_CALL GetTrackNumber() override { return NumberTag(SF_STR_TRACKNUMBER); }
    int32_t QUELMAR_CALL GetYear() override { return NumberTag(SF_STR_DATE); }

    // ---- IAudioSeek: to a sample frame; mode is not used
    bool QUELMAR_CALL Seek(uint64_t samplePosition, int32_t) override {
        if (samplePosition > static_cast<uint64_t>(info_.frames)) return false;
        return SeekFrames(static_cast<sf_count_t>(samplePosition));
    }

private:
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
        if (got > 0) pcm::StoreRealBlock(target, format_.bitsPerSample, reals_.data(), static_cast<size_t>(got * format_.channels));
        return got;
    }

    bool SeekFrames(sf_count_t frame) {
        if (sf_seek(file_, frame, SEEK_SET) < 0) return false;
        position_ = frame;
        return true;
    }
    // A tag's leading number (track "3/12" gives 3, date "2021-05-01" gives 2021),
    // or 0 without one.
    int32_t NumberTag(int tag) {
        const char* text = sf_get_string(file_, tag);
        return text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0;
    }

    SNDFILE* file_;
    SF_INFO info_;
    int32_t frameBytes_ = 0;
    sf_count_t position_ = 0;
    bool raw_ = false;
    bool integerPcm_ = true;
    std::vector<int> scratch_;
    std::vector<double> reals_;
};

}  // namespace

IUnknown* OpenSndfileSource(IComponent* decoder, const char* path, IErrorObject** error) {
    if (!plugins::FileSource::Exists(path, error)) return nullptr;
    SF_INFO info{};
    std::string reason;
    SNDFILE* file = OpenSndfile(path, SFM_READ, &info, &reason);
    if (!file) {
        kit::ErrorObject::Store(error, std::string("libsndfile cannot read ") + path + ": " + reason,
                                err::BadFormat);
        return nullptr;
    }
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
