#include "audio/TrackInfo.h"

#include <cstring>

#include "core/platform/Platform.h"
#include "quelmar/Ptr.h"

namespace quelmar::audio {

namespace {

bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The file-name part of path without folder and extension (which begins at the
// last dot), cut to the 255 characters that _splitpath's buffer holds.
std::string FileNameOf(const char* path) {
    const char* name = platform::FileNamePart(path);
    const char* dot = std::strrchr(name, '.');
    std::string result(name, dot ? size_t(dot - name) : std::strlen(name));
    if (result.size() > 255) result.resize(255);
    return result;
}

// The delimiter between the two parts of a file name, or '\0' for none.
char ChooseDelimiter(const std::string& name) {
    int spaces = 0, dashes = 0, underscores = 0;
    char lastSpecial = '\0';
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ')
            ++spaces;
        else if (!IsAsciiLetterOrDigit(c))
            lastSpecial = ch;
        if (c == '-') ++dashes;
        if (c == '_') ++underscores;
    }
    if (dashes > 0) return '-';
    if (spaces == 1) return ' ';
    if (spaces == 0 && underscores > 0) return '_';
    return lastSpecial;
}

void SplitAtDelimiter(const std::string& name, char delimiter, std::string* first, std::string* second) {
    const size_t at = delimiter ? name.find(delimiter) : std::string::npos;
    if (at == std::string::npos) {
        *first = name;
        second->clear();
        return;
    }
    *first = name.substr(0, at);
    size_t rest = at;
    while (rest < name.size() && name[rest] == delimiter) ++rest;
    *second = name.substr(rest);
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

    const std::string name = FileNameOf(path);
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
