// OpenSource and the adapter that delivers a source in the host's format.
#include "core/ComponentManager.h"

namespace quelmar::core {

bool QUELMAR_CALL CComponentManager::OpenSource(const char*, const AudioFormat*, void**, int32_t,
                                                uint32_t, uint32_t, IErrorObject**) {
    return false;
}

}  // namespace quelmar::core
