// File primitives on host paths (no translation), shared by the file and
// profile functions.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace plat::detail {

inline constexpr size_t kMaxSettingsFileSize = 64u << 20;

// Writes all `size` bytes to an open descriptor (retrying short writes).
bool WriteAllToFd(int fd, const void* data, size_t size);

// The errno of this thread's last failed write (see plat::LastWriteError); the
// writers below set it on every failure.
void SetLastWriteError(int error);
int LastHostWriteError();

// Opens `hostPath` with `openFlags` (O_RDWR or O_WRONLY, O_CREAT, O_TRUNC, ...)
// without following a final link and without waiting on a FIFO: the descriptor of
// a plain file, or -1 with errno ELOOP (a link), EISDIR (a folder) or EINVAL (a
// FIFO, device node or socket), or the system's error of the open. A file is never
// written, emptied or created through a link that stands where it belongs.
int OpenPlainFile(const std::string& hostPath, int openFlags, mode_t mode = 0666);

// Opens `hostPath` for writing with `openFlags` added (O_CREAT | O_TRUNC: a new
// file, O_APPEND: at the end), writes the bytes and closes; false when any part fails.
// A path that is not a plain file is refused (OpenPlainFile).
bool WriteHostFile(const std::string& hostPath, int openFlags, const void* data, size_t size);

// Whole file, nullopt when missing, unreadable or larger than maxSize.
std::optional<std::string> ReadHostFile(const std::string& hostPath, size_t maxSize);
// The same from an open descriptor, from its start whatever its offset (left as it
// was); nullopt when it is not a regular file. `known` is what fstat already said
// of it, where the caller has that (asked again otherwise).
std::optional<std::string> ReadHostFd(int fd, size_t maxSize, const struct stat* known = nullptr);

// Writes a hidden temporary file beside `hostPath` (".<name>.<pid>.<n>.tmp"),
// flushes it to disk and renames it over `hostPath`. On failure the target is
// untouched and the temporary file removed. Only a plain file is replaced: a link
// (ELOOP), a folder (EISDIR) or any other kind of file (EINVAL) at `hostPath` is
// refused and left as it is; so is a file this process may not write. The new file
// takes the mode of the one it replaces.
//
// What a caller that holds the file's write lock knows of it already, so that it is
// not asked again: that it opened it for writing (the process may write it), and
// the status of the plain file the path names.
struct KnownTarget {
  bool writable = false;
  const struct stat* plainFile = nullptr;
};
bool WriteHostFileAtomic(const std::string& hostPath, const void* data, size_t size, KnownTarget known = {});
// The same under a name no file has: the temporary file is linked to `hostPath`
// instead of renamed over it, so a file that has the name is never replaced (false
// with EEXIST).
bool WriteHostFileAsNew(const std::string& hostPath, const void* data, size_t size);

// Removes the temporary files WriteHostFileAtomic left beside `hostPath` when its
// writer died before the rename (the writer's process is gone). Called by a writer
// that holds the file's write lock; the temporary files of live processes stay. The
// folder is looked at on this process's first write of the file, then at most once
// a minute.
void RemoveStaleTempFiles(const std::string& hostPath);

// Test hook for failing writes: called with the host path of every file the
// writers above are about to fill (the target, not the temporary file); a non-zero
// errno fails that write as the system would after the file was opened (created,
// emptied or opened for appending as usual; an atomic write's temporary file is
// removed). An empty hook ends it.
void SetWriteFaultHook(std::function<int(const std::string& hostPath)> hook);

// Test hook: called after the temporary file is complete and before the rename.
// A test that ends the process here sees what a crash at that moment leaves.
void SetBeforeRenameHook(std::function<void(const std::string& tempPath)> hook);

}  // namespace plat::detail
