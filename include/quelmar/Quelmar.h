// SPDX-License-Identifier: MIT
// Everything a host or a plug-in compiles against.
#ifndef QUELMAR_QUELMAR_H
#define QUELMAR_QUELMAR_H

#include "Abi.h"
#include "Audio.h"
#include "Component.h"
#include "ComponentKinds.h"
#include "Error.h"
#include "Extensions.h"
#include "Manager.h"
#include "Object.h"
#include "Ptr.h"
#include "Text.h"
#include "Types.h"
#include "Unknown.h"
#include "Version.h"

#endif
