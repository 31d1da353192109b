/*
 * Watches the mount and swap tables through descriptors held open, and turns what poll() reports
 * into a number that callers compare. Generation also counts changed folders, changed table
 * settings and an installed facts source as changes. The factory returns a watch only when both
 * tables could be opened.
 */
#include "platform/DiskGuardWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/DiskGuard.h"
#include "platform/KernelTable.h"
#include "platform/PlatformConfig.h"
#include "platform/VolumeTable.h"

namespace plat {

namespace {

std::string SwapTablePath() { return PlatformSetting("SwapTable", "/proc/swaps"); }

class KernelTableWatch : public IDiskGuardChanges {
 public:
  // Takes over both descriptors and closes them when destroyed, which is why copying is ruled out
  // below.
  KernelTableWatch(std::string mountPath, int mountFd, std::string swapPath, int swapFd)
      : mountPath_(std::move(mountPath)), swapPath_(std::move(swapPath)), fds_{mountFd, swapFd} {}
  ~KernelTableWatch() override {
    for (int fd : fds_) ::close(fd);
  }
  KernelTableWatch(const KernelTableWatch&) = delete;
  KernelTableWatch& operator=(const KernelTableWatch&) = delete;

  uint64_t Generation() override {
    DiskGuardFacts folders;
    ReadToolFolders(folders);
    // The open descriptors belong to the old paths, so the number moves at every call while the
    // settings name others.
    const bool tablesMoved = ConfiguredMountTable() != mountPath_ || SwapTablePath() != swapPath_;
    std::lock_guard lock(mutex_);
    // Asked at every call: a poll takes the change it reports, and the number
    // moves on in the same step.
    pollfd polls[2] = {{fds_[0], POLLPRI, 0}, {fds_[1], POLLPRI, 0}};
    // The call after a test's facts are taken away moves on as well.
    const bool injected = DiskGuardFactsInjected();
    const bool wasInjected = std::exchange(injected_, injected);
    // A failed poll() tells nothing about the tables and therefore counts as a change.
    bool changed = ::poll(polls, 2, 0) < 0 || tablesMoved || injected || wasInjected;
    for (const pollfd& p : polls) {
      if (p.revents & (POLLPRI | POLLERR | POLLNVAL)) changed = true;
    }
    // At the first call folders_ is still empty, so this always differs and the number goes from 1
    // to at least 2.
    if (folders.keepPaths != folders_.keepPaths || folders.keepDeviceIds != folders_.keepDeviceIds) {
      changed = true;
      folders_ = std::move(folders);
    }
    if (changed) ++generation_;
    return generation_;
  }

 private:
  const std::string mountPath_, swapPath_;
  const int fds_[2];
  std::mutex mutex_;
  bool injected_ = false;
  uint64_t generation_ = 1;  // the first caller knows nothing yet
  DiskGuardFacts folders_;
};

}  // namespace

std::shared_ptr<IDiskGuardChanges> MakeDiskGuardChangeWatch() {
  const std::string mountPath = ConfiguredMountTable(), swapPath = SwapTablePath();
  const int mountFd = OpenKernelTable(mountPath);
  const int swapFd = mountFd < 0 ? -1 : OpenKernelTable(swapPath);
  if (swapFd < 0) {
    if (mountFd >= 0) ::close(mountFd);
    return nullptr;
  }
  return std::make_shared<KernelTableWatch>(mountPath, mountFd, swapPath, swapFd);
}

}  // namespace plat
