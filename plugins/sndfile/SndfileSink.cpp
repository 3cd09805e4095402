// SPDX-License-Identifier: MIT
// The sink object of the libsndfile encoder: receives packed PCM and writes one
// file, or a host's forward-only stream. Its path (or stream) and container are
// set through Control before Open.
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ChannelLayout.h"
#include "FileStream.h"
#include "FileEncoder.h"
#include "Pcm.h"
#include "Sndfile.h"

namespace quelmar::sndfile {

namespace {

// libsndfile writes a CAF channel layout only for the layouts it has a tag for
// (7.1 is not among them). Where it wrote none, one that names the positions by
// their bits (kCAFChannelLayoutTag_UseChannelBitmap: the bits are a WAVE
// channel mask's) takes the front of the free chunk that libsndfile leaves
// before the audio. True when the file has a layout, or has no room for one.
bool AddCafChannelBitmap(const std::string& path, uint32_t mask) {
    if (!mask) return true;
    std::fstream file(platform::NativePath(path), std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return false;
    auto big = [](const unsigned char* p, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | p[i];
        return v;
    };
    auto put = [](unsigned char* p, uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
    };
    std::streamoff at = 8;  // after "caff", version and flags
    for (int chunks = 0; chunks < 64; ++chunks) {
        unsigned char head[12];
        file.seekg(at);
        if (!file.read(reinterpret_cast<char*>(head), 12)) return true;
        const uint64_t size = big(head + 4, 8);
        if (std::memcmp(head, "chan", 4) == 0 || std::memcmp(head, "data", 4) == 0) return true;
        if (std::memcmp(head, "free", 4) == 0 && size >= 24 && size < (uint64_t(1) << 32)) {
            // 'chan': tag, bitmap, no descriptions; then the rest stays free.
            unsigned char chunk[36] = {'c', 'h', 'a', 'n'};
            put(chunk + 4, 12, 8);
            put(chunk + 12, 0x10000, 4);
            put(chunk + 16, mask, 4);
            put(chunk + 20, 0, 4);
            std::memcpy(chunk + 24, "free", 4);
            put(chunk + 28, size - 24, 8);
            file.seekp(at);
            return static_cast<bool>(file.write(reinterpret_cast<const char*>(chunk), 36).flush());
        }
        if (size >= (uint64_t(1) << 62)) return true;
        at += 12 + static_cast<std::streamoff>(size);
    }
    return true;
}

// libsndfile writes the seven TagKind tags itself where a container that TagLib
// does not write has places for them.
class CSndfileSink final : public plugins::FileSink {
public:
    explicit CSndfileSink(const AudioFormat& format) : FileSink(format, true) {}
    ~CSndfileSink() override {
        if (file_) sf_close(file_);
    }

    // ---- IAudioStream
    bool QUELMAR_CALL Open(int32_t) override {
        lastError_.clear();
        if (IsOpen()) return Fail("The sink is already open.");
        if (path_.empty() && !output_) return Fail("No output file was given to the sink.");
        const std::string container = Container();
        ContainerPlan plan;
        if (!PlanContainer(container, requested_, &plan))
            return Fail("libsndfile cannot write the container \"" + container + "\" with this format.");
        SF_INFO info{};
        info.samplerate = plan.accepted.sampleRate;
        info.channels = plan.accepted.channels;
        info.format = plan.format;
        const int major = plan.format & SF_FORMAT_TYPEMASK;
        if (output_ && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX)) return OpenStreamedWav(plan.accepted);
        stream_ = std::make_unique<FileStream>();
        // A stream holds the tags that libsndfile writes itself (Vorbis comments)
        // and an MP3's ID3v2 tag in front; TagLib writes the rest into finished
        // files only.
        if (output_) {
            stream_->Attach(output_.Get());
            std::string id3, problem;
            if (major == SF_FORMAT_MPEG && !tags_.Id3v2Bytes(&id3, &problem)) {
                stream_.reset();
                return Fail("Cannot write the tags of " + Name() + ": " + problem);
            }
            if (major == SF_FORMAT_MPEG && !stream_->Send(id3)) {
                stream_.reset();
                return Fail("Cannot write to " + Name());
            }
        } else if (!stream_->Create(path_)) {
            return Fail("Cannot write " + path_ + ": the file cannot be created.");
        }
        std::string reason;
        file_ = OpenSndfile(stream_.get(), SFM_WRITE, &info, &reason);
        if (!file_) {
            stream_.reset();
            return Fail("Cannot write " + Name() + ": " + reason);
        }
        std::string refused;
        if (!ApplySettings(file_, container, plan.accepted, choice_, &refused)) {
            sf_close(file_);
            file_ = nullptr;
            stream_.reset();
            return Fail("Cannot write " + Name() + ": " + refused);
        }
        format_ = plan.accepted;
        frameBytes_ = pcm::FrameBytes(format_);
        // WAV and W64 PCM take the packed form as it is.
        raw_ = (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_W64) &&
               (plan.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_S8;
        if (major == SF_FORMAT_WAVEX || major == SF_FORMAT_CAF) SetChannelPositions();
        caf_ = major == SF_FORMAT_CAF;
        placement_.clear();
        if (HoldsVorbisOrder(plan.format) && format_.channels > 2) {
            // Vorbis and Opus streams hold their channels in an order of their own.
            const auto held = channels::VorbisOrder(format_.channels);
            const uint32_t mask = channels::MaskFor(format_.channels, mask_);
            if (!held.empty() && mask) placement_ = channels::Placement(channels::Positions(mask), held);
            raw_ = false;
        }
        // libsndfile writes the strings that the container holds and refuses the
        // others; a refused tag is not a failure. Where TagLib writes the
        // container, it replaces them with all tags once the file is complete.
        for (int32_t kind = kTagTitle; kind <= kTagComment; ++kind)
            if (const char* text = tags_.Tags().Find(plugins::TagNameOf(kind))) sf_set_string(file_, StringOfTag(kind), text);
        pending_.clear();
        return true;
    }
    bool QUELMAR_CALL Close(int32_t) override {
        if (streamingWav_) {
            streamingWav_ = false;
            output_.Reset();
            return true;
        }
        if (!file_) return true;
        const int result = sf_close(file_);
        file_ = nullptr;
        const bool closed = stream_->Close();
        const std::string problem = stream_->Problem();
        stream_.reset();
        if (output_) {
            output_.Reset();
            if (!problem.empty() || !closed) return Fail("Cannot finish " + Name() + ": " + problem);
            if (result != 0) return Fail("Cannot finish " + Name() + ": " + sf_error_number(result));
            return true;
        }
        if (!problem.empty() || !closed) return Fail("Cannot finish " + path_ + ": " + problem);
        if (result != 0) return Fail("Cannot finish " + path_ + ": " + sf_error_number(result));
        if (caf_ && format_.channels > 2 && !AddCafChannelBitmap(path_, channels::MaskFor(format_.channels, mask_)))
            return Fail("Cannot write the channel layout of " + path_);
        if (std::string problem; !tags_.WriteInto(path_, &problem))
            return Fail("Cannot write the tags of " + path_ + ": " + problem);
        return true;
    }
    // ---- IEncoderSettings
    bool QUELMAR_CALL DescribeSetting(int32_t setting, EncoderSettingRange* out) override {
        ContainerPlan plan;
        if (!out || !PlanContainer(Container(), requested_, &plan)) return false;
        return sndfile::DescribeSetting(Container(), plan.accepted, setting, out);
    }
    bool QUELMAR_CALL SetSetting(int32_t setting, int32_t value) override {
        EncoderSettingRange range{};
        if (IsOpen() || !DescribeSetting(setting, &range) || value < range.lowest || value > range.highest) return false;
        choice_ = {setting, value};
        return true;
    }

private:
    bool IsOpen() const override { return file_ != nullptr || streamingWav_; }
    bool AcceptedFormat(AudioFormat* out) override {
        ContainerPlan plan;
        if (!PlanContainer(Container(), requested_, &plan)) return false;
        *out = plan.accepted;
        return true;
    }
    bool OnControl(int32_t code, void* data) override {
        if (code == kControlSetOutputStream) {
            if (IsOpen() || !data || !StreamsContainer(Container())) return false;
            output_ = Ptr<IByteOutput>::Retain(static_cast<IByteOutput*>(data));
            return true;
        }
        if (code != kControlSetChannelMask || IsOpen() || !data) return false;
        const uint32_t mask = *static_cast<const uint32_t*>(data);
        if (mask && channels::CountOf(mask) != requested_.channels) return false;
        mask_ = mask;
        return true;
    }

    bool WriteBytes(const uint8_t* bytes, int32_t size) override {
        if (streamingWav_) return output_->WriteBytes(bytes, size) || Fail("Cannot write to " + Name());
        if (raw_ && pending_.empty() && size % frameBytes_ == 0) {
            if (sf_write_raw(file_, bytes, size) != size) return Fail("Cannot write " + Name() + ": " + WriteProblem());
            return true;
        }
        // A frame split across two writes waits in pending_.
        pending_.insert(pending_.end(), bytes, bytes + size);
        const size_t frames = pending_.size() / static_cast<size_t>(frameBytes_);
        const size_t samples = frames * static_cast<size_t>(format_.channels);
        const int32_t bits = format_.bitsPerSample;
        scratch_.resize(samples);
        for (size_t i = 0; i < samples; ++i) scratch_[i] = pcm::Load(pending_.data() + i * (bits / 8), bits);
        if (!placement_.empty()) channels::Reorder(scratch_.data(), frames, placement_, sizeof(int));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes_));
        if (frames && sf_writef_int(file_, scratch_.data(), static_cast<sf_count_t>(frames)) !=
                          static_cast<sf_count_t>(frames)) {
            return Fail("Cannot write " + Name() + ": " + WriteProblem());
        }
        return true;
    }

    // A WAV stream: the header with unknown sizes, then the packed samples as
    // they come (WAV takes the packed form as it is).
    bool OpenStreamedWav(const AudioFormat& accepted) {
        if (choice_.setting) return Fail("WAV takes no encoder settings.");
        const std::string header = StreamedWavHeader(accepted, channels::MaskFor(accepted.channels, mask_));
        if (!output_->WriteBytes(header.data(), static_cast<int32_t>(header.size())))
            return Fail("Cannot write to " + Name());
        format_ = accepted;
        frameBytes_ = pcm::FrameBytes(format_);
        streamingWav_ = true;
        return true;
    }
    std::string Name() const { return output_ ? std::string("the output stream") : path_; }

    // The positions of the channels (the mask set, or the default layout of the
    // channel count), which WAVEX writes as its channel mask and CAF as its
    // channel layout.
    void SetChannelPositions() {
        const uint32_t mask = channels::MaskFor(format_.channels, mask_);
        if (!mask || (format_.channels < 3 && mask == channels::DefaultMask(format_.channels))) return;
        std::vector<int> map;
        for (const uint32_t speaker : channels::Positions(mask)) map.push_back(MapEntryOfSpeaker(speaker));
        sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
    }

    // The system's reason for a failed write where there is one; libsndfile's
    // own text for it is "No Error." or "Unspecified internal error.".
    std::string WriteProblem() const {
        const std::string problem = stream_ ? stream_->Problem() : std::string();
        return problem.empty() ? sf_strerror(file_) : problem;
    }

    int32_t frameBytes_ = 0;
    bool raw_ = false;
    std::unique_ptr<FileStream> stream_;  // what file_ writes through; outlives it
    SNDFILE* file_ = nullptr;
    std::vector<uint8_t> pending_;
    std::vector<int> scratch_;
    bool caf_ = false;
    uint32_t mask_ = 0;                // the channels' positions as set; 0: the default layout
    std::vector<int32_t> placement_;  // written channel c is delivered channel placement_[c]; empty: as delivered
    EncoderChoice choice_;
    Ptr<IByteOutput> output_;  // the host's stream in place of path_
    bool streamingWav_ = false;
};

}  // namespace

IUnknown* CreateSndfileSink(const AudioFormat& format) {
    if (!pcm::Usable(format)) return nullptr;
    return static_cast<IAudioWriter*>(new (std::nothrow) CSndfileSink(format));
}

}  // namespace quelmar::sndfile
