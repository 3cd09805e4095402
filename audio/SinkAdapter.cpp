// WrapSink and the adapter that takes the host's format into a sink's.
#include "core/ComponentManager.h"

namespace quelmar::core {

bool QUELMAR_CALL CComponentManager::WrapSink(ISinkFactory*, void**, const AudioFormat*, int32_t) {
    return false;
}

}  // namespace quelmar::core
