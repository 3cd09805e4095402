// Download files on Windows: folders and files whose access list grants the
// current user alone (protected from the parent's entries, inherited by what is
// created inside), files created new, paths with backslashes only.
#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "DownloadFiles.h"
#include "SystemError.h"

namespace quelmar::curl {

namespace {

std::string LastErrorText() { return plugins::SystemErrorText(plugins::LastSystemError()); }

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

bool IsReservedName(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string TemporaryFolder() {
    char buffer[MAX_PATH + 1] = {0};
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    std::string folder = length && length < sizeof buffer ? std::string(buffer, length) : std::string("C:\\Windows\\Temp");
    for (char& c : folder)
        if (c == '/') c = '\\';
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    if (folder.size() == 3 && folder.back() == '\\') folder.pop_back();  // "C:\" joins as "C:" + "\"
    return folder;
}

bool CreatePrivateFolder(const std::string& parent, const std::string& prefix, std::string* folder,
                         std::string* problem) {
    PrivateAccess access;
    if (!access.Attributes()) {
        *problem = "cannot make an access list for the current user: " + LastErrorText();
        return false;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            *problem = "no random numbers from the system";
            return false;
        }
        std::string path = JoinPath(parent, prefix);
        for (unsigned char r : random) path += kLetters[r % (sizeof kLetters - 1)];
        if (CreateDirectoryA(path.c_str(), access.Attributes())) {
            *folder = path;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            *problem = LastErrorText();
            return false;
        }
    }
    *problem = "no unused folder name";
    return false;
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

std::string LocalFileName(const std::string& name) {
    std::string result = name;
    for (char& c : result)
        if (std::strchr("<>:\"|?*", c) && c != '\0') c = '_';
    // Windows drops trailing dots and spaces, and keeps device names for devices.
    while (!result.empty() && (result.back() == '.' || result.back() == ' ')) result.pop_back();
    if (result.empty()) return "download";
    if (IsReservedName(result)) result = "_" + result;
    return result;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

void RemoveFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }

DownloadFile::~DownloadFile() { Close(); }

bool DownloadFile::Create(const std::string& path, std::string* problem) {
    PrivateAccess access;
    if (!access.Attributes()) {
        *problem = "cannot make an access list for the current user: " + LastErrorText();
        return false;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, access.Attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *problem = LastErrorText();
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
