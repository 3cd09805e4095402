// SPDX-License-Identifier: MIT
// libsoxr, opened the first time the plug-in calls it, so that loading the
// plug-in loads neither libsoxr nor the OpenMP runtime that comes with it. On
// Linux the module is linked without libsoxr: every function of it that the
// plug-in calls is defined here and goes on to the library's own, which is
// opened by its SONAME from the system's library path, as the loader would open
// it, and stays open for the rest of the process (and with it the OpenMP
// runtime). (The Windows build links a static libsoxr into the module.)
#include <soxr.h>

#include "SystemLibrary_posix.h"

namespace {

const quelmar::plugins::SystemLibrary& Soxr() {
    static const quelmar::plugins::SystemLibrary library(QUELMAR_SOXR_SONAME, "libsoxr");
    return library;
}

}  // namespace

#define QUELMAR_SOXR_FORWARD(result, name, params, args, fallback) QUELMAR_FORWARD(Soxr, result, name, params, args, fallback)

QUELMAR_SOXR_FORWARD(soxr_io_spec_t, soxr_io_spec, (soxr_datatype_t in, soxr_datatype_t out), (in, out),
                     soxr_io_spec_t{})
QUELMAR_SOXR_FORWARD(soxr_quality_spec_t, soxr_quality_spec, (unsigned long recipe, unsigned long flags),
                     (recipe, flags), soxr_quality_spec_t{})
QUELMAR_SOXR_FORWARD(soxr_runtime_spec_t, soxr_runtime_spec, (unsigned threads), (threads), soxr_runtime_spec_t{})
QUELMAR_SOXR_FORWARD(soxr_error_t, soxr_process,
                     (soxr_t resampler, soxr_in_t in, size_t inLength, size_t* inDone, soxr_out_t out,
                      size_t outLength, size_t* outDone),
                     (resampler, in, inLength, inDone, out, outLength, outDone), Soxr().Problem().c_str())
QUELMAR_SOXR_FORWARD(size_t*, soxr_num_clips, (soxr_t resampler), (resampler), nullptr)
QUELMAR_SOXR_FORWARD(soxr_error_t, soxr_clear, (soxr_t resampler), (resampler), Soxr().Problem().c_str())
QUELMAR_SOXR_FORWARD(void, soxr_delete, (soxr_t resampler), (resampler), void())

extern "C" soxr_t soxr_create(double inRate, double outRate, unsigned channels, soxr_error_t* error,
                              const soxr_io_spec_t* io, const soxr_quality_spec_t* quality,
                              const soxr_runtime_spec_t* runtime) {
    static const auto real = reinterpret_cast<decltype(&soxr_create)>(Soxr().Find("soxr_create"));
    if (real) return real(inRate, outRate, channels, error, io, quality, runtime);
    if (error) *error = Soxr().Problem().c_str();
    return nullptr;
}
