#include "platform/ProfileCache.h"

#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/HostFiles.h"

namespace plat::detail {

namespace {

// A fixed window set by a test, or negative: by the file system.
std::atomic<long long> g_racyWindowNs{-1};

constexpr long long kCoarseWindowNs = 2'000'000'000LL;
// File systems with nanosecond time stamps still take them from the kernel's coarse
// clock, which moves once a tick (10 ms at the slowest tick rate).
constexpr long long kFineWindowNs = 50'000'000LL;

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  long long ctimeNs = 0;
  bool operator==(const Stamp&) const = default;
};

struct Entry {
  Stamp stamp;
  bool trusted = false;
  std::shared_ptr<const ini::IniIndex> doc;
};

long long Ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

bool StampOf(const std::string& path, Stamp& s) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = Ns(st.st_mtim);
  s.ctimeNs = Ns(st.st_ctim);
  return true;
}

long long RealNowNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

// Local file systems known to keep nanosecond time stamps (network file systems
// take their times from a server whose clock and resolution are unknown). A file
// whose times have no fraction of a second is on a volume that keeps whole seconds.
bool HasFineTimeStamps(const std::string& path, const Stamp& s) {
  if (s.mtimeNs % 1'000'000'000LL == 0 && s.ctimeNs % 1'000'000'000LL == 0) return false;
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2/3/4
    case 0x01021994UL:  // tmpfs
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x794C7630UL:  // overlayfs
    case 0xF2F52010UL:  // f2fs
      return true;
    default:
      return false;
  }
}

long long RacyWindowNs(const std::string& path, const Stamp& s) {
  long long fixed = g_racyWindowNs.load(std::memory_order_relaxed);
  if (fixed >= 0) return fixed;
  return HasFineTimeStamps(path, s) ? kFineWindowNs : kCoarseWindowNs;
}

std::shared_mutex g_mutex;
std::unordered_map<std::string, Entry>& Cache() {
  static auto* cache = new std::unordered_map<std::string, Entry>;
  return *cache;
}
std::atomic<unsigned long long> g_parses{0};

std::shared_ptr<const ini::IniIndex> Parse(std::string text) {
  g_parses.fetch_add(1, std::memory_order_relaxed);
  return std::make_shared<const ini::IniIndex>(std::move(text));
}

}  // namespace

std::shared_ptr<const ini::IniIndex> CachedIniDocument(const std::string& hostPath) {
  Stamp before;
  if (!StampOf(hostPath, before)) {
    std::unique_lock lock(g_mutex);
    Cache().erase(hostPath);
    return nullptr;
  }
  std::shared_ptr<const ini::IniIndex> known;  // the cached parse, not yet confirmed
  {
    std::shared_lock lock(g_mutex);
    auto it = Cache().find(hostPath);
    if (it != Cache().end() && it->second.stamp == before) {
      if (it->second.trusted) return it->second.doc;
      known = it->second.doc;
    }
  }
  long long readAt = RealNowNs();
  auto text = ReadHostFile(hostPath, kMaxSettingsFileSize);
  if (!text) return nullptr;
  // The same bytes as the cached parse: no need to parse them again.
  auto doc = (known && known->Text() == *text) ? known : Parse(std::move(*text));
  Stamp after;
  // Only keep the parse when the file did not change while it was read.
  if (StampOf(hostPath, after) && after == before) {
    bool trusted = readAt - std::max(before.mtimeNs, before.ctimeNs) > RacyWindowNs(hostPath, before);
    if (doc == known && !trusted) return doc;  // the entry stays as it is
    std::unique_lock lock(g_mutex);
    Cache()[hostPath] = Entry{before, trusted, doc};
  }
  return doc;
}

void StoreWrittenIniDocument(const std::string& hostPath, std::string text) {
  // Not trusted: the stamp taken here could already be of a later writer's file,
  // so readers compare the bytes until the time stamps can be trusted.
  Stamp stamp;
  if (!StampOf(hostPath, stamp)) {
    DropCachedIniDocument(hostPath);
    return;
  }
  auto doc = Parse(std::move(text));
  std::unique_lock lock(g_mutex);
  Cache()[hostPath] = Entry{stamp, false, std::move(doc)};
}

void DropCachedIniDocument(const std::string& hostPath) {
  std::unique_lock lock(g_mutex);
  if (hostPath.empty())
    Cache().clear();
  else
    Cache().erase(hostPath);
}

void SetCacheRacyWindowNs(long long ns) { g_racyWindowNs.store(ns, std::memory_order_relaxed); }

unsigned long long IniParseCount() { return g_parses.load(std::memory_order_relaxed); }

}  // namespace plat::detail
