#include "Id3v2.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "quelmar/Extensions.h"

namespace quelmar::sndfile {

namespace {

// ID3v2.4 sizes are 28-bit numbers, seven bits to a byte.
void PutSyncSafe(std::string* out, uint32_t size) {
    for (int shift = 21; shift >= 0; shift -= 7) out->push_back(static_cast<char>((size >> shift) & 0x7f));
}

const char* FrameOf(int kind) {
    switch (kind) {
        case kTagTitle: return "TIT2";
        case kTagArtist: return "TPE1";
        case kTagAlbum: return "TALB";
        case kTagTrackNumber: return "TRCK";
        case kTagYear: return "TDRC";
        case kTagGenre: return "TCON";
        case kTagComment: return "COMM";
        default: return nullptr;
    }
}

}  // namespace

std::string MakeId3v2(const std::vector<std::pair<int, std::string>>& tags) {
    std::string frames;
    for (const auto& [kind, text] : tags) {
        const char* id = FrameOf(kind);
        if (!id || text.empty()) continue;
        std::string body(1, '\x03');  // UTF-8
        // A comment has a language and an empty description before its text.
        if (kind == kTagComment) body += std::string("eng") + '\0';
        body += text;
        frames += id;
        PutSyncSafe(&frames, static_cast<uint32_t>(body.size()));
        frames += std::string(2, '\0');  // no frame flags
        frames += body;
    }
    if (frames.empty()) return {};
    std::string tag = "ID3";
    tag += '\x04';
    tag += '\0';  // version 2.4.0
    tag += '\0';  // no flags
    PutSyncSafe(&tag, static_cast<uint32_t>(frames.size()));
    return tag + frames;
}

bool PrependToFile(const std::string& path, const std::string& tag) {
    const std::string staged = path + ".tagged";
    {
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        if (!in || !out) return false;
        out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
        out << in.rdbuf();
        out.flush();
        if (!out) {
            out.close();
            std::remove(staged.c_str());
            return false;
        }
    }
    // Replaces the file on every system (a plain rename does not on Windows).
    std::error_code ec;
    std::filesystem::rename(staged, path, ec);
    if (ec) std::remove(staged.c_str());
    return !ec;
}

}  // namespace quelmar::sndfile
