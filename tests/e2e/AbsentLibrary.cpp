// SPDX-License-Identifier: MIT
// A library that the Windows end-to-end tests never install: the plug-in in
// MissingDependency.cpp imports it, so that plug-in cannot be loaded.
extern "C" __declspec(dllexport) int QuelmarAbsentFunction() { return 1; }
