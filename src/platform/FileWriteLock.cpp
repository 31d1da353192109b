#include "platform/FileWriteLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/HostFiles.h"

namespace plat::detail {

// The in-process part: one writer of a file at a time, waited for with a bound.
struct FileWriteLock::Gate {
  std::mutex mutex;
  std::condition_variable released;
  bool busy = false;
};

namespace {

std::mutex g_mapMutex;
std::shared_ptr<FileWriteLock::Gate> GateOf(const std::string& hostPath) {
  static auto* gates = new std::map<std::string, std::shared_ptr<FileWriteLock::Gate>>;
  std::lock_guard lock(g_mapMutex);
  auto& g = (*gates)[hostPath];
  if (!g) g = std::make_shared<FileWriteLock::Gate>();
  return g;
}

void NapOneMs() {
  timespec t{0, 1'000'000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// An exclusive lock of the whole file held by the open file description: a
// record lock, which network file systems (NFSv4, SMB with byte-range locks) pass
// to their server, so that the PCs of a line sharing a file exclude each other;
// released when the descriptor is closed. flock() for a file opened read-only.
bool TryLock(int fd, bool recordLock) {
  if (!recordLock) return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

FileWriteLock::FileWriteLock(const std::string& hostPath, bool create, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  gate_ = GateOf(hostPath);
  {
    std::unique_lock lock(gate_->mutex);
    if (!gate_->released.wait_until(lock, deadline, [&] { return !gate_->busy; })) return;
    gate_->busy = true;
  }
  ownsGate_ = true;
  for (;;) {
    // Open for writing, which an exclusive record lock needs; a file this process
    // may not write (a read-only copy of a settings file) is locked the local way.
    // Only a plain file is locked, never through a link (OpenPlainFile).
    bool recordLock = true;
    fd_ = OpenPlainFile(hostPath, O_RDWR | (create ? O_CREAT : 0));
    if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      recordLock = false;
      fd_ = OpenPlainFile(hostPath, O_RDONLY);
    }
    if (fd_ < 0) {
      openError_ = errno;
      status_ = (errno == ENOENT && !create) ? Status::Missing : Status::Failed;
      return;
    }
    while (!TryLock(fd_, recordLock)) {
      if ((errno != EWOULDBLOCK && errno != EAGAIN && errno != EACCES && errno != EINTR) ||
          std::chrono::steady_clock::now() >= deadline) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      NapOneMs();
    }
    // The path's own status: a path that names the locked file itself tells the
    // writer all it needs of the file it replaces (a link put there meanwhile is
    // another file, and refused by the next open).
    struct stat now {};
    const bool named = ::fstat(fd_, &locked_) == 0 && ::lstat(hostPath.c_str(), &now) == 0;
    if (named && locked_.st_dev == now.st_dev && locked_.st_ino == now.st_ino) {
      status_ = Status::Locked;
      writable_ = recordLock;
      pathIsFile_ = true;
      return;
    }
    // Another process replaced (or removed) the file while we waited: lock the new one.
    ::close(fd_);
    fd_ = -1;
    if (std::chrono::steady_clock::now() >= deadline) return;
  }
}

FileWriteLock::~FileWriteLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
  if (ownsGate_) {
    {
      std::lock_guard lock(gate_->mutex);
      gate_->busy = false;
    }
    gate_->released.notify_one();
  }
}

}  // namespace plat::detail
