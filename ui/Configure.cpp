// The settings dialog, shown by Configure.
#include "core/ComponentManager.h"

namespace quelmar::core {

bool QUELMAR_CALL CComponentManager::Configure() { return false; }

}  // namespace quelmar::core
