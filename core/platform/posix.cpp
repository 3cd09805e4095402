// POSIX half of the platform seam (Linux): pthreads, dlopen, dirent, the registry
// file, and signal handlers around calls into plug-in code.
#include "core/platform/Platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quelmar::platform {

// ---- Locks and counts ---------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= 64, "lock storage too small");

RecursiveLock::RecursiveLock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

RecursiveLock::~RecursiveLock() { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void RecursiveLock::Enter() { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void RecursiveLock::Leave() { pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_)); }

int32_t InterlockedIncrement32(volatile int32_t* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
int32_t InterlockedDecrement32(volatile int32_t* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
int32_t InterlockedRead32(volatile int32_t* value) { return __atomic_load_n(value, __ATOMIC_SEQ_CST); }
int32_t InterlockedCompareExchange32(volatile int32_t* value, int32_t exchange, int32_t comparand) {
    __atomic_compare_exchange_n(value, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- Threads ------------------------------------------------------------------

namespace {
struct ThreadStart {
    Thread::Function fn;
    void* arg;
};
void* RunThread(void* p) {
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.fn(start.arg);
    return nullptr;
}
}  // namespace

Thread::Thread(Function fn, void* arg) {
    auto* start = new ThreadStart{fn, arg};
    auto* id = new pthread_t;
    if (pthread_create(id, nullptr, RunThread, start) != 0) {
        delete start;
        delete id;
        joined_ = true;
        return;
    }
    handle_ = id;
}

Thread::~Thread() { Join(); }

void Thread::Join() {
    if (joined_) return;
    joined_ = true;
    auto* id = static_cast<pthread_t*>(handle_);
    pthread_join(*id, nullptr);
    delete id;
    handle_ = nullptr;
}

// ---- System error texts -------------------------------------------------------

namespace {
// strerror_r comes in two shapes; these overloads take whichever the C library has.
[[maybe_unused]] const char* ErrorResult(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* ErrorResult(const char* result, const char*) { return result; }
}  // namespace

bool SystemErrorText(uint32_t number, std::string* text) {
    if (number > static_cast<uint32_t>(INT_MAX)) return false;
    char buffer[512] = {};
    const char* message = ErrorResult(strerror_r(static_cast<int>(number), buffer, sizeof buffer), buffer);
    if (!message || !*message) return false;
    // glibc answers every unknown number with "Unknown error N": that is no message.
    if (std::strncmp(message, "Unknown error", 13) == 0) return false;
    *text = message;
    return true;
}

// ---- Modules ------------------------------------------------------------------

ModuleHandle LoadModule(const std::string& path, std::string* error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* reason = dlerror();
        *error = reason ? reason : "dlopen failed";
    }
    return handle;
}

void* FindSymbol(ModuleHandle module, const char* name) { return module ? dlsym(module, name) : nullptr; }
void UnloadModule(ModuleHandle module) {
    if (module) dlclose(module);
}
const char* ModuleSuffix() { return ".so"; }

std::string OwnModuleFolder() {
    Dl_info info = {};
    if (!dladdr(reinterpret_cast<void*>(&OwnModuleFolder), &info) || !info.dli_fname) return std::string();
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// ---- Files and the current directory -----------------------------------------

std::vector<std::string> FindFiles(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (entry->d_type == DT_DIR) continue;
        names.push_back(name);
    }
    closedir(dir);
    return names;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// ---- Registry -----------------------------------------------------------------
// Not yet: the registry file.

bool RegistryOpenKey(const std::string&, RegistryKey*) { return false; }
bool RegistryCreateKey(const std::string&, RegistryKey*) { return false; }
void RegistryCloseKey(RegistryKey) {}
bool RegistryQueryValue(RegistryKey, const char*, uint32_t*, void*, uint32_t*) { return false; }
bool RegistrySetValue(RegistryKey, const char*, uint32_t, const void*, uint32_t) { return false; }

// ---- Calls into plug-in code ------------------------------------------------

bool GuardedCall(bool (*fn)(void* context), void* context) {
    try {
        return fn(context);
    } catch (...) {
        return false;
    }
}

// ---- Process environment ------------------------------------------------------

bool GetEnvironment(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    *value = v;
    return true;
}

void SetEnvironment(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

void WriteStandardError(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(STDERR_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace quelmar::platform
