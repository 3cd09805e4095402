// The about box of the shipped plug-ins: a message box on Windows, the text on
// standard error elsewhere (where no toolkit is guaranteed to be running).
#ifndef QUELMAR_PLUGINS_COMMON_ABOUTBOX_H
#define QUELMAR_PLUGINS_COMMON_ABOUTBOX_H

namespace quelmar::plugins {

// Shows `text` under `title`; returns when the user has dismissed it.
bool ShowAboutBox(const char* title, const char* text);

}  // namespace quelmar::plugins

#endif
