// SPDX-License-Identifier: MIT
// libsndfile, opened the first time the plug-in calls it, so that loading the
// plug-in loads neither libsndfile nor the codec libraries that come with it. On
// Linux the module is linked without libsndfile: every function of it that the
// plug-in calls is defined here and goes on to the library's own, which is
// opened by its SONAME from the system's library path, as the loader would open
// it. (The Windows build links a static libsndfile into the module.)
#include <sndfile.h>

#include "SystemLibrary_posix.h"

namespace {

const quelmar::plugins::SystemLibrary& Sndfile() {
    static const quelmar::plugins::SystemLibrary library(QUELMAR_SNDFILE_SONAME, "libsndfile");
    return library;
}

}  // namespace

#define QUELMAR_SNDFILE_FORWARD(result, name, params, args, fallback) QUELMAR_FORWARD(Sndfile, result, name, params, args, fallback)

QUELMAR_SNDFILE_FORWARD(SNDFILE*, sf_open, (const char* path, int mode, SF_INFO* info), (path, mode, info), nullptr)
QUELMAR_SNDFILE_FORWARD(SNDFILE*, sf_open_virtual, (SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user),
                        (io, mode, info, user), nullptr)
QUELMAR_SNDFILE_FORWARD(int, sf_error, (SNDFILE* file), (file), SF_ERR_UNRECOGNISED_FORMAT)
QUELMAR_SNDFILE_FORWARD(const char*, sf_strerror, (SNDFILE* file), (file), Sndfile().Problem().c_str())
QUELMAR_SNDFILE_FORWARD(const char*, sf_error_number, (int number), (number), Sndfile().Problem().c_str())
QUELMAR_SNDFILE_FORWARD(int, sf_command, (SNDFILE* file, int command, void* data, int size),
                        (file, command, data, size), 0)
QUELMAR_SNDFILE_FORWARD(int, sf_format_check, (const SF_INFO* info), (info), 0)
QUELMAR_SNDFILE_FORWARD(sf_count_t, sf_seek, (SNDFILE* file, sf_count_t frames, int whence), (file, frames, whence),
                        -1)
QUELMAR_SNDFILE_FORWARD(int, sf_set_string, (SNDFILE* file, int kind, const char* text), (file, kind, text), -1)
QUELMAR_SNDFILE_FORWARD(const char*, sf_get_string, (SNDFILE* file, int kind), (file, kind), nullptr)
QUELMAR_SNDFILE_FORWARD(sf_count_t, sf_read_raw, (SNDFILE* file, void* data, sf_count_t bytes), (file, data, bytes), 0)
QUELMAR_SNDFILE_FORWARD(sf_count_t, sf_write_raw, (SNDFILE* file, const void* data, sf_count_t bytes),
                        (file, data, bytes), 0)
QUELMAR_SNDFILE_FORWARD(sf_count_t, sf_readf_int, (SNDFILE* file, int* data, sf_count_t frames), (file, data, frames),
                        0)
QUELMAR_SNDFILE_FORWARD(sf_count_t, sf_writef_int, (SNDFILE* file, const int* data, sf_count_t frames),
                        (file, data, frames), 0)
QUELMAR_SNDFILE_FORWARD(sf_count_t, sf_readf_double, (SNDFILE* file, double* data, sf_count_t frames),
                        (file, data, frames), 0)
QUELMAR_SNDFILE_FORWARD(int, sf_close, (SNDFILE* file), (file), 0)
