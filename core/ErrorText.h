// SPDX-License-Identifier: MIT
// GetErrorText: any error object, the manager's or a plug-in's, turned into one
// that carries a displayable text.
#ifndef QUELMAR_CORE_ERRORTEXT_H
#define QUELMAR_CORE_ERRORTEXT_H

#include "quelmar/Error.h"

namespace quelmar::core {

// IComponentManager::GetErrorText, with its contract.
bool ErrorTextOf(IErrorObject* error, IErrorObject** out);

}  // namespace quelmar::core

#endif
