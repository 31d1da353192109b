// File operations on system path texts (translated with ToHostPath).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Appends to an existing file; fails (false) when the file is missing.
bool AppendToFile(const std::string& path, const void* data, size_t size);
bool AppendToFile(const std::string& path, const std::string& text);
// Creates or truncates.
bool WriteNewFile(const std::string& path, const void* data, size_t size);
bool WriteNewFile(const std::string& path, const std::string& text);
// Writes a temporary file beside the target and renames it over the target.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
bool WriteFileAtomic(const std::string& path, const std::string& text);
// Whole file, refused (nullopt) when missing, unreadable or larger than maxSize.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxSize = 64u << 20);
std::optional<std::string> ReadTextFile(const std::string& path, size_t maxSize = 64u << 20);
// Copies with overwrite (atomically, like WriteFileAtomic); copying a file onto
// itself leaves it intact and counts as success.
bool CopyFileOverwrite(const std::string& from, const std::string& to);
// Copies (atomically too) only under a name no file has: false with EEXIST when a
// file has it, which stays as it was.
bool CopyFileAsNew(const std::string& from, const std::string& to);
// A copy that never replaces another file: under `to` when no file has that name,
// else under the first free name with "(2)", "(3)", ... before its extension
// ("a(fail)_1.txt", "a(fail)_1(2).txt"). The name used, or nullopt when the copy
// failed for any other cause (LastWriteError) or every name was taken.
std::optional<std::string> CopyFileUnderFreeName(const std::string& from, const std::string& to);
bool DeleteFile(const std::string& path);    // files only; false when missing
bool CreateFolder(const std::string& path);  // one level; true when it exists afterwards
// Names (not paths) in `folder` matching the wildcard pattern ("*.ini", "param?.ini"),
// case-insensitively, sorted case-insensitively (names equal but for case in byte
// order). "*.*" matches every name. Host-hidden names (leading '.') are never listed:
// the platform keeps its temporary files under such names.
std::vector<std::string> ListFolder(const std::string& folder, const std::string& pattern = "*",
                                    bool foldersToo = false);
uint64_t FolderSize(const std::string& folder);  // recursive, 64-bit

// The writers above and the settings writers of Profile.h write only plain files:
// a path where a symbolic link, a folder, a FIFO, a device node or a socket stands
// is refused (never written through, emptied or renamed over), as is a link put in
// place of the file a writer locked.
// What stands at `path` when it is no plain file, a final link not followed ("a
// symbolic link", "a folder", "a FIFO", "a device node", "a socket"); empty when a
// plain file or nothing is there.
std::string NotPlainFileKind(const std::string& path);
// "<host path> is <kind>, not a plain file; ..." naming the file, for a run that
// refuses to start on it; empty when NotPlainFileKind is.
std::string FolderFileRefusal(const std::string& path);
uint64_t FileSize(const std::string& path);

// The system error (errno) of this thread's last write that failed: the writers
// above, CopyFileOverwrite, CreateFolder and the settings writers of Profile.h set it when they
// return false (a success leaves it as it was). 0 before any failure.
int LastWriteError();
// "<number> (<system text>)" of an errno, for the messages that name a failed write.
std::string WriteErrorText(int error);

}  // namespace plat
