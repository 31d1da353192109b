#include "platform/DiskChangeGate.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include "platform/DiskGuard.h"
#include "platform/KernelTable.h"
#include "platform/PlatformConfig.h"
#include "platform/VolumeTable.h"

namespace plat {

namespace {

constexpr unsigned kKernelEvents = 1;  // the kernel's own multicast group (udev's is 2)
constexpr int kEventBufferBytes = 4 << 20;

int OpenKernelEventSocket() {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return -1;
  // As large as the system lets us (the forced size needs privileges): a burst of
  // reports between two opens must not overflow it, though an overflow is only
  // one more change.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kEventBufferBytes, sizeof kEventBufferBytes) != 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kEventBufferBytes, sizeof kEventBufferBytes);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = kKernelEvents;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads every report waiting on the socket (what they say does not matter: any
// report is a change).
void DrainEvents(int fd) {
  char buffer[8192];
  for (int i = 0; i < 100000; ++i) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno != ENOBUFS && errno != EINTR) return;
  }
}

class KernelDiskChangeGate : public IDiskGuardChanges {
 public:
  KernelDiskChangeGate(int events, int mounts, int swaps)
      : fds_{events, mounts, swaps, OpenKernelTable("/proc/mdstat")} {}
  ~KernelDiskChangeGate() override {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  KernelDiskChangeGate(const KernelDiskChangeGate&) = delete;
  KernelDiskChangeGate& operator=(const KernelDiskChangeGate&) = delete;

  uint64_t Generation() override {
    char folder[512];
    const bool haveFolder = ::getcwd(folder, sizeof folder) != nullptr;  // a longer one counts as moved
    const bool injected = DiskGuardFactsInjected();
    std::lock_guard lock(mutex_);
    // Asked under the lock: a poll takes the change it reports, and the number
    // moves on in the same step, so no other caller can miss it.
    pollfd polls[4] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLPRI, 0}, {fds_[2], POLLPRI, 0}, {fds_[3], POLLPRI, 0}};
    // The call after a test's facts are taken away moves on as well.
    const bool wasInjected = std::exchange(injected_, injected);
    const bool changed = ::poll(polls, 4, 0) != 0 || injected || wasInjected || !haveFolder || folder_ != folder;
    if (changed) {
      if (polls[0].revents & POLLIN) DrainEvents(fds_[0]);
      if (polls[0].revents & (POLLERR | POLLNVAL)) DrainEvents(fds_[0]);  // overflowed: the error is read
      if (fds_[3] < 0) fds_[3] = OpenKernelTable("/proc/mdstat");         // RAID may have been loaded since
      folder_ = haveFolder ? folder : "";
      ++generation_;
    }
    return generation_;
  }

 private:
  int fds_[4];  // event socket, mount table, swap table, RAID status (or -1)
  std::mutex mutex_;
  std::string folder_;
  bool injected_ = false;
  uint64_t generation_ = 1;
};

}  // namespace

std::shared_ptr<IDiskGuardChanges> MakeKernelDiskChangeGate() {
  const int events = OpenKernelEventSocket();
  const int mounts = events < 0 ? -1 : OpenKernelTable(ConfiguredMountTable());
  const int swaps = mounts < 0 ? -1 : OpenKernelTable(PlatformSetting("SwapTable", "/proc/swaps"));
  if (swaps < 0) {
    for (int fd : {events, mounts}) {
      if (fd >= 0) ::close(fd);
    }
    return nullptr;
  }
  return std::make_shared<KernelDiskChangeGate>(events, mounts, swaps);
}

}  // namespace plat
