// SPDX-License-Identifier: MIT
// Texts that the manager copies out to its callers.
#ifndef QUELMAR_CORE_TEXTOUT_H
#define QUELMAR_CORE_TEXTOUT_H

#include <cstdint>
#include <cstring>
#include <string>

namespace quelmar::core {

// Copies text into buffer like snprintf: at most size bytes with the terminating
// zero, nothing when buffer is null or size is not positive. Returns the length of
// the whole text.
inline int32_t CopyTextOut(const std::string& text, char* buffer, int32_t size) {
    if (buffer && size > 0) {
        const size_t n = text.size() < size_t(size) ? text.size() : size_t(size) - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size() > size_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(text.size());
}

}  // namespace quelmar::core

#endif
