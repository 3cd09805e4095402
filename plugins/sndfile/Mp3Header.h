// The Xing or Info header at the start of an MP3 file, which announces the size
// of the stream; libsndfile reads no further than it says.
#ifndef QUELMAR_PLUGINS_SNDFILE_MP3HEADER_H
#define QUELMAR_PLUGINS_SNDFILE_MP3HEADER_H

#include <cstdint>
#include <string>

namespace quelmar::sndfile {

// How much the audio in the file, tags excluded, differs from the size that its
// header announces: more when MP3 files were joined, less when the file was cut
// short. 0 when the header announces no size, or when the two agree within what
// encoders round off (1 % and two frames).
int64_t BytesBeyondAnnouncedStream(const std::string& path);

// True when the frames of the file change their bit rate and no Xing, Info or
// VBRI header at the start announces the stream's length. libsndfile then
// estimates the length from the first frame's bit rate and reads no further, so
// a part of the audio would be lost.
bool IsVariableRateWithoutHeader(const std::string& path);

// True when the file begins as MPEG audio does: with an ID3v2 tag or a frame
// header. libsndfile hands a file named .mp3 to its MPEG decoder whatever it
// holds, which then prints its attempts to resynchronise on standard error.
bool LooksLikeMpegAudio(const std::string& path);

}  // namespace quelmar::sndfile

#endif
