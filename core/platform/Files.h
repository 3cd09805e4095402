// SPDX-License-Identifier: MIT
// Files, folders, the current directory and the forms of local paths. Part of the
// platform seam (Platform.h): posix/Files.cpp and win32/Files.cpp implement it.
#ifndef QUELMAR_CORE_PLATFORM_FILES_H
#define QUELMAR_CORE_PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quelmar::platform {

// ---- Files and the current directory -----------------------------------------

// File names (without folder) in `folder` whose names end in `suffix`; subfolders
// are not listed. POSIX sorts them by name as byte strings; Win32 keeps the order
// in which the system returns them.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& suffix);

std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);
// `folder` joined with `name` by the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of a path, without a trailing separator (the root keeps its
// own); "." when the path names no folder.
std::string FolderOf(const std::string& path);
// What a path names, following symbolic links. Win32 reads it with the ANSI
// functions, so every name of the ANSI code page is read as the system spells
// it (the standard library's paths read 8-bit names otherwise).
enum class FileKind { kMissing, kRegular, kFolder, kOther /* a pipe, socket or device */ };
FileKind KindOfFile(const std::string& path);
// The size of a regular file, or -1.
long long SizeOfFile(const std::string& path);
// A path in the system's own 8-bit form made UTF-8, for libraries that take
// UTF-8 names (POSIX: unchanged; Win32: from the ANSI code page).
std::string Utf8Path(const std::string& path);
// A path in the system's own 8-bit form as the standard library's files and
// streams take it. POSIX: unchanged. Win32: wide, from the ANSI code page, and
// a path of MAX_PATH characters or more made absolute in the "\\?\" form, which
// the wide functions take at any length (the 8-bit ones stop at MAX_PATH).
std::filesystem::path NativePath(const std::string& path);
// Whether two paths name one file, however they spell it (other case, links,
// another form of the same folder): POSIX compares device and inode, Win32 the
// volume's serial number and the file index. False when either is missing.
bool SameFile(const std::string& a, const std::string& b);

// ---- Reading a few bytes of a file ---------------------------------------------

// A file opened for reading the few bytes of its headers at given offsets,
// through the system's own calls (no stream: in a module with its own copy of
// the C++ runtime the first stream sets up that copy's whole locale). POSIX:
// open and pread; Win32: CreateFileW and ReadFile at the offset. Closed when it
// goes.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return handle_ != -1; }
    // The file's length in bytes, or -1.
    int64_t Length() const;
    // Reads `size` bytes at `offset` into `to`; false when the file holds fewer
    // there or the read fails.
    bool ReadAt(int64_t offset, void* to, size_t size) const;

private:
    intptr_t handle_ = -1;
};

// ---- Files held while their process lives ----------------------------------
// A process marks a file as in use by holding it open: POSIX holds an exclusive
// flock on it, Win32 a handle that keeps others from opening the file alone. A
// held file left behind by a process that died (kill -9, a crash) is held by
// nobody, and the next process can tell.

// Creates `path` as a new file, never opening one that exists, and holds it:
// the handle, or -1, with *exists telling whether the name was taken and
// *reason why it failed otherwise. `ownerOnly`: only the owner may read or
// write it (POSIX mode 0600; on Win32 the user's own folders are private).
// `alone`: on Win32 nobody else may open the file while it is held; otherwise
// others may read, write, rename and delete it (a library that writes the file
// through its path, the rename into place).
intptr_t CreateHeldFile(const std::string& path, bool ownerOnly, bool alone, bool* exists, std::string* reason);
// Lets go of a held file (which stays where it is); -1 is ignored.
void ReleaseHeldFile(intptr_t held);
// Removes the file at `path` when it is a regular file of this user that no
// process holds; true when it did. A held file is left alone.
bool RemoveUnheldFile(const std::string& path);

// ---- Paths of local files ----------------------------------------------------

// Whether path has the form of a local file that source resolution accepts
// (Win32: two backslashes and one more character, or a letter, a colon, a
// backslash and one more character; POSIX: '/' and at least one more character).
bool IsLocalFilePath(const char* path);
// Where the file-name part of path begins, as _splitpath splits it: after the
// last folder separator (and on Win32 after a drive's colon).
const char* FileNamePart(const char* path);
// Whether users other than the owner of `path` and root can write it (POSIX: a
// world-writable file or folder, or a group-writable one whose group is not
// the owner's own), following symbolic links; *real is then the path of the
// file itself, and *identity, when asked for, the file's identity as a note of
// ModuleLoadNotes holds it (empty when it cannot be read). Win32 answers false
// and gives no identity.
bool OthersCanWrite(const std::string& path, std::string* real, std::string* identity = nullptr);

// The number of bytes (1 or more, at most `left`, which is at least 1) of the
// character of a file name that begins at `text`. POSIX names are UTF-8: a valid
// multi-byte sequence is one character. On Win32 every byte is one.
size_t FileNameCharacterLength(const char* text, size_t left);

}  // namespace quelmar::platform

#endif
