// SPDX-License-Identifier: MIT
// What the command-line host needs from the operating system, behind one small
// interface: ToolPlatform_posix.cpp and ToolPlatform_win32.cpp implement it, and
// ToolPlatform.cpp holds what is the same on every platform. Paths and error
// texts come from the support library that the library and the plug-ins share.
#ifndef QUELMAR_TOOLS_QUELMAR_TOOLPLATFORM_H
#define QUELMAR_TOOLS_QUELMAR_TOOLPLATFORM_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/platform/Files.h"
#include "core/platform/SystemErrorText.h"

namespace quelmar::tool {

// False when the system could not pass an argument unchanged, with *problem
// saying which and why: on Windows a name with characters outside the ANSI
// code page reaches the program with stand-ins, which could name another file.
bool ArgumentsIntact(int argc, char** argv, std::string* problem);

// The folder of the running program.
std::string ExecutableFolder();
// `path` made absolute against the current directory, in the form that the
// library accepts for local files; empty when that fails.
std::string AbsolutePath(const std::string& path);
// The folder and the file-name parts of a path, and a folder joined with a name.
using platform::FolderOf;
std::string FileNameOf(const std::string& path);
using platform::JoinPath;
// Whether two paths name one file, by its identity rather than its name (on
// Windows "A.WAV" is "a.wav"; links and other forms of a folder alike).
using platform::SameFile;

// The program's own output. Until TakeStandardOutput it is stdout; after, a
// stream of its own on a copy of the standard output descriptor, while the
// descriptor itself (and stdout, which plug-ins write to) goes to standard
// error: whatever a plug-in prints can no longer mix with the program's output.
FILE* Out();
void TakeStandardOutput();
// The platform's half of it: the stream on the copy, with the descriptor sent on
// to standard error; null (nothing changed) when there is no standard output.
FILE* OwnStandardOutput();

// The system's folder for temporary files, and the start of the names of the
// program's own files there.
std::string TemporaryFolder();
constexpr char kTemporaryPrefix[] = ".quelmar-";
// Copies the file's bytes to `out` (a binary stream), unchanged.
bool CopyFileTo(const std::string& path, FILE* out, std::string* error);
// Writes bytes to `out` (a binary stream) as they are and flushes them, so that
// a reader at the other end of a pipe has them at once.
bool WriteAll(FILE* out, const void* data, size_t size, std::string* error);
// Puts standard output in binary mode (Windows; nothing elsewhere).
void SetBinaryStandardOutput();

bool FileExists(const std::string& path);
// Creates the folder and those above it that are missing; true when it is there.
bool CreateFolders(const std::string& path, std::string* error);
// The platform's half of it: makes one folder in a folder that is there.
bool MakeFolder(const std::string& path, std::string* error);
bool IsFolder(const std::string& path);
// Whether the path names (or links to) a device or a pipe: an output that is
// written to as a stream, never replaced.
bool IsDeviceOrPipe(const std::string& path);
// Opens such a device or pipe for writing, as it is (never created or
// truncated; a FIFO waits for its reader); null, with the reason, otherwise.
FILE* OpenDeviceOrPipe(const std::string& path, std::string* error);
bool RemoveFile(const std::string& path);

// A new file with an unpredictable name in a folder, "PREFIX" + ten random
// letters + ".part", held while this object lives (platform::CreateHeldFile):
// then no other run takes it for one that a dead process left, and removes it.
// The first one a run makes in a folder removes such files there that nobody
// holds, left by runs that were killed or crashed: those whose names begin
// with `leftovers` ("." beside the outputs; in the temporary folder, which
// other programs share, the program's own ".quelmar-").
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();  // Remove()
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False with the reason in *error. `ownerOnly`: only its owner may read or
    // write it (on Windows the user's temporary folder is private already).
    bool Create(const std::string& folder, const std::string& prefix, const std::string& leftovers, std::string* error,
                bool ownerOnly = false);
    const std::string& Path() const { return path_; }
    bool Empty() const { return path_.empty(); }
    // The file was moved into place: it is let go, not removed.
    void Placed();
    // Removes the file (Windows removes no file that is still open elsewhere)
    // and lets go of it.
    void Remove();

private:
    std::string path_;
    intptr_t held_ = -1;
};

// Copies standard input, as it is (binary on Windows), to the file at `path`.
bool CopyStandardInputTo(const std::string& path, std::string* error);
// Puts standard input in binary mode (Windows; nothing elsewhere).
void SetBinaryStandardInput();
// Moves `from` to `to`. Without `replace` it fails when `to` exists, never
// overwriting it; with `replace` an existing `to` is replaced atomically.
bool PlaceFile(const std::string& from, const std::string& to, bool replace, std::string* error);

// Whether standard error is a terminal (for the progress bar).
bool ErrorIsTerminal();

// Until CatchInterrupts, Ctrl-C and termination requests end the program at once
// with 130 and 143, as the signals' default action does on POSIX systems (there
// this does nothing). On Windows the program exits through ExitProcess, so that
// the plug-ins' DLLs can still remove what unfinished work left (a download).
void EndOnInterrupts();
// Ctrl-C and termination requests set a flag instead of ending the program, so
// that partial output can be removed.
void CatchInterrupts();
// 0 until an interrupt came; then the exit status it asks for: 130 for SIGINT
// (Ctrl-C), 143 for SIGTERM, 129 for SIGHUP (on Windows, 130 for Ctrl-C and 143
// for the other console events).
int Interrupted();

// Runs f while holding the program's one output lock (messages of parallel
// conversions do not interleave).
void WithOutputLock(const std::function<void()>& f);

// Runs work(0) .. work(count - 1) on up to `jobs` threads, and waits for all.
void RunParallel(int jobs, int count, const std::function<void(int)>& work);

}  // namespace quelmar::tool

#endif
