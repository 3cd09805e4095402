// The seam between the library and the operating system. Everything that differs
// between POSIX and Win32 sits behind these declarations; posix.cpp and win32.cpp
// implement them, and the build compiles exactly one of the two.
#ifndef QUELMAR_CORE_PLATFORM_PLATFORM_H
#define QUELMAR_CORE_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace quelmar::platform {

// ---- Locks and counts ---------------------------------------------------------

// A re-entrant lock: the thread that holds it may enter again, and must leave as
// often as it entered. A critical section on Win32, a recursive mutex on POSIX.
class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Enter();
    void Leave();

private:
    alignas(16) unsigned char storage_[64];
};

class LockGuard {
public:
    explicit LockGuard(RecursiveLock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockGuard() { lock_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    RecursiveLock& lock_;
};

// Interlocked increment and decrement; both return the resulting value.
int32_t InterlockedIncrement32(volatile int32_t* value);
int32_t InterlockedDecrement32(volatile int32_t* value);
int32_t InterlockedRead32(volatile int32_t* value);
// Stores exchange when *value equals comparand; returns the value seen before.
int32_t InterlockedCompareExchange32(volatile int32_t* value, int32_t exchange, int32_t comparand);

// ---- Threads ------------------------------------------------------------------

// A thread running fn(arg); Join waits for it. Used where the host's threads are
// simulated (tests) and nowhere in the library's own logic.
class Thread {
public:
    using Function = void (*)(void* arg);
    Thread(Function fn, void* arg);
    ~Thread();  // joins when not yet joined
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    void Join();

private:
    void* handle_ = nullptr;
    bool joined_ = false;
};

// ---- System error texts -------------------------------------------------------

// The system's message for an error number, as the system gives it (Win32:
// FormatMessageA with FROM_SYSTEM | IGNORE_INSERTS | ALLOCATE_BUFFER, language
// 0x400; POSIX: strerror_r). False when the system has no message for it.
bool SystemErrorText(uint32_t number, std::string* text);

// ---- Modules ------------------------------------------------------------------

using ModuleHandle = void*;

// Loads the module at a full path (Win32: LoadLibraryExA with
// LOAD_WITH_ALTERED_SEARCH_PATH, so its own dependencies are found beside it).
// Null on failure, with the system's reason in *error when error is not null.
ModuleHandle LoadModule(const std::string& path, std::string* error);
void* FindSymbol(ModuleHandle module, const char* name);
void UnloadModule(ModuleHandle module);

// The suffix of plug-in module files: ".dll" or ".so".
const char* ModuleSuffix();

// The folder of the module (shared library, or the program it is linked into)
// that holds the library's own code, without a trailing separator; empty when
// the system cannot tell. Modules that ship with the library are found there.
std::string OwnModuleFolder();

// ---- Files and the current directory -----------------------------------------

// File names (without folder) in `folder` whose names end in `suffix`, in the
// order in which the system returns them; subfolders are not listed.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& suffix);

std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);
// `folder` joined with `name` by the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// ---- Registry -----------------------------------------------------------------
// Keys below the current user's root (HKEY_CURRENT_USER on Win32; the registry
// file on POSIX). Paths use backslashes as separators.

enum RegistryType : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

using RegistryKey = void*;

// Opens an existing key; never creates anything.
bool RegistryOpenKey(const std::string& path, RegistryKey* key);
// Opens the key, creating it and every missing key on its path.
bool RegistryCreateKey(const std::string& path, RegistryKey* key);
void RegistryCloseKey(RegistryKey key);
// Reads a value into data, which has room for *size bytes. On success stores the
// value's type and byte count. Fails, copying nothing, when the value is missing
// or needs more than *size bytes.
bool RegistryQueryValue(RegistryKey key, const char* name, uint32_t* type, void* data,
                        uint32_t* size);
bool RegistrySetValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                      uint32_t size);
// Where the keys live, as text for people: "HKEY_CURRENT_USER" on Win32, the
// registry file's path on POSIX (empty when no location can be found).
std::string RegistryStoreLocation();

// ---- Calls into plug-in code ------------------------------------------------

// Runs fn(context) so that a C++ exception or a processor fault raised inside it
// (POSIX: SIGSEGV, SIGBUS, SIGILL, SIGFPE on the calling thread; Win32: structured
// exceptions) makes the call count as false. The host's own handlers are restored
// afterwards.
bool GuardedCall(bool (*fn)(void* context), void* context);

template <class F>
bool Guarded(F&& f) {
    using Fn = std::remove_reference_t<F>;
    return GuardedCall([](void* c) -> bool { return (*static_cast<Fn*>(c))(); },
                       const_cast<void*>(static_cast<const void*>(&f)));
}

// ---- Paths of local files ----------------------------------------------------

// Whether path has the form of a local file that source resolution accepts
// (Win32: two backslashes and one more character, or a letter, a colon, a
// backslash and one more character; POSIX: '/' and at least one more character).
bool IsLocalFilePath(const char* path);
// Where the file-name part of path begins, as _splitpath splits it: after the
// last folder separator (and on Win32 after a drive's colon).
const char* FileNamePart(const char* path);

// ---- Process environment ------------------------------------------------------

// The value of an environment variable; false when it is not set. A null value
// pointer makes the call a presence test.
bool GetEnvironment(const char* name, std::string* value);
// Sets an environment variable of this process; a null value removes it.
void SetEnvironment(const char* name, const char* value);
// Writes bytes to standard error as they are, without line-end translation.
void WriteStandardError(const char* data, size_t size);

}  // namespace quelmar::platform

#endif
