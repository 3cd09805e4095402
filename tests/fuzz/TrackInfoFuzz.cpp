// SPDX-License-Identifier: MIT
// Artist and title from a file name. Whatever the name, the texts come out
// trimmed of spaces; a name that is valid UTF-8 gives texts that are valid UTF-8
// (a split never cuts a character in two); a text taken from the name is a part
// of it.
//
// Input: one byte for the source setting, one for the file-name format, then
// the title, the artist and the path, separated by zero bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "audio/TrackInfo.h"
#include "quelmar/Audio.h"

namespace {

using namespace quelmar;

// A source object with fixed texts and a path, on the stack of one run.
class FakeSource final : public ITrackInfo, public IFileSource {
public:
    FakeSource(const std::string* title, const std::string* artist, const std::string& path)
        : title_(title), artist_(artist), path_(path) {}
    int32_t QUELMAR_CALL QueryInterface(const GUID* iid, void** out) override {
        *out = nullptr;
        if (IsEqualGuid(*iid, IFileSource::iid)) *out = static_cast<IFileSource*>(this);
        else if (IsEqualGuid(*iid, ITrackInfo::iid) || IsEqualGuid(*iid, IUnknown::iid))
            *out = static_cast<ITrackInfo*>(this);
        return *out ? kOk : kNoInterface;
    }
    uint32_t QUELMAR_CALL AddRef() override { return 2; }
    uint32_t QUELMAR_CALL Release() override { return 1; }
    const char* QUELMAR_CALL GetTitle() override { return title_ ? title_->c_str() : nullptr; }
    const char* QUELMAR_CALL GetArtist() override { return artist_ ? artist_->c_str() : nullptr; }
    int32_t QUELMAR_CALL GetTrackNumber() override { return 0; }
    int32_t QUELMAR_CALL GetYear() override { return 0; }
    int32_t QUELMAR_CALL GetGenre() override { return 0; }
    bool QUELMAR_CALL ReservedFileSlot() override { return false; }
    const char* QUELMAR_CALL GetFilePath() override { return path_.c_str(); }

private:
    const std::string* title_;
    const std::string* artist_;
    std::string path_;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > s.size()) return false;
        uint32_t code = length == 1 ? c : c & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static const uint32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool Trimmed(const std::string& s) { return s.empty() || (s.front() != ' ' && s.back() != ' '); }

std::string Trim(const std::string& s) {
    const size_t begin = s.find_first_not_of(' ');
    return begin == std::string::npos ? std::string() : s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t source = data[0] % 4;
    const int32_t format = data[1] % 3;
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t a = rest.find('\0');
    const size_t b = a == std::string::npos ? a : rest.find('\0', a + 1);
    if (b == std::string::npos) return 0;
    const std::string title = rest.substr(0, a);
    const std::string artist = rest.substr(a + 1, b - a - 1);
    const std::string path = rest.substr(b + 1).c_str();

    FakeSource fake(&title, &artist, path);
    std::string outTitle, outArtist;
    audio::CompleteTrackInfo(&fake, static_cast<ITrackInfo*>(&fake), source, format, &outTitle, &outArtist);

    const bool fromName = source == 2 || (source == 0 && (title.empty() || artist.empty()));
    if (!fromName || path.empty()) {
        // Nothing to take from a name: the source's texts as they are (none
        // under setting 2).
        FUZZ_CHECK(outTitle == (source == 2 ? "" : title) && outArtist == (source == 2 ? "" : artist));
        return 0;
    }
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    FUZZ_CHECK(Trimmed(outTitle) && Trimmed(outArtist));
    // Under setting 0 a text that the source has is kept, trimmed.
    const std::string* own[2] = {source == 0 && !title.empty() ? &title : nullptr,
                                 source == 0 && !artist.empty() ? &artist : nullptr};
    const std::string* result[2] = {&outTitle, &outArtist};
    for (int i = 0; i < 2; ++i) {
        if (own[i]) {
            FUZZ_CHECK(*result[i] == Trim(*own[i]));
            continue;
        }
        FUZZ_CHECK(name.find(*result[i]) != std::string::npos);
        if (ValidUtf8(name)) FUZZ_CHECK(ValidUtf8(*result[i]));
    }
    return 0;
}
