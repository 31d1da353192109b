#include "platform/ProfileCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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
  // A read that starts after this moment may trust `stamp`: a later change of the
  // file would give it other times.
  long long trustFromNs = 0;
  bool trusted = false;
  std::shared_ptr<const ini::IniIndex> doc;
  // Whether the file system of stamp.dev keeps nanosecond time stamps, as its
  // statfs said: -1 not asked (the stamp's times had no fraction), 0 no, 1 yes.
  int fineFs = -1;
};

long long Ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

Stamp StampFrom(const struct stat& st) {
  return Stamp{st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
}

// The stamp of the regular file at `path`.
bool StampOf(const std::string& path, Stamp& s) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  s = StampFrom(st);
  return true;
}

long long NowNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return Ns(t);
}

// The time a read starts, to tell whether a stamp can be trusted. The coarse clock
// (cheaper, at most a tick behind, so never later than the time) settles it while
// the entry's window is far from over; otherwise the precise clock.
long long ReadStartNs(const Entry* known) {
  long long coarse = NowNs(CLOCK_REALTIME_COARSE);
  if (known && coarse < known->trustFromNs - kFineWindowNs) return coarse;
  return NowNs(CLOCK_REALTIME);
}

// Local file systems known to keep nanosecond time stamps (network file systems
// take their times from a server whose clock and resolution are unknown).
bool KeepsFineTimeStamps(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2/3/4
    case 0x01021994UL:  // tmpfs
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x794C7630UL:  // overlayfs
    case 0xF2F52010UL:  // f2fs
      return true;
    default: return false;
  }
}

// When reads may trust the stamp `s`; `statfs` asks for the file's file system
// unless `fineFs` (the answer kept for the same device, see Entry) already tells.
// A file whose times have no fraction of a second is on a volume that keeps whole
// seconds.
template <typename StatFs>
long long TrustFromNs(const Stamp& s, StatFs statfs, int& fineFs) {
  long long window = g_racyWindowNs.load(std::memory_order_relaxed);
  if (window < 0) {
    struct statfs fs {};
    bool whole = s.mtimeNs % 1'000'000'000LL == 0 && s.ctimeNs % 1'000'000'000LL == 0;
    if (!whole && fineFs < 0) fineFs = statfs(fs) && KeepsFineTimeStamps(fs) ? 1 : 0;
    window = !whole && fineFs == 1 ? kFineWindowNs : kCoarseWindowNs;
  }
  return std::max(s.mtimeNs, s.ctimeNs) + window;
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

void Store(const std::string& hostPath, Entry entry) {
  std::unique_lock lock(g_mutex);
  Cache()[hostPath] = std::move(entry);
}

void Forget(const std::string& hostPath) {
  std::unique_lock lock(g_mutex);
  Cache().erase(hostPath);
}

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

enum class Content { Same, Changed, Unreadable };

// Reads the open file `fd` (`size` bytes by its fstat) to its end and compares it
// with `cached` on the way, in the buffer a plain read would use; only a file that
// differs is copied out, whole, into `text`. A read that gives fewer bytes than
// asked and brings the total to `size` has met the end of the file: a file grown
// since the fstat would have given more.
Content ReadComparing(int fd, std::string_view cached, size_t size, std::string& text) {
  char buf[65536];
  size_t matched = 0, total = 0;
  bool same = true;
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Content::Unreadable;
    }
    if (r == 0) break;
    auto n = static_cast<size_t>(r);
    total += n;
    bool end = n < sizeof buf && total == size;
    if (same) {
      if (n <= cached.size() - matched && std::memcmp(cached.data() + matched, buf, n) == 0) {
        matched += n;
        if (end) break;
        continue;
      }
      same = false;
      text.reserve(std::max(size, matched + n));
      text.assign(cached.data(), matched);
    }
    if (text.size() + n > kMaxSettingsFileSize) return Content::Unreadable;
    text.append(buf, n);
    if (end) break;
  }
  if (same && matched == cached.size()) return Content::Same;
  if (same) text.assign(cached.data(), matched);  // the file is a shorter part of it
  return Content::Changed;
}

// Reads `hostPath`, whose cache entry (if any) is `known`, and keeps what it learnt.
std::shared_ptr<const ini::IniIndex> ReadAndKeep(const std::string& hostPath, const Entry* known) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (known) Forget(hostPath);
    return nullptr;
  }
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxSettingsFileSize) {
    if (known) Forget(hostPath);
    return nullptr;
  }
  Stamp before = StampFrom(st);
  long long readAt = ReadStartNs(known);
  std::string text;
  std::string_view cached = known ? known->doc->Text() : std::string_view();
  Content content = ReadComparing(fd, cached, static_cast<size_t>(st.st_size), text);
  if (content == Content::Unreadable) return nullptr;
  if (!known) content = Content::Changed;  // an empty file is "the same" as no text
  bool sameStamp = known && known->stamp == before;
  // Unchanged and still too recent to trust: nothing new to keep.
  if (content == Content::Same && sameStamp && readAt <= known->trustFromNs) return known->doc;
  auto doc = content == Content::Same ? known->doc : Parse(std::move(text));
  // Only keep the parse when the file did not change while it was read.
  struct stat after {};
  if (::fstat(fd, &after) == 0 && StampFrom(after) == before) {
    int fineFs = known && known->stamp.dev == before.dev ? known->fineFs : -1;
    long long trustFrom = sameStamp ? known->trustFromNs
                                    : TrustFromNs(
                                          before, [fd](struct statfs& fs) { return ::fstatfs(fd, &fs) == 0; }, fineFs);
    Store(hostPath, Entry{before, trustFrom, readAt > trustFrom, doc, fineFs});
  }
  return doc;
}

}  // namespace

std::shared_ptr<const ini::IniIndex> CachedIniDocument(const std::string& hostPath) {
  Entry known;
  bool haveEntry = false;
  {
    std::shared_lock lock(g_mutex);
    auto it = Cache().find(hostPath);
    if (it != Cache().end()) {
      known = it->second;
      haveEntry = true;
    }
  }
  if (!haveEntry || known.trusted) {
    // One stat tells whether a trusted parse still holds, and keeps reads of what
    // is not a regular file from opening it.
    Stamp now;
    if (!StampOf(hostPath, now)) {
      if (haveEntry) Forget(hostPath);
      return nullptr;
    }
    if (haveEntry && now == known.stamp) return known.doc;
  }
  // An entry not yet trusted was a regular file a moment ago: the read itself
  // shows whether it still holds.
  return ReadAndKeep(hostPath, haveEntry ? &known : nullptr);
}

void StoreWrittenIniDocument(const std::string& hostPath, const std::string& readPath, std::string text) {
  // Not trusted: the stamp taken here could already be of a later writer's file,
  // so readers compare the bytes until the time stamps can be trusted. It is kept
  // under the path the readers of the file use.
  Stamp stamp, read;
  if (!StampOf(hostPath, stamp)) {
    DropCachedIniDocument(hostPath);
    DropCachedIniDocument(readPath);
    return;
  }
  // A relative readers' path that is the host path's tail names the written file
  // (unless the current folder moved between the two translations: the next read's
  // stamp check then misses); any other is asked for its stamp.
  const bool sameName =
      readPath == hostPath || (!readPath.empty() && readPath[0] != '/' && hostPath.size() > readPath.size() + 1 &&
                               hostPath.ends_with(readPath) && hostPath[hostPath.size() - readPath.size() - 1] == '/');
  const std::string& key = sameName || (StampOf(readPath, read) && read == stamp) ? readPath : hostPath;
  // The entry this replaces knows the file system when it is of the same device.
  int fineFs = -1;
  {
    std::shared_lock lock(g_mutex);
    auto it = Cache().find(key);
    if (it != Cache().end() && it->second.stamp.dev == stamp.dev) fineFs = it->second.fineFs;
  }
  long long trustFrom = TrustFromNs(
      stamp, [&hostPath](struct statfs& fs) { return ::statfs(hostPath.c_str(), &fs) == 0; }, fineFs);
  Store(key, Entry{stamp, trustFrom, false, Parse(std::move(text)), fineFs});
}

void DropCachedIniDocument(const std::string& hostPath) {
  std::unique_lock lock(g_mutex);
  if (hostPath.empty()) Cache().clear();
  else Cache().erase(hostPath);
}

void SetCacheRacyWindowNs(long long ns) {
  g_racyWindowNs.store(ns, std::memory_order_relaxed);
  DropCachedIniDocument({});  // the entries' trust was worked out with the old window
}

unsigned long long IniParseCount() { return g_parses.load(std::memory_order_relaxed); }

}  // namespace plat::detail
