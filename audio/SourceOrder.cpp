// Order keys, component origins, the user's decoder order and filtered lists.
#include "core/ComponentManager.h"

namespace quelmar::core {

std::string CComponentManager::MakeOrderKey(IComponent*) { return std::string(); }

bool QUELMAR_CALL CComponentManager::GetOrigin(IComponent*, ComponentOrigin*) { return false; }

bool QUELMAR_CALL CComponentManager::SetOrder(IComponent**, int32_t) { return false; }

bool QUELMAR_CALL CComponentManager::GetComponents(int32_t, IComponentCollection**) { return false; }

}  // namespace quelmar::core
