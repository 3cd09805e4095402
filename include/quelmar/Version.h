// SPDX-License-Identifier: MIT
// The version of the SDK a host or plug-in compiles against, and the interface
// through which a host asks the library it loaded for the library's own version.
//
// The numbers follow semantic versioning: a library of the same major version
// serves every host and plug-in built against an SDK of that major version and
// an equal or lower minor version. The build reads the numbers from this file.
#ifndef QUELMAR_VERSION_H
#define QUELMAR_VERSION_H

#define QUELMAR_VERSION_MAJOR 1
#define QUELMAR_VERSION_MINOR 0
#define QUELMAR_VERSION_PATCH 0
#define QUELMAR_VERSION_STRING "1.0.0"
// One number that compares in order: 10000 x major + 100 x minor + patch.
#define QUELMAR_VERSION (QUELMAR_VERSION_MAJOR * 10000 + QUELMAR_VERSION_MINOR * 100 + QUELMAR_VERSION_PATCH)

// The resource compiler reads the macros above for the library's version
// resource and stops here.
#ifndef RC_INVOKED

#include "Unknown.h"

namespace quelmar {

// On the manager (query-interface of any of its interfaces): the version of the
// library that runs in this process, which may differ from QUELMAR_VERSION when
// the host was built against another SDK. [thread-safe]
struct ILibraryVersion : IUnknown {
    static constexpr GUID iid = {0x325F25D2, 0xD92A, 0x40F6, {0x8C, 0x13, 0x46, 0xE6, 0x94, 0xEF, 0xBA, 0xF2}};
    // The running library's QUELMAR_VERSION.
    virtual uint32_t QUELMAR_CALL GetVersion() = 0;
    // Its QUELMAR_VERSION_STRING; owned by the library, valid while it is loaded.
    virtual const char* QUELMAR_CALL GetVersionText() = 0;
};

}  // namespace quelmar

#endif  // RC_INVOKED

#endif
