// SPDX-License-Identifier: MIT
// Must not compile for Windows: an operation that returns a `long`.
#include "headers/AbiCheck.h"

namespace quelmar {
struct ILongCount : IUnknown {
    virtual long QUELMAR_CALL GetCount() = 0;
};
}  // namespace quelmar

QUELMAR_ABI_OPERATION(ILongCount, GetCount);
