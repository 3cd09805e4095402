// Win32 system error texts: FormatMessageA.
#include "core/platform/SystemErrorText.h"

#include <windows.h>

namespace quelmar::platform {

bool SystemErrorText(uint32_t number, std::string* text) {
    char* buffer = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, number, 0x400, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    if (length == 0 || !buffer) return false;
    text->assign(buffer, length);
    LocalFree(buffer);
    return true;
}

}  // namespace quelmar::platform
