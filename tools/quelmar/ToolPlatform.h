// SPDX-License-Identifier: MIT
// What the command-line host needs from the operating system, behind one small
// interface: ToolPlatform_posix.cpp and ToolPlatform_win32.cpp implement it, and
// ToolPlatform.cpp holds what is the same on every platform. Paths and error
// texts come from the support library that the library and the plug-ins share.
#ifndef QUELMAR_TOOLS_QUELMAR_TOOLPLATFORM_H
#define QUELMAR_TOOLS_QUELMAR_TOOLPLATFORM_H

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

// The program's own output. Until TakeStandardOutput it is stdout; after, a
// stream of its own on a copy of the standard output descriptor, while the
// descriptor itself (and stdout, which plug-ins write to) goes to standard
// error: whatever a plug-in prints can no longer mix with the program's output.
FILE* Out();
void TakeStandardOutput();
// The platform's half of it: the stream on the copy, with the descriptor sent on
// to standard error; null (nothing changed) when there is no standard output.
FILE* OwnStandardOutput();

// The system's folder for temporary files.
std::string TemporaryFolder();
// Copies the file's bytes to standard output, unchanged (binary on Windows).
bool CopyToStandardOutput(const std::string& path, std::string* error);
// Writes bytes to standard output as they are (binary on Windows) and flushes
// them, so that a reader at the other end of a pipe has them at once.
bool WriteToStandardOutput(const void* data, size_t size, std::string* error);
// Puts standard output in binary mode (Windows; nothing elsewhere).
void SetBinaryStandardOutput();

bool FileExists(const std::string& path);
// Creates the folder and those above it that are missing; true when it is there.
bool CreateFolders(const std::string& path, std::string* error);
bool IsFolder(const std::string& path);
bool RemoveFile(const std::string& path);
// Creates a new empty file with an unpredictable name in `folder`, beginning with
// `prefix`; returns its path, or empty (with the reason in *error).
// With `ownerOnly` only its owner may read or write it (on Windows the user's
// temporary folder is private already).
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string* error,
                             bool ownerOnly = false);
// Creates `path` as a new empty file, never opening one that exists. On false
// *exists tells whether the name was taken, and *reason says why otherwise.
bool CreateNewFile(const std::string& path, bool* exists, std::string* reason, bool ownerOnly = false);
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
