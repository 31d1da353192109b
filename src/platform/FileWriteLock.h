// Serialises writers of one file across threads and processes.
//
// Threads of this process first take a mutex of the file's host path. The process
// then takes an exclusive lock of the whole file itself (created empty when missing
// and `create` is set; only a plain file, never through a link: see
// OpenPlainFile): an open-file-description record lock (F_OFD_SETLK), the
// kind network file systems pass to their server, so that processes on other PCs
// sharing the file (the line's serial rule file on a network folder) are excluded
// too; a file that cannot be opened for writing gets a local flock() instead.
// Writers replace the file by renaming a new one over it, so after the lock is
// granted the lock checks that the path still names the locked file; when a writer
// renamed a new file in meanwhile, it locks again on the new one. No lock file is
// left beside the target.
//
// Waits are bounded (real time, not the injectable clock): a writer that holds the
// lock longer than the limit makes the others fail instead of hanging them.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>

namespace plat::detail {

class FileWriteLock {
 public:
  enum class Status { Locked, Missing, Failed };

  FileWriteLock(const std::string& hostPath, bool create, std::chrono::milliseconds limit = std::chrono::seconds(30));
  ~FileWriteLock();
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

  Status status() const { return status_; }
  // The errno of an open of the file that failed (0 when the open went through, or
  // the wait for the lock is what failed).
  int openError() const { return openError_; }
  // The locked file, open for reading (and for writing where the process may write
  // it); -1 unless Locked.
  int fd() const { return fd_; }
  // What fstat said of the locked file, and whether it is open for writing (the
  // process may write it); meaningful only when Locked.
  const struct stat& LockedStatus() const { return locked_; }
  bool Writable() const { return writable_; }
  // Whether the path names the locked file itself rather than through a link.
  bool PathIsFile() const { return pathIsFile_; }

  struct Gate;

 private:
  std::shared_ptr<Gate> gate_;
  bool ownsGate_ = false;
  int fd_ = -1;
  Status status_ = Status::Failed;
  int openError_ = 0;
  struct stat locked_ {};
  bool writable_ = false;
  bool pathIsFile_ = false;
};

}  // namespace plat::detail
