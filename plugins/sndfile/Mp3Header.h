// SPDX-License-Identifier: MIT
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

// What a walk over the frame headers of an MPEG audio file finds.
struct MpegFrames {
    bool lengthHeader = false;    // a Xing, Info or VBRI header opens the stream
    bool bitrateChanges = false;  // frames differ in bit rate
    bool formatChanges = false;   // frames differ in version, layer, rate or channel count
    bool damaged = false;         // bytes that are no frame before the end (tags and zeros aside)
    int64_t samples = 0;          // what the frames decode to, per channel (the header frame included)
};
MpegFrames WalkFrames(const std::string& path);

// True when the file begins as MPEG audio does: with an ID3v2 tag or a frame
// header. libsndfile hands a file named .mp3 to its MPEG decoder whatever it
// holds, which then prints its attempts to resynchronise on standard error.
bool LooksLikeMpegAudio(const std::string& path);

}  // namespace quelmar::sndfile

#endif
