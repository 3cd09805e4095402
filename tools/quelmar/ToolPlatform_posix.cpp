// SPDX-License-Identifier: MIT
// The command-line host on POSIX systems.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ToolPlatform.h"

namespace quelmar::tool {

namespace {
// Set from the signal handler and polled through Interrupted(); a later signal overwrites the
// status an earlier one left.
std::atomic<int> interrupted{0};
// Only an atomic store, since little else may be done inside a signal handler. SIGINT is 2, so
// Ctrl-C stores 128 + 2 = 130.
void OnSignal(int signal) { interrupted.store(128 + signal); }
}  // namespace

bool ArgumentsIntact(int, char**, std::string*) { return true; }

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so one byte of the buffer is kept back for the one written
    // below.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    buffer[n] = '\0';
    return FolderOf(buffer);
}

// Only leading "./" parts are dropped: "././a.wav" gives "a.wav" to join, while ".." and links
// stay unresolved.
std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return std::string();
    if (path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return std::string();
    std::string rest = path;
    while (rest.rfind("./", 0) == 0) rest = rest.substr(2);
    return JoinPath(cwd, rest);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string& path) {
    // lstat does not follow links, so a dangling link counts as existing; IsFolder uses stat and
    // judges the link's target.
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolder(const std::string& path, std::string* error) {
    // An existing folder is a failure here too (EEXIST). The umask narrows the 0777.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    *error = platform::SystemErrorMessage(platform::LastSystemError());
    return false;
}

bool IsDeviceOrPipe(const std::string& path) { return platform::KindOfFile(path) == platform::FileKind::kOther; }

FILE* OpenDeviceOrPipe(const std::string& path, std::string* error) {
    // Without O_CREAT and O_TRUNC: what stands there is written to, not made anew.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat info{};
    // fstat asks about the descriptor just opened, not the path, which may name something else by
    // now.
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        *error = platform::SystemErrorMessage(platform::LastSystemError());
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        // It changed since it was looked at.
        ::close(fd);
        *error = "it is no longer a device or a pipe";
        return nullptr;
    }
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        *error = platform::SystemErrorMessage(platform::LastSystemError());
        ::close(fd);
    }
    return out;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool PlaceFile(const std::string& from, const std::string& to, bool replace, std::string* error) {
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) == 0) return true;
    } else {
        // RENAME_NOREPLACE makes the existence check and the move one step, so a file created
        // meanwhile by another process is not lost.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EINVAL || errno == ENOSYS) {
            // No atomic no-replace rename here: a hard link fails when `to` exists.
            if (::link(from.c_str(), to.c_str()) == 0) {
                ::unlink(from.c_str());
                return true;
            }
        }
    }
    *error = errno == EEXIST ? std::string("the file exists (use --force to replace it)") : platform::SystemErrorMessage(platform::LastSystemError());
    return false;
}

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

FILE* OwnStandardOutput() {
    // Without a standard output there is nothing to keep apart.
    const int own = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return nullptr;
    FILE* out = fdopen(own, "w");
    if (!out || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        // fclose also closes the copy, so close is called only when no stream took it over.
        if (out) fclose(out);
        else close(own);
        return nullptr;
    }
    return out;
}

void EndOnInterrupts() {}

void CatchInterrupts() {
    struct sigaction action{};
    // With sa_flags left at zero the handler stays installed, and blocking calls may fail with
    // EINTR rather than restart.
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

int Interrupted() { return interrupted.load(); }

void SetBinaryStandardOutput() {}
void SetBinaryStandardInput() {}

void WithOutputLock(const std::function<void()>& f) {
    static std::mutex lock;
    // The mutex is not recursive: f must not call WithOutputLock again.
    std::lock_guard<std::mutex> guard(lock);
    f();
}

void RunParallel(int jobs, int count, const std::function<void(int)>& work) {
    if (jobs < 1) jobs = 1;
    if (jobs > count) jobs = count;
    std::atomic<int> next{0};
    auto worker = [&]() {
        // Each index is claimed by one atomic increment, so no two threads get the same one and a
        // free thread takes the next.
        for (int i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> threads;
    // The calling thread is a worker too: 4 jobs for 2 items start one extra thread, and a count
    // of 0 starts none.
    for (int t = 1; t < jobs; ++t) threads.emplace_back(worker);
    worker();
    // The workers use next and work by reference, so all must end before this returns.
    for (std::thread& t : threads) t.join();
}

}  // namespace quelmar::tool
