// SPDX-License-Identifier: MIT
// Progress texts of start-up and shutdown. They go to standard error, byte for
// byte, when the environment variable QUELMAR_TRACE is set, and nowhere otherwise.
#ifndef QUELMAR_CORE_TRACE_H
#define QUELMAR_CORE_TRACE_H

namespace quelmar::core {

// Whether trace texts go anywhere now (reads the environment, so a caller that
// traces many lines asks once).
bool TraceOn();
void Trace(const char* text);
// printf-style formatting of one trace text.
void TraceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quelmar::core

#endif
