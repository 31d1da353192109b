#include "platform/DiskChangeGate.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/epoll.h>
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

// The four sources are asked through one epoll set: a caller's question is one
// system call on one descriptor that every thread shares, not four.
class KernelDiskChangeGate : public IDiskGuardChanges {
 public:
  KernelDiskChangeGate(int events, int mounts, int swaps, int watch)
      : fds_{events, mounts, swaps, OpenKernelTable("/proc/mdstat")}, watch_(watch) {
    for (int i = 0; i < 3; ++i) watching_ = Watch(i) && watching_;
    if (!Watch(3) && fds_[3] >= 0) {  // the RAID status is watched where it can be
      ::close(fds_[3]);
      fds_[3] = -1;
    }
  }
  // Whether every source is in the epoll set (otherwise the gate is not used).
  bool Watching() const { return watching_; }
  ~KernelDiskChangeGate() override {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
    ::close(watch_);
  }
  KernelDiskChangeGate(const KernelDiskChangeGate&) = delete;
  KernelDiskChangeGate& operator=(const KernelDiskChangeGate&) = delete;

  uint64_t Generation() override {
    char folder[512];
    const bool haveFolder = ::getcwd(folder, sizeof folder) != nullptr;  // a longer one counts as moved
    const bool injected = DiskGuardFactsInjected();
    std::lock_guard lock(mutex_);
    // Asked under the lock: a table's poll takes the change it reports, and the
    // number moves on in the same step, so no other caller can miss it.
    epoll_event ready[4];
    const int count = ::epoll_wait(watch_, ready, 4, 0);
    // The call after a test's facts are taken away moves on as well.
    const bool wasInjected = std::exchange(injected_, injected);
    const bool changed = count != 0 || injected || wasInjected || !haveFolder || folder_ != folder;
    if (changed) {
      for (int i = 0; i < count; ++i) {
        // A report waiting, or the socket overflowed (its error is read with them).
        if (ready[i].data.u32 == 0) DrainEvents(fds_[0]);
      }
      if (fds_[3] < 0 && (fds_[3] = OpenKernelTable("/proc/mdstat")) >= 0 && !Watch(3)) {  // RAID loaded since
        ::close(fds_[3]);
        fds_[3] = -1;
      }
      folder_ = haveFolder ? folder : "";
      ++generation_;
    }
    return generation_;
  }

 private:
  // Adds source `i` to the epoll set: the socket's reports, a table's changes.
  bool Watch(int i) {
    if (fds_[i] < 0) return false;
    epoll_event event{};
    event.events = i == 0 ? EPOLLIN : EPOLLPRI;
    event.data.u32 = static_cast<uint32_t>(i);
    return ::epoll_ctl(watch_, EPOLL_CTL_ADD, fds_[i], &event) == 0;
  }

  int fds_[4];  // event socket, mount table, swap table, RAID status (or -1)
  int watch_;   // the epoll set of the four
  bool watching_ = true;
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
  const int watch = swaps < 0 ? -1 : ::epoll_create1(EPOLL_CLOEXEC);
  if (watch < 0) {
    for (int fd : {events, mounts, swaps}) {
      if (fd >= 0) ::close(fd);
    }
    return nullptr;
  }
  auto gate = std::make_shared<KernelDiskChangeGate>(events, mounts, swaps, watch);
  return gate->Watching() ? gate : nullptr;
}

}  // namespace plat
