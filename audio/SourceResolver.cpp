// Resolving a path or URL to an opened source by trying the decoders in order.
#include "core/ComponentManager.h"

namespace quelmar::core {

bool CComponentManager::ResolveSource(const char*, void**, int32_t, uint32_t, uint32_t,
                                      IErrorObject**) {
    return false;
}

}  // namespace quelmar::core
