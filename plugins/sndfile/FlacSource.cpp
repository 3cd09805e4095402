// SPDX-License-Identifier: MIT
// FLAC that libsndfile does not read, decoded by libFLAC itself (the library
// that libsndfile reads FLAC with): samples of 25 to 32 bits, which libFLAC
// writes and reads since 1.4 and which this libsndfile refuses, in FLAC's own
// container or in Ogg.
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "FileSource.h"
#include "Pcm.h"
#include "Sndfile.h"

namespace quelmar::sndfile {

namespace {

// An ID3v2 tag that some programs put in front of a FLAC stream: its size, or 0.
std::streamoff Id3v2Size(const unsigned char* h) {
    if (std::memcmp(h, "ID3", 3) != 0) return 0;
    const std::streamoff body = (std::streamoff(h[6] & 0x7F) << 21) | (std::streamoff(h[7] & 0x7F) << 14) |
                                (std::streamoff(h[8] & 0x7F) << 7) | std::streamoff(h[9] & 0x7F);
    return 10 + body + ((h[5] & 0x10) ? 10 : 0);  // with its footer
}

class CFlacSource final : public plugins::FileSource {
public:
    CFlacSource(IComponent* decoder, std::string path) : FileSource(decoder, std::move(path)) {}
    ~CFlacSource() override {
        if (flac_) FLAC__stream_decoder_delete(flac_);  // finishes it first
    }

    // Reads the stream's header; false with *error set when libFLAC cannot.
    bool Start(IErrorObject** error) {
        if (!file_.open(Path(), std::ios::in | std::ios::binary))
            return Fail(error, "Cannot open " + Path(), err::FileNotFound);
        flac_ = FLAC__stream_decoder_new();
        if (!flac_) return Fail(error, "libFLAC cannot start a decoder for " + Path(), err::Failure);
        char magic[4] = {0};
        const bool ogg = file_.sgetn(magic, 4) == 4 && std::memcmp(magic, "OggS", 4) == 0;
        file_.pubseekpos(0);
        const auto init = ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
        if (init(flac_, ReadBytes, SeekBytes, TellBytes, LengthOfFile, AtEnd, TakeFrame, TakeMetadata, NoteError,
                 this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return Fail(error, "libFLAC cannot start reading " + Path(), err::Failure);
        if (!FLAC__stream_decoder_process_until_end_of_metadata(flac_) || format_.channels == 0)
            return Fail(error, "libFLAC cannot read " + Path() + ": its header is damaged.", err::BadFormat);
        if (!pcm::Usable(format_)) return Fail(error, "Unsupported sample format in " + Path(), err::BadFormat);
        frameBytes_ = pcm::FrameBytes(format_);
        codecName_ = "flac";
        containerName_ = ogg ? "ogg" : "flac";
        bitrate_ = BitrateOfFile(frames_, format_.sampleRate);
        return true;
    }

    // ---- IAudioStream
    bool QUELMAR_CALL Open(int32_t) override { return SeekFrames(0); }

    // ---- IAudioReader
    bool QUELMAR_CALL Read(void* buffer, int32_t size, int32_t* bytesRead, int32_t* status,
                           IErrorObject** error) override {
        if (!CheckReadArguments(buffer, size, bytesRead, error)) return false;
        *bytesRead = 0;
        auto* target = static_cast<uint8_t*>(buffer);
        size_t wanted = static_cast<size_t>(size / frameBytes_) * format_.channels;
        while (wanted > 0) {
            if (next_ == pending_.size() && !DecodeMore()) {
                if (position_ == 0 && *bytesRead == 0 && !ended_) {
                    kit::ErrorObject::Store(error, "Cannot read " + Path() + ": " + Problem(), err::ReadFault);
                    return false;
                }
                break;
            }
            const size_t count = std::min(wanted, pending_.size() - next_);
            for (size_t i = 0; i < count; ++i) pcm::Store(target + i * 4, 32, pending_[next_ + i]);
            target += count * 4;
            next_ += count;
            wanted -= count;
            *bytesRead += static_cast<int32_t>(count * 4);
            position_ += static_cast<int64_t>(count / static_cast<size_t>(format_.channels));
        }
        if (ended_ && next_ == pending_.size()) Finish();
        if (status) *status = ended_ && next_ == pending_.size() ? kReadEnded : 0;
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
        return static_cast<int32_t>(KnownFrames() * 1000 / format_.sampleRate);
    }
    int32_t QUELMAR_CALL GetSamplePosition(int32_t which) override {
        if (which == 0) return static_cast<int32_t>(position_);
        if (which == 1) return exactLength_ ? static_cast<int32_t>(frames_) : -1;
        return -1;
    }

    // ---- ITrackInfo and ITrackTags, from the file's tags
    const char* QUELMAR_CALL GetTitle() override { return GetTag(kTagTitle); }
    const char* QUELMAR_CALL GetArtist() override { return GetTag(kTagArtist); }
    int32_t QUELMAR_CALL GetTrackNumber() override { return NumberTag(kTagTrackNumber); }
    int32_t QUELMAR_CALL GetYear() override { return NumberTag(kTagYear); }
    const char* QUELMAR_CALL GetTag(int32_t kind) override { return TagOrOwn(nullptr, kind); }

    // ---- IAudioSeek: to a sample frame; mode is not used
    bool QUELMAR_CALL Seek(uint64_t samplePosition, int32_t) override {
        if (exactLength_ && samplePosition > static_cast<uint64_t>(frames_)) return false;
        return SeekFrames(static_cast<int64_t>(samplePosition));
    }

private:
    static CFlacSource& Of(void* data) { return *static_cast<CFlacSource*>(data); }

    bool Fail(IErrorObject** error, const std::string& text, int32_t code) {
        kit::ErrorObject::Store(error, text, code);
        return false;
    }

    int64_t KnownFrames() const { return exactLength_ ? frames_ : position_; }

    // Decodes the next frame into pending_; false at the end of the stream or
    // when libFLAC can go no further.
    bool DecodeMore() {
        pending_.clear();
        next_ = 0;
        while (pending_.empty() && !ended_ && !broken_) {
            if (!FLAC__stream_decoder_process_single(flac_)) {
                broken_ = true;
                break;
            }
            if (FLAC__stream_decoder_get_state(flac_) == FLAC__STREAM_DECODER_END_OF_STREAM) ended_ = true;
        }
        if (broken_ && position_ > 0) {
            Warn("the file is damaged from " + Timestamp(position_) + " on; the audio before it is delivered.");
            ended_ = true;
        }
        return !pending_.empty();
    }

    // At the end of the stream the length is what was delivered, which the header
    // may have announced otherwise. Damage after the last frame that decoded is
    // where a cut file ends.
    void Finish() {
        if (exactLength_ && position_ < frames_ && !broken_ && !damageWarned_) {
            Warn("the file ends at " + Timestamp(position_) + ", before the " + Timestamp(frames_) +
                 " its header announces; it was probably cut short.");
            damageWarned_ = true;
        }
        WarnDamage();
        frames_ = position_;
        exactLength_ = true;
    }

    // Damage is told once audio decodes after it, or at the end.
    void WarnDamage() {
        if (!damageSeen_ || damageWarned_) return;
        damageWarned_ = true;
        Warn("the file is damaged at " + Timestamp(damageAt_) + "; audio that cannot be decoded there is left out.");
    }

    std::string Problem() const {
        if (lackedMemory_) return "out of memory";
        return "the file is damaged; none of its audio can be decoded";
    }

    bool SeekFrames(int64_t frame) {
        if (frame == position_ && next_ == pending_.size() && position_ == 0 && !ended_) return true;
        pending_.clear();
        next_ = 0;
        ended_ = broken_ = false;
        const bool ok = frame == 0 ? FLAC__stream_decoder_reset(flac_) &&
                                         FLAC__stream_decoder_process_until_end_of_metadata(flac_)
                                   : FLAC__stream_decoder_seek_absolute(flac_, static_cast<FLAC__uint64>(frame));
        if (!ok) {
            // A failed seek leaves the decoder to be flushed before it decodes again.
            FLAC__stream_decoder_flush(flac_);
            return false;
        }
        position_ = frame;
        return true;
    }

    int32_t NumberTag(int32_t kind) {
        const char* text = GetTag(kind);
        return text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0;
    }

    // ---- libFLAC's calls
    static FLAC__StreamDecoderReadStatus ReadBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                   void* data) {
        std::filebuf& file = Of(data).file_;
        if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        const std::streamsize got = file.sgetn(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(*bytes));
        *bytes = got > 0 ? static_cast<size_t>(got) : 0;
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderSeekStatus SeekBytes(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data) {
        const auto at = Of(data).file_.pubseekpos(static_cast<std::streamoff>(offset));
        return at == std::streampos(std::streamoff(-1)) ? FLAC__STREAM_DECODER_SEEK_STATUS_ERROR
                                                        : FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamDecoderTellStatus TellBytes(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
        const std::streamoff at = Of(data).file_.pubseekoff(0, std::ios::cur);
        if (at < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
        *offset = static_cast<FLAC__uint64>(at);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus LengthOfFile(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                        void* data) {
        std::filebuf& file = Of(data).file_;
        const std::streamoff here = file.pubseekoff(0, std::ios::cur);
        const std::streamoff end = file.pubseekoff(0, std::ios::end);
        file.pubseekpos(here);
        if (here < 0 || end < 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
        *length = static_cast<FLAC__uint64>(end);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool AtEnd(const FLAC__StreamDecoder*, void* data) {
        std::filebuf& file = Of(data).file_;
        return file.sgetc() == std::filebuf::traits_type::eof();
    }
    // A decoded frame, as 32-bit samples in the order of the frame's channels.
    // No exception may cross libFLAC's C code: a lack of memory aborts the decode.
    static FLAC__StreamDecoderWriteStatus TakeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                    const FLAC__int32* const channel[], void* data) {
        CFlacSource& self = Of(data);
        try {
            return self.Store(frame, channel) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                              : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        } catch (const std::bad_alloc&) {
            self.lackedMemory_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
    }
    bool Store(const FLAC__Frame* frame, const FLAC__int32* const channel[]) {
        const auto channels = static_cast<size_t>(frame->header.channels);
        const unsigned bits = frame->header.bits_per_sample;
        if (channels != static_cast<size_t>(format_.channels) || bits == 0 || bits > 32) {
            Warn("the file changes its format midway; the rest is left out.");
            return false;
        }
        const unsigned shift = 32 - bits;  // to full scale of the delivered 32 bits
        const size_t frames = frame->header.blocksize;
        pending_.resize(pending_.size() + frames * channels);
        WarnDamage();
        int32_t* out = pending_.data() + pending_.size() - frames * channels;
        for (size_t i = 0; i < frames; ++i)
            for (size_t c = 0; c < channels; ++c)
                out[i * channels + c] = static_cast<int32_t>(static_cast<uint32_t>(channel[c][i]) << shift);
        return true;
    }
    static void TakeMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data) {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        CFlacSource& self = Of(data);
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        self.format_ = AudioFormat{static_cast<int32_t>(info.sample_rate), 32, static_cast<int32_t>(info.channels)};
        self.storedBits_ = static_cast<int32_t>(info.bits_per_sample);
        // 0 total samples: the encoder did not know them.
        self.frames_ = static_cast<int64_t>(info.total_samples);
        self.exactLength_ = info.total_samples > 0;
    }
    // Damage that libFLAC skips, resynchronising on the next frame.
    static void NoteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        CFlacSource& self = Of(data);
        if (self.damageSeen_) return;
        self.damageSeen_ = true;
        self.damageAt_ = self.position_ + static_cast<int64_t>(self.pending_.size() - self.next_) /
                                              std::max<int32_t>(self.format_.channels, 1);
    }

    std::filebuf file_;
    FLAC__StreamDecoder* flac_ = nullptr;
    int32_t frameBytes_ = 0;
    int64_t frames_ = 0;            // the header's total, or what was delivered once the end is read
    int64_t position_ = 0;          // frames delivered
    std::vector<int32_t> pending_;  // decoded samples not yet delivered, from next_ on
    size_t next_ = 0;
    bool ended_ = false;
    bool broken_ = false;  // libFLAC could go no further
    bool lackedMemory_ = false;
    bool damageSeen_ = false;
    bool damageWarned_ = false;
    int64_t damageAt_ = 0;  // the frame at which the first damage was met
};

}  // namespace

bool HoldsWideFlac(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char head[64] = {0};
    if (!file.read(reinterpret_cast<char*>(head), 10)) return false;
    std::streamoff at = Id3v2Size(head);  // where "fLaC" begins
    if (std::memcmp(head, "OggS", 4) == 0) {
        // Ogg FLAC: the first page's first packet is 0x7F "FLAC", a version, a
        // header count, then the native stream's "fLaC" and STREAMINFO.
        if (!file.seekg(0) || !file.read(reinterpret_cast<char*>(head), 27)) return false;
        at = 27 + head[26] + 9;
    }
    // "fLaC", then the STREAMINFO block's header (type 0) and 14 of its bytes.
    unsigned char info[22];
    if (!file.seekg(at) || !file.read(reinterpret_cast<char*>(info), sizeof info)) return false;
    if (std::memcmp(info, "fLaC", 4) != 0 || (info[4] & 0x7F) != 0) return false;
    // Bits 100-104 of STREAMINFO: bits per sample less one.
    const unsigned bits = (((info[8 + 12] & 0x01u) << 4) | (info[8 + 13] >> 4)) + 1;
    return bits > 24;
}

IUnknown* OpenFlacSource(IComponent* decoder, const char* path, IErrorObject** error) {
    auto* source = new (std::nothrow) CFlacSource(decoder, path);
    if (!source) {
        kit::ErrorObject::Store(error, "Out of memory", err::Failure);
        return nullptr;
    }
    auto* reader = static_cast<IAudioReader*>(source);
    if (!source->Start(error)) {
        reader->Release();
        return nullptr;
    }
    return reader;
}

}  // namespace quelmar::sndfile
