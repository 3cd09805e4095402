// SPDX-License-Identifier: MIT
#include "audio/TrackInfo.h"

#include <cstring>
#include <vector>

#include "core/platform/Platform.h"
#include "quelmar/Ptr.h"

namespace quelmar::audio {

namespace {

bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The file-name part of path without folder and extension (which begins at the
// last dot).
std::string FileNameOf(const char* path) {
    const char* name = platform::FileNamePart(path);
    const char* dot = std::strrchr(name, '.');
    return std::string(name, dot ? size_t(dot - name) : std::strlen(name));
}

// The characters of a name, each as its bytes (a multi-byte one on POSIX when it
// is valid UTF-8: it is neither a letter nor a digit, and is never cut in two),
// as far as the 255 bytes that _splitpath's buffer holds.
std::vector<std::string> Characters(const std::string& name) {
    std::vector<std::string> characters;
    for (size_t i = 0; i < name.size();) {
        const size_t length = platform::FileNameCharacterLength(name.data() + i, name.size() - i);
        if (i + length > 255) break;
        characters.push_back(name.substr(i, length));
        i += length;
    }
    return characters;
}

// The delimiter between the two parts of a file name, or empty for none.
std::string ChooseDelimiter(const std::vector<std::string>& name) {
    int spaces = 0, dashes = 0, underscores = 0;
    std::string lastSpecial;
    for (const std::string& ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch[0]);
        if (ch == " ")
            ++spaces;
        else if (ch.size() > 1 || !IsAsciiLetterOrDigit(c))
            lastSpecial = ch;
        if (ch == "-") ++dashes;
        if (ch == "_") ++underscores;
    }
    if (dashes > 0) return "-";
    if (spaces == 1) return " ";
    if (spaces == 0 && underscores > 0) return "_";
    return lastSpecial;
}

// At the first delimiter; the delimiters that follow it belong to neither part.
void SplitAtDelimiter(const std::vector<std::string>& name, const std::string& delimiter, std::string* first,
                      std::string* second) {
    first->clear();
    second->clear();
    size_t i = 0;
    for (; i < name.size() && (delimiter.empty() || name[i] != delimiter); ++i) *first += name[i];
    while (i < name.size() && name[i] == delimiter) ++i;
    for (; i < name.size(); ++i) *second += name[i];
}

void TrimSpaces(std::string* text) {
    const size_t begin = text->find_first_not_of(' ');
    if (begin == std::string::npos) {
        text->clear();
        return;
    }
    const size_t end = text->find_last_not_of(' ');
    *text = text->substr(begin, end - begin + 1);
}

}  // namespace

void CompleteTrackInfo(ITrackInfo* info, IUnknown* wrapped, int32_t source, int32_t fileNameFormat,
                       std::string* title, std::string* artist) {
    const char* sourceTitle = info->GetTitle();
    const char* sourceArtist = info->GetArtist();
    *title = sourceTitle ? sourceTitle : "";
    *artist = sourceArtist ? sourceArtist : "";
    switch (source) {
    case 0:
        if (!title->empty() && !artist->empty()) return;
        break;
    case 2:
        title->clear();
        artist->clear();
        break;
    default:  // 1 and every other value: the source's texts as they are
        return;
    }

    Ptr<IFileSource> file = Query<IFileSource>(wrapped);
    if (!file) return;
    const char* path = file->GetFilePath();
    if (!path || !*path) return;

    const std::vector<std::string> name = Characters(FileNameOf(path));
    std::string first, second;
    SplitAtDelimiter(name, ChooseDelimiter(name), &first, &second);
    if (fileNameFormat == 0) {
        if (artist->empty()) *artist = first;
        if (title->empty()) *title = second;
    } else {
        if (artist->empty()) *artist = second;
        if (title->empty()) *title = first;
    }
    TrimSpaces(artist);
    TrimSpaces(title);
}

}  // namespace quelmar::audio
