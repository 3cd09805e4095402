// SPDX-License-Identifier: MIT
// The access list of the downloader's folders and files on Windows: the current
// user alone, protected from the parent's entries, inherited by what is created
// inside.
#ifndef QUELMAR_PLUGINS_CURL_PRIVATEACCESS_WIN32_H
#define QUELMAR_PLUGINS_CURL_PRIVATEACCESS_WIN32_H

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace quelmar::curl {

// A security descriptor that grants the current user full access and nobody
// else anything; freed with the object.
class PrivateAccess {
public:
    PrivateAccess() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size ? size : 1);
        char* sid = nullptr;
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            // Protected DACL: one entry, inherited by files and folders inside.
            const std::string sddl = std::string("D:P(A;OICI;FA;;;") + sid + ")";
            ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~PrivateAccess() {
        if (descriptor_) LocalFree(descriptor_);
    }
    PrivateAccess(const PrivateAccess&) = delete;
    PrivateAccess& operator=(const PrivateAccess&) = delete;

    // Null when the descriptor could not be made (then nothing is created).
    SECURITY_ATTRIBUTES* Attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace quelmar::curl

#endif
