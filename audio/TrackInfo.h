// SPDX-License-Identifier: MIT
// Completing a source's artist and title from its file name.
#ifndef QUELMAR_AUDIO_TRACKINFO_H
#define QUELMAR_AUDIO_TRACKINFO_H

#include <string>

#include "quelmar/Audio.h"

namespace quelmar::audio {

// Sets *title and *artist from the source's ITrackInfo and, as the two settings
// say (ArtistTitleSource, ArtistTitle_FileNameFormat), from the file name that
// the source's IFileSource reports. `wrapped` is the source as its decoder handed
// it out; it is asked for IFileSource. Reads everything afresh on each call.
void CompleteTrackInfo(ITrackInfo* info, IUnknown* wrapped, int32_t source, int32_t fileNameFormat,
                       std::string* title, std::string* artist);

}  // namespace quelmar::audio

#endif
