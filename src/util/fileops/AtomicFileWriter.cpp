/*
 * Builds a file's new content under a temporary name and moves it to the target in one rename. The
 * constructor opens the temporary file, Write appends to it, and Commit flushes, closes and
 * renames it. The first error is kept and blocks every later Write and Commit, so a file with a
 * gap in it is not put in place. The destructor cleans up whatever was not committed.
 */
#include "util/fileops/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace util {

namespace {
// Separates writers for the same target within one process; the process id in the name separates
// processes.
std::atomic<unsigned> g_tempCounter{0};
}

// Returns 0 or an errno value.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two codes mean that the flag isn't supported; others, such as EEXIST, are the real
  // answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace switch: look first, then rename.
  struct stat st {};
  // lstat, so that a dangling link also counts as an existing target.
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

AtomicFileWriter::AtomicFileWriter(std::string target) : target_(std::move(target)) {
  size_t slash = target_.rfind('/');
  std::string folder = (slash == std::string::npos) ? std::string() : target_.substr(0, slash + 1);
  std::string name = (slash == std::string::npos) ? target_ : target_.substr(slash + 1);
  // An empty target, or one that ends in a slash, names no file.
  if (name.empty()) {
    error_ = EISDIR;
    return;
  }
  // Same folder as the target, because rename works only within one file system. "/d/a.txt" in
  // process 42 gives "/d/.a.txt.42.0.tmp" for the first writer.
  temp_ = folder + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter.fetch_add(1)) +
          ".tmp";
  // O_EXCL refuses a name already in use, and created_ is set only on success, so the destructor
  // can't remove somebody else's file.
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) error_ = errno;
  else created_ = true;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (created_ && !committed_) ::unlink(temp_.c_str());
}

bool AtomicFileWriter::Fail(int err) {
  if (error_ == 0) error_ = err;
  return false;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (error_ != 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    ssize_t w = ::write(fd_, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

bool AtomicFileWriter::Commit(bool replace, std::optional<mode_t> mode) {
  if (error_ != 0) return false;
  struct stat old {};
  bool exists = ::stat(target_.c_str(), &old) == 0;
  if (replace && exists && (old.st_mode & S_IWUSR) == 0) return Fail(EACCES);
  if (!mode && replace && exists) mode = old.st_mode & 07777;
  // fchmod sets the bits exactly, without the umask that applied when the file was opened.
  if (mode && ::fchmod(fd_, *mode) != 0) return Fail(errno);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (::fsync(fd_) != 0) return Fail(errno);
  int fd = fd_;
  // Cleared before close, so that the destructor doesn't close the same number again if close
  // fails.
  fd_ = -1;
  if (::close(fd) != 0) return Fail(errno);
  int err = replace ? (::rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno) : RenameNoReplace(temp_, target_);
  if (err != 0) return Fail(err);
  committed_ = true;
  return true;
}

}  // namespace util
