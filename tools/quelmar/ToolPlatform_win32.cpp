// SPDX-License-Identifier: MIT
// The command-line host on Windows.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "ToolPlatform.h"

namespace quelmar::tool {

namespace {

std::atomic<int> interrupted{0};

int InterruptStatus(DWORD event) { return event == CTRL_C_EVENT ? 130 : 143; }

BOOL WINAPI OnConsoleEvent(DWORD event) {
    interrupted.store(InterruptStatus(event));
    return TRUE;
}

// Called on a thread of the console's own, like the system's default handler,
// which this one replaces only in the exit status (the default's is 0 under Wine
// and STATUS_CONTROL_C_EXIT on Windows).
BOOL WINAPI EndOnConsoleEvent(DWORD event) {
    ExitProcess(static_cast<UINT>(InterruptStatus(event)));
}

// The system's text for the last error, without its line break.
std::string LastErrorText() {
    const uint32_t code = platform::LastSystemError();
    std::string result;
    if (!platform::SystemErrorText(code, &result)) result = "error " + std::to_string(code);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result;
}

struct Job {
    const std::function<void(int)>* work;
    std::atomic<int>* next;
    int count;
};

DWORD WINAPI Worker(void* context) {
    auto* job = static_cast<Job*>(context);
    for (int i = (*job->next)++; i < job->count; i = (*job->next)++) (*job->work)(i);
    return 0;
}

}  // namespace

bool ArgumentsIntact(int argc, char** argv, std::string* problem) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return true;
    bool intact = true;
    for (int i = 1; intact && i < count && i < argc; ++i) {
        BOOL lossy = FALSE;
        // No best-fit mapping: "\u0141" must not quietly become "L".
        if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide[i], -1, nullptr, 0, nullptr, &lossy) == 0 ||
            lossy) {
            *problem = "\"" + std::string(argv[i]) + "\" has characters outside the system's ANSI code page (" +
                       std::to_string(GetACP()) + "), which the library's paths cannot hold; rename it";
            intact = false;
        }
    }
    LocalFree(wide);
    return intact;
}

std::string ExecutableFolder() {
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return ".";
    return FolderOf(buffer);
}

// A path of MAX_PATH characters or more goes in the "\\?\" form, which the
// file functions take at any length; shorter ones stay as they are. The wide
// function does the work: the ANSI one takes no longer paths.
std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return std::string();
    const int count = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (count <= 0) return std::string();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), count);
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.assign(n + 1, L'\0');
        n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size()) return std::string();
    full.resize(n);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, full.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string buffer(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, full.c_str(), -1, buffer.data(), bytes, nullptr, nullptr);
    buffer.resize(static_cast<size_t>(bytes) - 1);
    if (buffer.size() < MAX_PATH || buffer.rfind("\\\\?\\", 0) == 0) return buffer;
    if (buffer.rfind("\\\\", 0) == 0) return "\\\\?\\UNC\\" + buffer.substr(2);  // \\server\share
    return "\\\\?\\" + buffer;
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Through the absolute form, which a long path needs.
bool FileExists(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    return platform::KindOfFile(absolute.empty() ? path : absolute) != platform::FileKind::kMissing;
}

bool IsFolder(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    return platform::KindOfFile(absolute.empty() ? path : absolute) == platform::FileKind::kFolder;
}

// Devices (NUL, CON, COM1) and named pipes.
bool IsDeviceOrPipe(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    return platform::KindOfFile(absolute.empty() ? path : absolute) == platform::FileKind::kOther;
}

FILE* OpenDeviceOrPipe(const std::string& path, std::string* error) {
    FILE* out = _wfopen(platform::NativePath(path).c_str(), L"wb");
    if (!out) *error = platform::RuntimeErrorMessage(errno);
    return out;
}

// The wide functions, on the paths as NativePath gives them: the ANSI ones stop
// at MAX_PATH characters.
bool MakeFolder(const std::string& path, std::string* error) {
    if (CreateDirectoryW(platform::NativePath(path).c_str(), nullptr)) return true;
    *error = LastErrorText();
    return false;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(platform::NativePath(path).c_str()) != 0; }

bool PlaceFile(const std::string& from, const std::string& to, bool replace, std::string* error) {
    if (MoveFileExW(platform::NativePath(from).c_str(), platform::NativePath(to).c_str(),
                    replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return true;
    const DWORD code = GetLastError();
    *error = (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
                 ? std::string("the file exists (use --force to replace it)")
                 : LastErrorText();
    return false;
}

bool ErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

FILE* OwnStandardOutput() {
    const int own = _dup(_fileno(stdout));
    if (own < 0) return nullptr;
    FILE* out = _fdopen(own, "w");
    if (!out) {
        _close(own);
        return nullptr;
    }
    // The C runtime's descriptor 1 and the process's standard output handle both
    // go to standard error: plug-ins write through either.
    if (_dup2(_fileno(stderr), _fileno(stdout)) != 0) {
        fclose(out);
        return nullptr;
    }
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    // A console shows each line as it comes, as it did through stdout.
    if (_isatty(own)) setvbuf(out, nullptr, _IONBF, 0);
    return out;
}

void EndOnInterrupts() { SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE); }

// Added later, so asked first: the flag takes the event, the exit is not reached.
void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

int Interrupted() { return interrupted.load(); }

void SetBinaryStandardOutput() { _setmode(_fileno(Out()), _O_BINARY); }
void SetBinaryStandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

void WithOutputLock(const std::function<void()>& f) {
    static CRITICAL_SECTION lock;
    static LONG state = 0;  // 0 new, 1 initializing, 2 ready
    if (InterlockedCompareExchange(&state, 1, 0) == 0) {
        InitializeCriticalSection(&lock);
        InterlockedExchange(&state, 2);
    }
    while (InterlockedCompareExchange(&state, 2, 2) != 2) Sleep(0);
    EnterCriticalSection(&lock);
    f();
    LeaveCriticalSection(&lock);
}

void RunParallel(int jobs, int count, const std::function<void(int)>& work) {
    if (jobs < 1) jobs = 1;
    if (jobs > count) jobs = count;
    std::atomic<int> next{0};
    Job job{&work, &next, count};
    std::vector<HANDLE> threads;
    for (int t = 1; t < jobs; ++t) {
        HANDLE thread = CreateThread(nullptr, 0, Worker, &job, 0, nullptr);
        if (thread) threads.push_back(thread);
    }
    Worker(&job);
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

}  // namespace quelmar::tool
