// The Xing or Info header at the start of an MP3 file, which announces the size
// of the stream; libsndfile reads no further than it says.
#ifndef QUELMAR_PLUGINS_SNDFILE_MP3HEADER_H
#define QUELMAR_PLUGINS_SNDFILE_MP3HEADER_H

#include <cstdint>
#include <string>

namespace quelmar::sndfile {

// The bytes of audio in the file beyond the size that its header announces
// (what joining two MP3 files gives), tags excluded; 0 when the header
// announces no size or the file holds no more than about that.
int64_t BytesBeyondAnnouncedStream(const std::string& path);

}  // namespace quelmar::sndfile

#endif
