// An ID3v2.4 tag in front of an MP3 file. libsndfile's MP3 encoder writes only
// an ID3v1 tag at the end, which cuts texts at 30 bytes and knows no UTF-8.
#ifndef QUELMAR_PLUGINS_SNDFILE_ID3V2_H
#define QUELMAR_PLUGINS_SNDFILE_ID3V2_H

#include <string>
#include <utility>
#include <vector>

namespace quelmar::sndfile {

// The tag for (TagKind, UTF-8 text) pairs; empty when there are none.
std::string MakeId3v2(const std::vector<std::pair<int, std::string>>& tags);

// Puts `tag` in front of the file at `path` (through a new file renamed over it);
// false, with the file as it was, when that fails.
bool PrependToFile(const std::string& path, const std::string& tag);

}  // namespace quelmar::sndfile

#endif
