// SPDX-License-Identifier: MIT
// The one place that looks at the compiler and the operating system: calling
// convention of interface operations and the export macro of plug-in modules.
#ifndef QUELMAR_ABI_H
#define QUELMAR_ABI_H

#if defined(_WIN32) && !defined(_WIN64)
// Interface operations use __stdcall on 32-bit Windows. Every operation of every
// interface and every implementation must carry QUELMAR_CALL: an override that
// lacks it is rejected by the compiler ("conflicting type attributes").
#define QUELMAR_CALL __stdcall
#else
#define QUELMAR_CALL
#endif

#if defined(_WIN32)
#define QUELMAR_EXPORT __declspec(dllexport)
#else
#define QUELMAR_EXPORT __attribute__((visibility("default")))
#endif

// Plain functions that cross a module boundary (GetQuelmar, the two plug-in
// exports) use the platform's default C convention and undecorated names.
#define QUELMAR_EXTERN_C extern "C"

#endif
