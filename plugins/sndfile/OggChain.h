// Chained Ogg files: logical streams one after the other in one file (what
// joining two Ogg files gives), of which libsndfile reads only the first.
#ifndef QUELMAR_PLUGINS_SNDFILE_OGGCHAIN_H
#define QUELMAR_PLUGINS_SNDFILE_OGGCHAIN_H

#include <string>

namespace quelmar::sndfile {

// The number of logical streams that begin after another one has ended, walking
// the file's page headers: 0 for an ordinary Ogg file, or for what is not Ogg.
int CountChainedStreams(const std::string& path);

}  // namespace quelmar::sndfile

#endif
