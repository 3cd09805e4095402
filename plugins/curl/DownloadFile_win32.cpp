// SPDX-License-Identifier: MIT
// The download's file on Windows: created new, with an access list that grants
// the current user alone.
#include <windows.h>

#include "DownloadFile.h"
#include "PrivateAccess_win32.h"
#include "SystemError.h"

namespace quelmar::curl {

DownloadFile::~DownloadFile() { Close(); }

bool DownloadFile::Create(const std::string& path, std::string* problem) {
    PrivateAccess access;
    if (!access.Attributes()) {
        *problem = "cannot make an access list for the current user: " +
                   plugins::SystemErrorText(plugins::LastSystemError());
        return false;
    }
    // Shared for deletion alone: a process that ends before its table of
    // transfers holds this handle still removes the file (DownloadFiles.h).
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, access.Attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *problem = plugins::SystemErrorText(plugins::LastSystemError());
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}

bool DownloadFile::Write(const char* data, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const DWORD chunk = static_cast<DWORD>(bytes - done > (1u << 30) ? (1u << 30) : bytes - done);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

bool DownloadFile::Close() {
    if (handle_ == -1) return true;
    const bool closed = CloseHandle(reinterpret_cast<HANDLE>(handle_)) != 0;
    handle_ = -1;
    return closed;
}

}  // namespace quelmar::curl
