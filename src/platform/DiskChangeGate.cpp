#include "platform/DiskChangeGate.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/DiskGuard.h"
#include "platform/KernelTable.h"
#include "platform/PlatformConfig.h"
#include "platform/VolumeTable.h"

namespace plat {

namespace {

constexpr unsigned kKernelEvents = 1;  // the kernel's own multicast group (udev's is 2)
constexpr int kEventBufferBytes = 4 << 20;
constexpr int kTables = 3;  // mount table, swap table, RAID status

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

void CloseAll(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

// An epoll set of the event socket and of tables opened for it alone. The kernel
// marks a change on every open table, and a poll takes the mark of its own table
// only: a set asked by one thread at a time misses nothing another set's question
// took. The socket is shared; its reports stay until they are read.
struct SourceSet {
  int epoll = -1;
  int tables[kTables] = {-1, -1, -1};

  ~SourceSet() { Close(); }
  void Close() {
    CloseAll({epoll, tables[0], tables[1], tables[2]});
    epoll = tables[0] = tables[1] = tables[2] = -1;
  }
  // Opens the tables at `paths` (an empty path: not watched) into a new set with
  // `events`; false, and nothing left open, when any of them cannot be watched.
  bool Open(int events, const std::string (&paths)[kTables]) {
    epoll = ::epoll_create1(EPOLL_CLOEXEC);
    bool ok = epoll >= 0 && Add(events, 0, EPOLLIN);
    for (int i = 0; ok && i < kTables; ++i) {
      if (paths[i].empty()) continue;
      tables[i] = OpenKernelTable(paths[i]);
      ok = Add(tables[i], static_cast<uint32_t>(i + 1), EPOLLPRI);
    }
    if (!ok) Close();
    return ok;
  }
  bool Add(int fd, uint32_t source, uint32_t kind) {
    if (fd < 0) return false;
    epoll_event event{};
    event.events = kind;
    event.data.u32 = source;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
  }
};

// Gates alive, by number: a thread's sets of a gate that has ended are closed at
// the thread's next question.
std::mutex g_liveMutex;
std::set<uint64_t>& LiveGates() {
  static auto* live = new std::set<uint64_t>;
  return *live;
}
std::atomic<uint64_t> g_gateNumbers{0};
std::atomic<uint64_t> g_gatesEnded{0};

// This thread's source sets, one for each gate it asked, closed when it ends.
struct ThreadSets {
  struct Own {
    uint64_t gate;
    uint64_t tablesVersion;
    std::unique_ptr<SourceSet> set;
  };
  std::vector<Own> sets;
  uint64_t endedSeen = 0;

  Own* Find(uint64_t gate) {
    const uint64_t ended = g_gatesEnded.load(std::memory_order_acquire);
    if (ended != endedSeen) {
      endedSeen = ended;
      std::lock_guard lock(g_liveMutex);
      std::erase_if(sets, [](const Own& own) { return !LiveGates().count(own.gate); });
    }
    for (Own& own : sets) {
      if (own.gate == gate) return &own;
    }
    return nullptr;
  }
};
thread_local ThreadSets t_sets;

// Every caller's thread asks a set of its own, so that callers never wait on one
// another: only a change takes a lock. A thread's first question, before its set
// saw anything, goes to the gate's own set as well.
class KernelDiskChangeGate : public IDiskGuardChanges {
 public:
  KernelDiskChangeGate(int events, std::string mounts, std::string swaps) : events_(events) {
    paths_[0] = std::move(mounts);
    paths_[1] = std::move(swaps);
    std::string raid = "/proc/mdstat";  // the RAID status is watched where it can be
    const int probe = OpenKernelTable(raid);
    if (probe >= 0) {
      ::close(probe);
      paths_[2] = raid;
    }
    watching_ = shared_.Open(events_, paths_);
    if (!watching_ && !paths_[2].empty()) {
      paths_[2].clear();
      watching_ = shared_.Open(events_, paths_);
    }
    std::lock_guard lock(g_liveMutex);
    LiveGates().insert(number_);
  }
  // Whether every source could be watched (otherwise the gate is not used).
  bool Watching() const { return watching_; }
  ~KernelDiskChangeGate() override {
    {
      std::lock_guard lock(g_liveMutex);
      LiveGates().erase(number_);
    }
    g_gatesEnded.fetch_add(1, std::memory_order_release);
    shared_.Close();
    ::close(events_);
  }
  KernelDiskChangeGate(const KernelDiskChangeGate&) = delete;
  KernelDiskChangeGate& operator=(const KernelDiskChangeGate&) = delete;

  uint64_t Generation() override {
    char folder[512];
    const bool haveFolder = ::getcwd(folder, sizeof folder) != nullptr;  // a longer one counts as moved
    // Each step that finds a change moves the number on before anything another
    // caller could see of it (the socket emptied, the folder or the facts noted):
    // a caller who finds nothing then finds the number moved.
    if (const SourceSet* own = OwnSet()) {
      epoll_event ready[kTables + 1];
      const int count = ::epoll_wait(own->epoll, ready, kTables + 1, 0);
      if (count != 0) {  // a failed question counts as a change
        std::lock_guard lock(mutex_);
        generation_.fetch_add(1);
        for (int i = 0; i < count; ++i) {
          // A report waiting, or the socket overflowed (its error is read with them).
          if (ready[i].data.u32 == 0) DrainEvents(events_);
        }
        WatchRaidIfLoaded();
      }
    } else {
      AskShared();
    }
    NoteFacts(DiskGuardFactsInjected());
    NoteFolder(haveFolder ? folder : nullptr);
    return generation_.load();
  }

 private:
  // This thread's set, opened at its first question; null where it cannot be (the
  // shared set is asked then, under the lock).
  const SourceSet* OwnSet() {
    const uint64_t version = tablesVersion_.load(std::memory_order_acquire);
    ThreadSets::Own* own = t_sets.Find(number_);
    if (own && own->tablesVersion == version) return own->set.get();
    if (own) std::erase_if(t_sets.sets, [this](const ThreadSets::Own& o) { return o.gate == number_; });
    auto set = std::make_unique<SourceSet>();
    {
      std::lock_guard lock(mutex_);
      if (!set->Open(events_, paths_)) return nullptr;
    }
    // A change before the set was opened is marked on the shared set only.
    AskShared();
    t_sets.sets.push_back(ThreadSets::Own{number_, version, std::move(set)});
    return t_sets.sets.back().set.get();
  }

  // Asks the gate's own set under the lock (a table's poll takes the change it
  // reports, and the number moves on in the same step, so no other caller of it
  // can miss it).
  void AskShared() {
    std::lock_guard lock(mutex_);
    epoll_event ready[kTables + 1];
    const int count = ::epoll_wait(shared_.epoll, ready, kTables + 1, 0);
    if (count == 0) return;  // (a failed question counts as a change)
    generation_.fetch_add(1);
    for (int i = 0; i < count; ++i) {
      if (ready[i].data.u32 == 0) DrainEvents(events_);
    }
    WatchRaidIfLoaded();
  }

  // After a change, under the lock: a RAID driver loaded since has its table
  // watched from now on, by every set (each thread opens its set again).
  void WatchRaidIfLoaded() {
    if (!paths_[2].empty()) return;
    const int probe = OpenKernelTable("/proc/mdstat");
    if (probe < 0) return;
    ::close(probe);
    std::string paths[kTables] = {paths_[0], paths_[1], "/proc/mdstat"};
    SourceSet wider;
    if (!wider.Open(events_, paths)) return;
    std::swap(shared_.epoll, wider.epoll);
    std::swap(shared_.tables, wider.tables);
    paths_[2] = paths[2];
    tablesVersion_.fetch_add(1, std::memory_order_release);
  }

  // The number moves on at every call while a test's facts are installed, and at
  // the call after they are taken away.
  void NoteFacts(bool injected) {
    if (!injected && !injected_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(mutex_);
    if (injected || injected_.load()) generation_.fetch_add(1);
    injected_.store(injected, std::memory_order_release);
  }

  // The number moves on when the current folder is another than at the last call
  // (any thread's); a folder that cannot be named counts as another.
  void NoteFolder(const char* folder) {
    const std::string* last = folder_.load(std::memory_order_acquire);
    if (folder && last && *last == folder) return;
    std::lock_guard lock(mutex_);
    last = folder_.load(std::memory_order_relaxed);
    if (folder && last && *last == folder) return;
    generation_.fetch_add(1);
    if (!folder) {
      folder_.store(nullptr, std::memory_order_release);
      return;
    }
    // The folders named so far stay (a reader may still hold one); a tool moves
    // between a few.
    auto known = std::find_if(folders_.begin(), folders_.end(), [&](const auto& f) { return *f == folder; });
    if (known == folders_.end()) known = folders_.insert(folders_.end(), std::make_unique<const std::string>(folder));
    folder_.store(known->get(), std::memory_order_release);
  }

  const uint64_t number_ = g_gateNumbers.fetch_add(1) + 1;
  const int events_;  // the kernel's device event socket, in every set
  std::string paths_[kTables];
  SourceSet shared_;
  bool watching_ = false;
  std::mutex mutex_;  // the shared set, the folder, the socket's reading, paths_
  std::atomic<uint64_t> tablesVersion_{0};
  std::atomic<uint64_t> generation_{1};
  std::atomic<bool> injected_{false};
  std::atomic<const std::string*> folder_{nullptr};          // the current folder at the last call
  std::vector<std::unique_ptr<const std::string>> folders_;  // every one named so far
};

}  // namespace

std::shared_ptr<IDiskGuardChanges> MakeKernelDiskChangeGate() {
  const int events = OpenKernelEventSocket();
  if (events < 0) return nullptr;
  auto gate = std::make_shared<KernelDiskChangeGate>(events, ConfiguredMountTable(),
                                                     PlatformSetting("SwapTable", "/proc/swaps"));
  return gate->Watching() ? gate : nullptr;
}

}  // namespace plat
