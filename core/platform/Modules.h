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
#include <utility>
#include <vector>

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

// Notes of the modules a process calls into, kept beside the settings so that a
// later process learns which module stopped it (a crash the guard could not
// catch, an exit, a kill, a hang that someone ended) and in which call. Add
// writes a module's note before it loads; NotedCall (NotedCall.h) marks each
// call into it. A module that stopped kStopsBeforeSkipping processes in a row
// (ModuleLoadNote.h), or one whose own code ended a process (it called exit,
// raised a stop signal), is marked until its file changes or the notes are
// forgotten; a process stopped by SIGINT, SIGTERM or SIGHUP sent from outside
// that the host left at their default action notes nothing (POSIX), nor does
// one that the host itself ends by exit.
// (POSIX: a file of each process beside the registry file, locked while the
// process lives. Win32: a file of each process in the user's local application
// data folder, open without sharing while the process lives.)
class ModuleLoadNotes {
public:
    // Reads the notes that dead processes left. Only the stops of modules in
    // `folder` (the plug-in folder being scanned) are taken from them: the others
    // stay for a process that scans their folder, so that "in a row" counts the
    // runs over the same folder.
    explicit ModuleLoadNotes(const std::string& folder);
    // Removes this process's notes, unless a call into a module is still
    // marked (the process is ending inside it): they then stay for the next one.
    ~ModuleLoadNotes();
    ModuleLoadNotes(const ModuleLoadNotes&) = delete;
    ModuleLoadNotes& operator=(const ModuleLoadNotes&) = delete;

    // Whether the module at this full path stopped earlier processes, and has
    // not changed since; *why (when not null) says how, for the load report.
    bool StoppedAProcess(const std::string& path, std::string* why = nullptr) const {
        const auto found = stopped_.find(path);
        if (found == stopped_.end()) return false;
        if (why) *why = found->second;
        return true;
    }
    // Writes the note of a module about to be loaded; the id that marks its
    // calls (0 when no notes can be kept). `identity` is the module file's, when
    // the caller has it already (OthersCanWrite); otherwise Add reads it.
    std::uint64_t Add(const std::string& path, const std::string& identity = std::string());
    // The module of note `note` loaded as `module` from `path`; FindCode, once all
    // are loaded, tells the marks where their code lies (NotedCall.h), so that a
    // fault in it that no guard caught is still put down to it.
    void Loaded(std::uint64_t note, ModuleHandle module, const std::string& path);
    void FindCode();
    // Why this process can keep no notes (their folder cannot be written), for
    // the load report; empty while it can.
    const std::string& Problem() const { return problem_; }

    // Removes the notes that dead processes left, so that every module is tried
    // again; false (with why) when one could not be removed.
    static bool Forget(std::string* problem);

private:
    std::map<std::string, std::string> stopped_;  // module -> why it is skipped
    std::map<std::string, int> earlier_;  // stops in a row noted before, of modules not yet skipped
    std::vector<std::pair<std::uint64_t, std::uint64_t>> loaded_;  // POSIX: (load address, note), until FindCode
    std::string problem_;
    std::string file_;
    std::intptr_t fd_ = -1;  // POSIX: the file descriptor; Win32: the file's HANDLE
    void* view_ = nullptr;   // the file, mapped
    void* mapping_ = nullptr;  // Win32: the file mapping object
};

// Leaves SIGINT, SIGTERM and SIGHUP to what the host had for as long as it
// lives, should the notes have put in their own handlers: for a call whose
// plug-in puts in handlers of its own that pass the signal on (a download
// removing its partial file). POSIX only; nothing on Win32.
class StopSignalsToHost {
public:
    StopSignalsToHost();
    ~StopSignalsToHost();
    StopSignalsToHost(const StopSignalsToHost&) = delete;
    StopSignalsToHost& operator=(const StopSignalsToHost&) = delete;
};

}  // namespace quelmar::platform

#endif
