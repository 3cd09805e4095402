// Win32 half of the platform seam. This file holds only Win32 code: critical
// sections, Interlocked*, LoadLibraryExA, FindFirstFileA, the registry under
// HKEY_CURRENT_USER, FormatMessageA, and a vectored handler around plug-in calls.
#include "core/platform/Platform.h"

#include <windows.h>

#include <direct.h>

#include <cstdlib>
#include <new>

namespace quelmar::platform {

// ---- Locks and counts ---------------------------------------------------------

static_assert(sizeof(CRITICAL_SECTION) <= 64, "lock storage too small");

// A critical section lets its owning thread enter again, so this needs no attribute to be
// recursive; each Enter still needs its own Leave.
RecursiveLock::RecursiveLock() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
RecursiveLock::~RecursiveLock() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void RecursiveLock::Enter() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void RecursiveLock::Leave() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }

// The result is the value after the addition: a count of 4 returns 5.
int32_t InterlockedIncrement32(volatile int32_t* value) {
    return InterlockedIncrement(reinterpret_cast<volatile LONG*>(value));
}
// The result is the value after the subtraction, so exactly one of several threads counting down
// to zero gets 0.
int32_t InterlockedDecrement32(volatile int32_t* value) {
    return InterlockedDecrement(reinterpret_cast<volatile LONG*>(value));
}
int32_t InterlockedRead32(volatile int32_t* value) {
    // Compares with 0 and would store 0, so the value stays as it is whatever it holds; the
    // exchange serves as an atomic read with a full barrier.
    return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(value), 0, 0);
}
int32_t InterlockedCompareExchange32(volatile int32_t* value, int32_t exchange, int32_t comparand) {
    // Returns the value from before the call, so the swap took place exactly when the result
    // equals comparand. With value 3, exchange 5 and comparand 3 it returns 3 and leaves 5; with
    // value 4 it returns 4 and leaves 4.
    return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(value), exchange, comparand);
}

// ---- Threads ------------------------------------------------------------------

namespace {
struct ThreadStart {
    Thread::Function fn;
    void* arg;
};
DWORD WINAPI RunThread(LPVOID p) {
    ThreadStart start = *static_cast<ThreadStart*>(p);
    // Ownership of the block came with the thread: once CreateThread succeeds, the constructor
    // must not touch it again.
    delete static_cast<ThreadStart*>(p);
    start.fn(start.arg);
    return 0;
}
}  // namespace

Thread::Thread(Function fn, void* arg) {
    auto* start = new ThreadStart{fn, arg};
    handle_ = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
    if (!handle_) {
        // RunThread will not run, so the block is released here; joined_ then keeps Join from
        // waiting on a null handle.
        delete start;
        joined_ = true;
    }
}

Thread::~Thread() { Join(); }

void Thread::Join() {
    if (joined_) return;
    // Makes a second Join, such as the destructor's after an explicit one, return before it
    // reaches the closed handle.
    joined_ = true;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
}

// ---- System error texts -------------------------------------------------------

bool SystemErrorText(uint32_t number, std::string* text) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast of a pointer to a pointer; 0x400 is then the least size to allocate. IGNORE_INSERTS
    // leaves sequences such as %1 in place, since no arguments are passed for them.
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, number, 0x400, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    if (length == 0 || !buffer) return false;
    text->assign(buffer, length);
    // The allocated buffer belongs to the caller and comes from LocalAlloc, so delete or free
    // would not fit.
    LocalFree(buffer);
    return true;
}

// ---- Modules ------------------------------------------------------------------

namespace {
std::string LastErrorText(const char* what) {
    // Read before anything else, because later calls, FormatMessageA among them, may overwrite the
    // thread's last error.
    DWORD code = GetLastError();
    std::string text;
    if (!SystemErrorText(code, &text)) text = "error " + std::to_string(code);
    return std::string(what) + ": " + text;
}
}  // namespace

ModuleHandle LoadModule(const std::string& path, std::string* error) {
    // The altered search path looks for the module's own dependencies in the folder of the module
    // instead of that of the executable.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module && error) *error = LastErrorText("LoadLibraryExA");
    return module;
}

void* FindSymbol(ModuleHandle module, const char* name) {
    return module ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}
void UnloadModule(ModuleHandle module) {
    // A null handle is skipped, so the result of a failed LoadModule can be passed here.
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}
const char* ModuleSuffix() { return ".dll"; }

std::string OwnModuleFolder() {
    HMODULE self = nullptr;
    // The address of this very function picks the module that contains this code, which in a DLL
    // is the DLL and not the host executable. The reference count is left alone, so no FreeLibrary
    // is owed.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnModuleFolder), &self))
        return std::string();
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    // A path that does not fit is cut and reported as length MAX_PATH, so that case gives an empty
    // result and not a wrong folder.
    if (length == 0 || length >= MAX_PATH) return std::string();
    std::string folder(path, length);
    const size_t separator = folder.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : folder.substr(0, separator);
}

// ---- Files and the current directory -----------------------------------------

std::vector<std::string> FindFiles(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    // Folder "plug" with suffix ".dll" searches for "plug\*.dll"; an empty folder searches the
    // current directory.
    HANDLE find = FindFirstFileA(JoinPath(folder.empty() ? "." : folder, "*" + suffix).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // In a do-while loop, continue goes to the condition, so the search still moves on to the
        // next entry.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
    // When the buffer is too small, n is the size needed and the buffer holds no usable path; the
    // upper bound catches this.
    return (n > 0 && n < MAX_PATH) ? std::string(buffer, n) : std::string();
}

bool ChangeDirectory(const std::string& path) { return _chdir(path.c_str()) == 0; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    char last = folder.back();
    // Both separators count as an ending, so "C:\" and "a.dll" give "C:\a.dll" without a doubled
    // backslash.
    return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

// ---- Registry -----------------------------------------------------------------
// Not yet.

bool RegistryOpenKey(const std::string&, RegistryKey*) { return false; }
bool RegistryCreateKey(const std::string&, RegistryKey*) { return false; }
void RegistryCloseKey(RegistryKey) {}
bool RegistryQueryValue(RegistryKey, const char*, uint32_t*, void*, uint32_t*) { return false; }
bool RegistrySetValue(RegistryKey, const char*, uint32_t, const void*, uint32_t) { return false; }

// ---- Calls into plug-in code ------------------------------------------------

bool GuardedCall(bool (*fn)(void* context), void* context) {
    // A C++ exception must not leave through the caller; it yields false, the same result as when
    // fn itself returns false.
    try {
        return fn(context);
    } catch (...) {
        return false;
    }
}

// ---- Process environment ------------------------------------------------------

bool GetEnvironment(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    // An unset variable leaves *value untouched, which tells it apart from a successful read.
    if (!v) return false;
    *value = v;
    return true;
}

void SetEnvironment(const char* name, const char* value) {
    // The C runtime's copy is what getenv reads; the process block is what
    // child processes and other runtimes see.
    _putenv_s(name, value ? value : "");
    // A null value deletes the variable here, while the C runtime's copy is deleted by the empty
    // string passed above.
    SetEnvironmentVariableA(name, value);
}

void WriteStandardError(const char* data, size_t size) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    // The handle is null when the process has no standard error, as windowed programs often have
    // none; the text is then dropped.
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    while (size > 0) {
        DWORD written = 0;
        // One call may take only part of the data, so the loop goes on with the rest; stopping at
        // zero bytes written keeps it from spinning for ever.
        if (!WriteFile(err, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

}  // namespace quelmar::platform
