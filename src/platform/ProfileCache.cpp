#include "platform/ProfileCache.h"

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/HostFiles.h"

namespace plat::detail {

namespace {

// A file changed less than this long before it was read may change again within
// the same time-stamp tick; such an entry is re-read on every use until it ages.
std::atomic<long long> g_racyWindowNs{2'000'000'000LL};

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
  std::shared_ptr<const ini::IniDocument> doc;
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

std::mutex g_mutex;
std::map<std::string, Entry>& Cache() {
  static auto* cache = new std::map<std::string, Entry>;
  return *cache;
}
std::atomic<unsigned long long> g_parses{0};

}  // namespace

std::shared_ptr<const ini::IniDocument> CachedIniDocument(const std::string& hostPath) {
  Stamp before;
  if (!StampOf(hostPath, before)) {
    std::lock_guard lock(g_mutex);
    Cache().erase(hostPath);
    return nullptr;
  }
  {
    std::lock_guard lock(g_mutex);
    auto it = Cache().find(hostPath);
    if (it != Cache().end() && it->second.trusted && it->second.stamp == before) return it->second.doc;
  }
  long long readAt = RealNowNs();
  auto text = ReadHostFile(hostPath, kMaxSettingsFileSize);
  if (!text) return nullptr;
  auto doc = std::make_shared<const ini::IniDocument>(ini::IniDocument::Parse(*text));
  g_parses.fetch_add(1, std::memory_order_relaxed);
  Stamp after;
  // Only keep the parse when the file did not change while it was read.
  if (StampOf(hostPath, after) && after == before) {
    bool trusted = readAt - std::max(before.mtimeNs, before.ctimeNs) > g_racyWindowNs.load(std::memory_order_relaxed);
    std::lock_guard lock(g_mutex);
    Cache()[hostPath] = Entry{before, trusted, doc};
  }
  return doc;
}

void DropCachedIniDocument(const std::string& hostPath) {
  std::lock_guard lock(g_mutex);
  if (hostPath.empty())
    Cache().clear();
  else
    Cache().erase(hostPath);
}

void SetCacheRacyWindowNs(long long ns) { g_racyWindowNs.store(ns, std::memory_order_relaxed); }

unsigned long long IniParseCount() { return g_parses.load(std::memory_order_relaxed); }

}  // namespace plat::detail
