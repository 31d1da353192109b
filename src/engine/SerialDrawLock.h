// The lock around one draw from a shared serial-number counter: read the next
// number, compose, store the one after it. The counter's rule file may be shared by
// every slot of this PC and by other PCs (a shared folder), so the lock is a file
// lock on "<rule file>.lock" beside it, taken after the threads of this process
// have queued on it. The lock file stays (empty); the rule file itself is replaced
// atomically by every settings write, so it cannot carry the lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace plat::detail {
class FileWriteLock;
}

class SerialDrawLock {
 public:
  // Waits at most `limit` (real time) for the lock of the rule file `systemPath`.
  // A limit of 0 tries once.
  SerialDrawLock(const std::string& systemPath, std::chrono::milliseconds limit);
  ~SerialDrawLock();
  SerialDrawLock(const SerialDrawLock&) = delete;
  SerialDrawLock& operator=(const SerialDrawLock&) = delete;

  bool Locked() const { return locked_; }
  // Not locked because the lock file could not be opened or created (missing or
  // read-only folder): the system error number of that, 0 when the lock was held
  // by another draw.
  uint32_t OpenError() const { return openError_; }

 private:
  std::unique_ptr<plat::detail::FileWriteLock> lock_;
  bool locked_ = false;
  uint32_t openError_ = 0;
};
