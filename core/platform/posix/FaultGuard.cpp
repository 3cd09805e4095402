// POSIX half of the platform seam (Linux): pthreads, dlopen, dirent, the registry
// file, and signal handlers around calls into plug-in code.
#include "core/platform/Platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/platform/RegistryFile.h"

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
// The registry file stands for HKEY_CURRENT_USER. Reads parse the file as it is
// (writes replace it by a rename, so a reader sees the old or the new text) and
// never create anything. Writes hold an advisory lock on "<file>.lock", parse the
// file afresh, change the lines concerned and replace the file atomically; a file
// that does not parse is left as it is and the write fails.

namespace {

struct PosixRegistryKey {
    std::string path;
};

std::string RegistryFilePath() {
    std::string value;
    if (GetEnvironment("QUELMAR_REGISTRY", &value) && !value.empty()) return value;
    if (GetEnvironment("XDG_CONFIG_HOME", &value) && !value.empty() && value[0] == '/')
        return value + "/quelmar/registry.reg";
    if (GetEnvironment("HOME", &value) && !value.empty()) return value + "/.config/quelmar/registry.reg";
    return std::string();
}

// The file's text; a missing file is an empty text. False on a read error.
bool ReadWholeFile(const std::string& file, std::string* text) {
    text->clear();
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool LoadRegistry(regfile::Document* document) {
    const std::string file = RegistryFilePath();
    std::string text;
    if (file.empty() || !ReadWholeFile(file, &text)) return false;
    return document->Parse(text);
}

std::string FolderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// mkdir -p
bool MakeFolders(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Runs change on the file's document under the lock and, when it reports a
// change, replaces the file with the new text.
template <class Change>
bool UpdateRegistry(Change change) {
    std::string file = RegistryFilePath();
    if (file.empty()) return false;
    // A symbolic link stays in place; the file it names is replaced.
    char resolved[PATH_MAX];
    if (realpath(file.c_str(), resolved)) file = resolved;
    const std::string folder = FolderOf(file);
    if (!MakeFolders(folder)) return false;

    const std::string lockPath = file + ".lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return false;
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lockFd);
            return false;
        }
    }
    bool ok = false;
    regfile::Document document;
    bool changed = false;
    if (LoadRegistry(&document) && change(document, &changed)) {
        if (!changed) {
            ok = true;
        } else {
            std::string temp = folder + "/.registry.XXXXXX";
            int fd = mkstemp(temp.data());
            if (fd >= 0) {
                struct stat st;
                if (stat(file.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
                bool written = WriteAll(fd, document.Text()) && fsync(fd) == 0;
                written = close(fd) == 0 && written;
                if (written && rename(temp.c_str(), file.c_str()) == 0)
                    ok = true;
                else
                    unlink(temp.c_str());
            }
        }
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return ok;
}

PosixRegistryKey* NewKey(const std::string& path) {
    std::string normalized;
    if (!regfile::NormalizeKeyPath(path, &normalized)) return nullptr;
    return new (std::nothrow) PosixRegistryKey{normalized};
}

}  // namespace

bool RegistryOpenKey(const std::string& path, RegistryKey* key) {
    regfile::Document document;
    if (!LoadRegistry(&document) || !document.HasKey(path)) return false;
    PosixRegistryKey* k = NewKey(path);
    if (!k) return false;
    *key = k;
    return true;
}

bool RegistryCreateKey(const std::string& path, RegistryKey* key) {
    PosixRegistryKey* k = NewKey(path);
    if (!k) return false;
    if (!UpdateRegistry([&](regfile::Document& d, bool* changed) { return d.CreateKey(k->path, changed); })) {
        delete k;
        return false;
    }
    *key = k;
    return true;
}

void RegistryCloseKey(RegistryKey key) { delete static_cast<PosixRegistryKey*>(key); }

bool RegistryQueryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
    if (!key || !name || !type || !size) return false;
    regfile::Document document;
    if (!LoadRegistry(&document)) return false;
    uint32_t valueType = 0;
    std::string bytes;
    if (!document.FindValue(static_cast<PosixRegistryKey*>(key)->path, name, &valueType, &bytes)) return false;
    if (bytes.size() > *size || (!data && !bytes.empty())) return false;
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    *type = valueType;
    *size = static_cast<uint32_t>(bytes.size());
    return true;
}

bool RegistrySetValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
    if (!key || !name || (!data && size)) return false;
    const std::string& path = static_cast<PosixRegistryKey*>(key)->path;
    const std::string bytes(static_cast<const char*>(data), size);
    return UpdateRegistry([&](regfile::Document& d, bool* changed) {
        *changed = true;
        return d.SetValue(path, name, type, bytes);
    });
}

// ---- Calls into plug-in code ------------------------------------------------
// While at least one guarded call runs, the process's handlers for the four
// fault signals are this file's; the first call in saves the host's handlers and
// the last call out puts them back. A fault on a thread inside a guarded call
// jumps back to that call, which then returns false; a fault anywhere else goes
// to the host's handler, or takes its default action. Each call runs its handler
// on an alternate signal stack of its own, so that a fault caused by an
// exhausted stack is caught too, and puts the thread's previous one back.

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

struct GuardFrame {
    sigjmp_buf jump;
};

thread_local GuardFrame* t_guard = nullptr;

pthread_mutex_t g_guardMutex = PTHREAD_MUTEX_INITIALIZER;
int g_guardUsers = 0;
struct sigaction g_hostActions[kSignalCount];

// The alternate stack for the calling thread, kept for its next guarded call.
struct SignalStack {
    void* memory = nullptr;
    size_t size = 0;
    ~SignalStack() { std::free(memory); }
};
thread_local SignalStack t_signalStack;

void PassToHost(int sig, siginfo_t* info, void* context) {
    size_t i = 0;
    while (i < kSignalCount && kFaultSignals[i] != sig) ++i;
    if (i == kSignalCount) return;
    const struct sigaction& host = g_hostActions[i];
    // si_code <= 0: sent by kill, raise or sigqueue, not raised by an instruction.
    const bool sent = info && info->si_code <= 0;
    if (host.sa_flags & SA_SIGINFO) {
        if (host.sa_sigaction) {
            host.sa_sigaction(sig, info, context);
            return;
        }
    } else if (host.sa_handler == SIG_IGN) {
        if (sent) return;  // an instruction that faults again cannot be ignored
    } else if (host.sa_handler != SIG_DFL) {
        host.sa_handler(sig);
        return;
    }
    // The default action: a fault recurs when its instruction runs again; a sent
    // signal is sent again.
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    if (sent) raise(sig);
}

void OnFaultSignal(int sig, siginfo_t* info, void* context) {
    if (GuardFrame* frame = t_guard) siglongjmp(frame->jump, 1);
    PassToHost(sig, info, context);
}

void InstallFaultHandlers() {
    pthread_mutex_lock(&g_guardMutex);
    if (g_guardUsers++ == 0) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = OnFaultSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // The host's actions are noted before ours go in: a signal on another
        // thread may arrive as soon as the first one is installed.
        for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], nullptr, &g_hostActions[i]);
        for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &action, nullptr);
    }
    pthread_mutex_unlock(&g_guardMutex);
}

void RemoveFaultHandlers() {
    pthread_mutex_lock(&g_guardMutex);
    if (--g_guardUsers == 0) {
        for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &g_hostActions[i], nullptr);
    }
    pthread_mutex_unlock(&g_guardMutex);
}

// Puts this call's alternate stack in place for the calling thread and the
// previous one back when it goes.
class AlternateStack {
public:
    AlternateStack() {
        if (sigaltstack(nullptr, &previous_) != 0 || (previous_.ss_flags & SS_ONSTACK)) return;
        SignalStack& stack = t_signalStack;
        if (!stack.memory) {
            long minimum = sysconf(_SC_MINSIGSTKSZ);
            size_t size = 128 * 1024;
            if (minimum > 0 && static_cast<size_t>(minimum) * 4 > size) size = static_cast<size_t>(minimum) * 4;
            stack.memory = std::malloc(size);
            if (!stack.memory) return;
            stack.size = size;
        }
        stack_t ours;
        std::memset(&ours, 0, sizeof ours);
        ours.ss_sp = stack.memory;
        ours.ss_size = stack.size;
        installed_ = sigaltstack(&ours, nullptr) == 0;
    }
    ~AlternateStack() {
        if (!installed_) return;
        if (previous_.ss_flags & SS_DISABLE) {
            stack_t off;
            std::memset(&off, 0, sizeof off);
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        } else {
            sigaltstack(&previous_, nullptr);
        }
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    stack_t previous_ = {};
    bool installed_ = false;
};

}  // namespace

bool GuardedCall(bool (*fn)(void* context), void* context) {
    AlternateStack stack;
    InstallFaultHandlers();
    GuardFrame frame;
    GuardFrame* const outer = t_guard;
    volatile bool result = false;
    if (sigsetjmp(frame.jump, 1) == 0) {
        t_guard = &frame;
        try {
            result = fn(context);
        } catch (...) {
            result = false;
        }
    }
    t_guard = outer;
    RemoveFaultHandlers();
    return result;
}

// ---- Paths of local files ----------------------------------------------------

bool IsLocalFilePath(const char* path) { return path && path[0] == '/' && path[1] != '\0'; }

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/') name = p + 1;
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
