// SPDX-License-Identifier: MIT
// Loading modules and finding their symbols. Part of the platform seam (Platform.h):
// posix/Modules.cpp and win32/Modules.cpp implement it.
#ifndef QUELMAR_CORE_PLATFORM_MODULES_H
#define QUELMAR_CORE_PLATFORM_MODULES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace quelmar::platform {

using ModuleHandle = void*;

// Loads the module at a full path (Win32: LoadLibraryExA with
// LOAD_WITH_ALTERED_SEARCH_PATH, so its own dependencies are found beside it).
// Null on failure, with the system's reason in *error when error is not null.
ModuleHandle LoadModule(const std::string& path, std::string* error);
// LoadModule for a library that stays loaded until the process ends, whatever
// unloads it: what it brings in may keep state that does not survive being
// unloaded. *error (not null) names the file and the system's reason.
ModuleHandle LoadResidentModule(const std::string& path, std::string* error);
void* FindSymbol(ModuleHandle module, const char* name);
void UnloadModule(ModuleHandle module);

// The suffix of plug-in module files: ".dll" or ".so".
const char* ModuleSuffix();

// The folder of the module (shared library, or the program it is linked into)
// that holds the library's own code, without a trailing separator; empty when
// the system cannot tell. Modules that ship with the library are found there.
std::string OwnModuleFolder();

// Notes of the modules a process is loading, kept beside the settings so that a
// later process learns which module stopped it (a crash the guard could not
// catch, a kill, a hang that someone ended). Begin notes a module's file before
// it loads and End removes the note when the load returns. A module that stopped
// kStopsBeforeSkipping processes in a row (ModuleLoadNote.h) is marked until its
// file changes or the notes are forgotten; a process stopped by SIGINT, SIGTERM
// or SIGHUP that the host left at their default action notes nothing (POSIX).
// (POSIX: a file of each process beside the registry file, locked while the
// process lives. Win32: a file of each process in the user's local application
// data folder, open without sharing while the process lives.)
class ModuleLoadNotes {
public:
    // Reads the notes that dead processes left.
    ModuleLoadNotes();
    // Removes this process's notes.
    ~ModuleLoadNotes();
    ModuleLoadNotes(const ModuleLoadNotes&) = delete;
    ModuleLoadNotes& operator=(const ModuleLoadNotes&) = delete;

    // Whether the module at this full path stopped an earlier process while it
    // loaded, and has not changed since.
    bool StoppedAProcess(const std::string& path) const { return stopped_.count(path) != 0; }
    // `identity` is the module file's, when the caller has it already
    // (OthersCanWrite); otherwise Begin reads it.
    void Begin(const std::string& path, const std::string& identity = std::string());
    void End();
    // Why this process can keep no notes (their folder cannot be written), for
    // the load report; empty while it can.
    const std::string& Problem() const { return problem_; }

    // Removes the notes that dead processes left, so that every module is tried
    // again; false (with why) when one could not be removed.
    static bool Forget(std::string* problem);

private:
    std::set<std::string> stopped_;
    std::map<std::string, int> earlier_;  // stops in a row noted before, of modules not yet skipped
    std::string problem_;
    std::string file_;
    std::intptr_t fd_ = -1;  // POSIX: the file descriptor; Win32: the file's HANDLE
    void* view_ = nullptr;  // POSIX: the file, mapped
    size_t written_ = 0;  // the length of the longest note written
};

}  // namespace quelmar::platform

#endif
