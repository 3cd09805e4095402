// SPDX-License-Identifier: MIT
// libsoxr, opened the first time the plug-in calls it, so that loading the
// plug-in loads neither libsoxr nor the OpenMP runtime that comes with it. On
// Linux the module is linked without libsoxr: every function of it that the
// plug-in calls is defined here and goes on to the library's own, which is
// opened by its SONAME from the system's library path, as the loader would open
// it, and stays open for the rest of the process (and with it the OpenMP
// runtime). (The Windows build links a static libsoxr into the module.)
#include <dlfcn.h>
#include <soxr.h>

#include <string>

namespace {

struct Library {
    void* handle = nullptr;
    std::string problem;  // why it could not be opened
};

const Library& Soxr() {
    static const Library library = [] {
        Library opened;
        opened.handle = dlopen(QUELMAR_SOXR_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!opened.handle) {
            const char* reason = dlerror();
            opened.problem = std::string("libsoxr cannot be loaded: ") + (reason ? reason : QUELMAR_SOXR_SONAME);
        }
        return opened;
    }();
    return library;
}

void* Find(const char* name) { return Soxr().handle ? dlsym(Soxr().handle, name) : nullptr; }

}  // namespace

// Defines `name` with the declaration of soxr.h, going to the library's function,
// or answering `fallback` when the library or the function is missing. Without
// the library no resampler is ever made, so only soxr_create and the
// specifications can be reached then.
#define QUELMAR_SOXR_FORWARD(result, name, params, args, fallback)                \
    extern "C" result name params {                                                 \
        static const auto real = reinterpret_cast<decltype(&name)>(Find(#name));    \
        return real ? real args : fallback;                                          \
    }

QUELMAR_SOXR_FORWARD(soxr_io_spec_t, soxr_io_spec, (soxr_datatype_t in, soxr_datatype_t out), (in, out),
                     soxr_io_spec_t{})
QUELMAR_SOXR_FORWARD(soxr_quality_spec_t, soxr_quality_spec, (unsigned long recipe, unsigned long flags),
                     (recipe, flags), soxr_quality_spec_t{})
QUELMAR_SOXR_FORWARD(soxr_runtime_spec_t, soxr_runtime_spec, (unsigned threads), (threads), soxr_runtime_spec_t{})
QUELMAR_SOXR_FORWARD(soxr_error_t, soxr_process,
                     (soxr_t resampler, soxr_in_t in, size_t inLength, size_t* inDone, soxr_out_t out,
                      size_t outLength, size_t* outDone),
                     (resampler, in, inLength, inDone, out, outLength, outDone), Soxr().problem.c_str())
QUELMAR_SOXR_FORWARD(size_t*, soxr_num_clips, (soxr_t resampler), (resampler), nullptr)
QUELMAR_SOXR_FORWARD(soxr_error_t, soxr_clear, (soxr_t resampler), (resampler), Soxr().problem.c_str())
QUELMAR_SOXR_FORWARD(void, soxr_delete, (soxr_t resampler), (resampler), void())

extern "C" soxr_t soxr_create(double inRate, double outRate, unsigned channels, soxr_error_t* error,
                              const soxr_io_spec_t* io, const soxr_quality_spec_t* quality,
                              const soxr_runtime_spec_t* runtime) {
    static const auto real = reinterpret_cast<decltype(&soxr_create)>(Find("soxr_create"));
    if (real) return real(inRate, outRate, channels, error, io, quality, runtime);
    if (error) *error = Soxr().problem.c_str();
    return nullptr;
}
