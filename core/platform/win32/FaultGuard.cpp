// Win32 half of the platform seam. This file holds only Win32 code: critical
// sections, Interlocked*, LoadLibraryExA, FindFirstFileA, the registry under
// HKEY_CURRENT_USER, FormatMessageA, and a vectored handler around plug-in calls.
#include "core/platform/Platform.h"

#include <windows.h>

#include <direct.h>
#include <setjmp.h>

#include <cstdlib>
#include <new>

namespace quelmar::platform {

// ---- Locks and counts ---------------------------------------------------------

static_assert(sizeof(CRITICAL_SECTION) <= 64, "lock storage too small");

RecursiveLock::RecursiveLock() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
RecursiveLock::~RecursiveLock() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void RecursiveLock::Enter() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void RecursiveLock::Leave() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }

int32_t InterlockedIncrement32(volatile int32_t* value) {
    return InterlockedIncrement(reinterpret_cast<volatile LONG*>(value));
}
int32_t InterlockedDecrement32(volatile int32_t* value) {
    return InterlockedDecrement(reinterpret_cast<volatile LONG*>(value));
}
int32_t InterlockedRead32(volatile int32_t* value) {
    return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(value), 0, 0);
}
int32_t InterlockedCompareExchange32(volatile int32_t* value, int32_t exchange, int32_t comparand) {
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
    delete static_cast<ThreadStart*>(p);
    start.fn(start.arg);
    return 0;
}
}  // namespace

Thread::Thread(Function fn, void* arg) {
    auto* start = new ThreadStart{fn, arg};
    handle_ = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
    if (!handle_) {
        delete start;
        joined_ = true;
    }
}

Thread::~Thread() { Join(); }

void Thread::Join() {
    if (joined_) return;
    joined_ = true;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
}

// ---- System error texts -------------------------------------------------------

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

// ---- Modules ------------------------------------------------------------------

namespace {
std::string LastErrorText(const char* what) {
    DWORD code = GetLastError();
    std::string text;
    if (!SystemErrorText(code, &text)) text = "error " + std::to_string(code);
    return std::string(what) + ": " + text;
}
}  // namespace

ModuleHandle LoadModule(const std::string& path, std::string* error) {
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module && error) *error = LastErrorText("LoadLibraryExA");
    return module;
}

void* FindSymbol(ModuleHandle module, const char* name) {
    return module ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}
void UnloadModule(ModuleHandle module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}
const char* ModuleSuffix() { return ".dll"; }

std::string OwnModuleFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnModuleFolder), &self))
        return std::string();
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    std::string folder(path, length);
    const size_t separator = folder.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : folder.substr(0, separator);
}

// ---- Files and the current directory -----------------------------------------

std::vector<std::string> FindFiles(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(JoinPath(folder.empty() ? "." : folder, "*" + suffix).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
    return (n > 0 && n < MAX_PATH) ? std::string(buffer, n) : std::string();
}

bool ChangeDirectory(const std::string& path) { return _chdir(path.c_str()) == 0; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    char last = folder.back();
    return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

// ---- Registry -----------------------------------------------------------------

bool RegistryOpenKey(const std::string& path, RegistryKey* key) {
    HKEY k = nullptr;
    LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &k);
    // A key that may be read but not written still serves reads.
    if (status == ERROR_ACCESS_DENIED) status = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &k);
    if (status != ERROR_SUCCESS) return false;
    *key = k;
    return true;
}

bool RegistryCreateKey(const std::string& path, RegistryKey* key) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    *key = k;
    return true;
}

void RegistryCloseKey(RegistryKey key) {
    if (key) RegCloseKey(static_cast<HKEY>(key));
}

bool RegistryQueryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
    if (!key || !name || !type || !size) return false;
    DWORD valueType = 0;
    DWORD bytes = *size;
    if (RegQueryValueExA(static_cast<HKEY>(key), name, nullptr, &valueType, static_cast<BYTE*>(data), &bytes) !=
        ERROR_SUCCESS)
        return false;
    *type = valueType;
    *size = bytes;
    return true;
}

bool RegistrySetValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
    if (!key || !name) return false;
    return RegSetValueExA(static_cast<HKEY>(key), name, 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

// ---- Calls into plug-in code ------------------------------------------------
// This gcc has no __try/__except, so the guard builds what one would: on 32-bit
// x86 it links a frame handler of its own into the calling thread's chain of
// exception frames (fs:[0]) for the length of the call. Handlers inside the
// plug-in's code, and those of the system functions it calls, come first, as
// they would with __try; a processor fault that none of them handles reaches
// the guard's handler, which lets the thread resume in ResumeAfterFault, outside
// the exception dispatch; that jumps back to the point saved before the call.
// Faults of other threads never see the frame. C++ exceptions (DWARF unwinding,
// no structured exception) end in the catch.

namespace {

#if defined(__i386__)
struct FrameRecord {
    FrameRecord* next;
    void* handler;
};
#endif

struct GuardFrame {
#if defined(__i386__)
    FrameRecord record;  // first: the handler finds the frame from its record
#endif
    jmp_buf jump;
    volatile LONG resuming;
};

#if defined(__i386__)
bool IsProcessorFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_PRIV_INSTRUCTION:
            return true;
        default:
            return false;
    }
}

// Entered with the guard's frame in ECX (fastcall) by the redirected thread.
[[noreturn]] __attribute__((fastcall)) void ResumeAfterFault(GuardFrame* frame) { longjmp(frame->jump, 1); }

constexpr DWORD kUnwindFlags = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND

EXCEPTION_DISPOSITION __cdecl OnGuardedException(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context,
                                                 void*) {
    if ((record->ExceptionFlags & kUnwindFlags) || !IsProcessorFault(record->ExceptionCode))
        return ExceptionContinueSearch;
    auto* frame = reinterpret_cast<GuardFrame*>(establisher);
    // A fault while resuming would repeat for ever: leave it to the host.
    if (InterlockedExchange(&frame->resuming, 1) != 0) return ExceptionContinueSearch;
    // Resume on the faulting thread's stack, aligned as after a call.
    context->Esp = (context->Esp & ~static_cast<DWORD>(15)) - 4;
    context->Ecx = reinterpret_cast<DWORD>(frame);
    context->Eip = reinterpret_cast<DWORD>(&ResumeAfterFault);
    return ExceptionContinueExecution;
}

FrameRecord* FrameChain() {
    FrameRecord* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetFrameChain(FrameRecord* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }
#endif

}  // namespace

bool GuardedCall(bool (*fn)(void* context), void* context) {
    GuardFrame frame;
    frame.resuming = 0;
#if defined(__i386__)
    frame.record.next = FrameChain();
    frame.record.handler = reinterpret_cast<void*>(&OnGuardedException);
    SetFrameChain(&frame.record);
#endif
    volatile bool result = false;
    // The jump back unwinds the frames that the plug-in linked in after ours
    // and leaves ours at the head of the chain.
    if (setjmp(frame.jump) == 0) {
        try {
            result = fn(context);
        } catch (...) {
            result = false;
        }
    }
#if defined(__i386__)
    SetFrameChain(frame.record.next);
#endif
    // Other processors: only C++ exceptions are caught (x64 keeps its frame
    // handlers in unwind tables, which this code does not build).
    return result;
}

// ---- Paths of local files ----------------------------------------------------

bool IsLocalFilePath(const char* path) {
    if (!path) return false;
    if (path[0] == '\\' && path[1] == '\\' && path[2] != '\0') return true;  // UNC
    // Drive letters are ASCII only, whatever the locale.
    const char c = path[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return letter && path[1] == ':' && path[2] == '\\' && path[3] != '\0';
}

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) name = p + 1;
    return name;
}

// ---- Process environment ------------------------------------------------------

bool GetEnvironment(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    if (value) *value = v;
    return true;
}

void SetEnvironment(const char* name, const char* value) {
    // The C runtime's copy is what getenv reads; the process block is what
    // child processes and other runtimes see.
    _putenv_s(name, value ? value : "");
    SetEnvironmentVariableA(name, value);
}

void WriteStandardError(const char* data, size_t size) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(err, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

}  // namespace quelmar::platform
