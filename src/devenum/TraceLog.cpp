#include "devenum/TraceLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tarnel {

namespace {

// A trace writer holds the lock for one short write; waiting longer than this
// means something is wrong with the holder, and the line is written anyway.
constexpr int kLockWaitMs = 2000;

bool LockWithin(int fd, int waitMs) {
  for (int waited = 0;; ++waited) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (waited >= waitMs) return false;
    timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

TraceLog::TraceLog(std::string path) : path_(std::move(path)) {}

void TraceLog::Line(const std::string& text) const {
  if (on_) DebugLog(text);
}

void TraceLog::DebugLog(const std::string& text) const {
  int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;  // no dout.log: no trace
  bool locked = LockWithin(fd, kLockWaitMs);
  std::string line = text + "\r\n";
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (locked) flock(fd, LOCK_UN);
  close(fd);
}

}  // namespace tarnel
