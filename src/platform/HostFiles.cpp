#include "platform/HostFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::detail {

namespace {
std::mutex g_hookMutex;
std::function<void(const std::string&)>& Hook() {
  static auto* hook = new std::function<void(const std::string&)>;
  return *hook;
}
std::atomic<bool> g_hookSet{false};
std::atomic<unsigned> g_tempCounter{0};

std::mutex g_faultMutex;
std::function<int(const std::string&)>& FaultHook() {
  static auto* hook = new std::function<int(const std::string&)>;
  return *hook;
}
std::atomic<bool> g_faultSet{false};

thread_local int t_lastWriteError = 0;

// The errno a test's fault hook gives for a write to `hostPath`; 0 to write.
int InjectedFault(const std::string& hostPath) {
  if (!g_faultSet.load(std::memory_order_acquire)) return 0;
  std::function<int(const std::string&)> hook;
  {
    std::lock_guard lock(g_faultMutex);
    hook = FaultHook();
  }
  return hook ? hook(hostPath) : 0;
}

// Records `error` as this thread's last write error; false, for the caller to return.
bool Failed(int error) {
  t_lastWriteError = error != 0 ? error : EIO;
  return false;
}

}  // namespace

void SetLastWriteError(int error) { t_lastWriteError = error; }

int LastHostWriteError() { return t_lastWriteError; }

void SetWriteFaultHook(std::function<int(const std::string&)> hook) {
  std::lock_guard lock(g_faultMutex);
  g_faultSet.store(static_cast<bool>(hook), std::memory_order_release);
  FaultHook() = std::move(hook);
}

bool WriteAllToFd(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t w = ::write(fd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

int OpenPlainFile(const std::string& hostPath, int openFlags, mode_t mode) {
  const int fd = ::open(hostPath.c_str(), openFlags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == ENXIO) errno = EINVAL;  // a FIFO no one reads, a device that is gone: no plain file
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  // A plain file never blocks; the flag only kept a FIFO from holding the open up.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool WriteHostFile(const std::string& hostPath, int openFlags, const void* data, size_t size) {
  int fd = OpenPlainFile(hostPath, openFlags | O_WRONLY);
  if (fd < 0) return Failed(errno);
  int error = InjectedFault(hostPath);
  if (error == 0 && !WriteAllToFd(fd, data, size)) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 || Failed(error);
}

std::optional<std::string> ReadHostFile(const std::string& hostPath, size_t maxSize) {
  // Not held up by a FIFO: what is no plain file reads as nothing (ReadHostFd).
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto data = ReadHostFd(fd, maxSize);
  ::close(fd);
  return data;
}

std::optional<std::string> ReadHostFd(int fd, size_t maxSize, const struct stat* known) {
  struct stat asked {};
  if (!known && ::fstat(fd, &asked) != 0) return std::nullopt;
  const struct stat& st = known ? *known : asked;
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxSize) return std::nullopt;
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t r = ::pread(fd, buf, sizeof buf, static_cast<off_t>(data.size()));
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (r == 0) break;
    if (data.size() + static_cast<size_t>(r) > maxSize) return std::nullopt;
    data.append(buf, static_cast<size_t>(r));
  }
  return data;
}

namespace {

// Whether the temporary files beside `target` are to be looked at now: on the first
// write of the file by this process, then at most once a minute (a killed writer's
// file is small and hidden; a folder listing at every write of a busy file was a
// good part of its cost).
constexpr auto kStaleScanInterval = std::chrono::seconds(60);
bool StaleScanDue(const std::string& target) {
  static std::mutex mutex;
  static auto* lastScan = new std::unordered_map<std::string, std::chrono::steady_clock::time_point>;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex);
  if (lastScan->size() >= 4096) lastScan->clear();  // bounded; a cleared file is scanned again
  auto [it, first] = lastScan->try_emplace(target, now);
  if (first) return true;
  if (now - it->second < kStaleScanInterval) return false;
  it->second = now;
  return true;
}

// Refuses (false, with the errno to fail with) what stands at `target` unless it
// is a plain file or nothing: a write never goes through a link nor replaces a
// folder, a FIFO or a device node. `st` and `found` say what lstat found.
bool PlainOrMissing(const std::string& target, struct stat& st, bool& found, int& error) {
  found = ::lstat(target.c_str(), &st) == 0;
  if (!found || S_ISREG(st.st_mode)) return true;
  error = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return false;
}

// This process's number, asked of the kernel once (and again in a forked child).
std::atomic<pid_t> g_processId{0};
pid_t ProcessId() {
  static const bool forgetInChild = [] {
    ::pthread_atfork(nullptr, nullptr, [] { g_processId.store(0, std::memory_order_relaxed); });
    return true;
  }();
  (void)forgetInChild;
  pid_t pid = g_processId.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = ::getpid();
    g_processId.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

}  // namespace

void RemoveStaleTempFiles(const std::string& target) {
  if (!StaleScanDue(target)) return;
  const std::string& hostPath = target;
  const size_t slash = hostPath.rfind('/');
  const std::string folder = (slash == std::string::npos) ? std::string(".") : hostPath.substr(0, slash);
  const std::string prefix = "." + ((slash == std::string::npos) ? hostPath : hostPath.substr(slash + 1)) + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // ".<name>.<pid>.<n>.tmp"
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const size_t dot = middle.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 9 || middle.find_first_not_of("0123456789.") != std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(middle.substr(0, dot)));
    if (pid == ProcessId() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;  // its writer may still be at work
    stale.push_back(folder + "/" + name);
  }
  ::closedir(dir);
  for (const std::string& path : stale) ::unlink(path.c_str());
}

namespace {

// The written temporary file under `hostPath`, which no file may have: linked to
// the name (taken only when free), or, on a file system without links, renamed
// over an empty file this call created under the name exclusively. EEXIST when a
// file has the name. The temporary file is gone afterwards.
bool PlaceAsNew(const std::string& temp, const std::string& hostPath) {
  int error = ::link(temp.c_str(), hostPath.c_str()) == 0 ? 0 : errno;
  if (error != 0 && error != EEXIST) {
    const int reserved = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = reserved < 0 ? errno : 0;
    if (reserved >= 0) ::close(reserved);
    if (error == 0 && ::rename(temp.c_str(), hostPath.c_str()) != 0) {
      error = errno;
      ::unlink(hostPath.c_str());
    }
    if (error == 0) return true;
  }
  ::unlink(temp.c_str());
  return error == 0 || Failed(error);
}

// The temporary file's rename over the target, or (replace false) its placing
// under a name no file has yet (PlaceAsNew).
bool WriteBesideThenPlace(const std::string& target, const void* data, size_t size, KnownTarget known, bool replace) {
  // A read-only file stays as it is, as the original file system would keep it; the
  // new file takes the old one's mode.
  struct stat old {};
  bool exists = known.plainFile != nullptr;
  const std::string& hostPath = target;
  if (exists) {
    old = *known.plainFile;
  } else if (int refused = 0; !PlainOrMissing(hostPath, old, exists, refused)) {
    return Failed(refused);
  }
  if (exists && !replace) return Failed(EEXIST);
  if (exists && !known.writable && ::access(hostPath.c_str(), W_OK) != 0) return Failed(errno);
  size_t slash = hostPath.rfind('/');
  std::string folder = (slash == std::string::npos) ? std::string() : hostPath.substr(0, slash + 1);
  std::string name = (slash == std::string::npos) ? hostPath : hostPath.substr(slash + 1);
  if (name.empty()) return Failed(EISDIR);
  std::string temp = folder + "." + name + "." + std::to_string(ProcessId()) + "." +
                     std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Failed(errno);
  if (exists) ::fchmod(fd, old.st_mode & 07777);
  int error = InjectedFault(hostPath);
  if (error == 0 && !WriteAllToFd(fd, static_cast<const char*>(data), size)) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && g_hookSet.load(std::memory_order_acquire)) {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(g_hookMutex);
      hook = Hook();
    }
    if (hook) hook(temp);
  }
  if (error == 0 && replace && ::rename(temp.c_str(), hostPath.c_str()) != 0) error = errno;
  if (error == 0 && !replace) return PlaceAsNew(temp, hostPath);
  if (error == 0) return true;
  ::unlink(temp.c_str());
  return Failed(error);
}

}  // namespace

bool WriteHostFileAtomic(const std::string& target, const void* data, size_t size, KnownTarget known) {
  return WriteBesideThenPlace(target, data, size, known, true);
}

bool WriteHostFileAsNew(const std::string& hostPath, const void* data, size_t size) {
  return WriteBesideThenPlace(hostPath, data, size, {}, false);
}

void SetBeforeRenameHook(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_hookSet.store(static_cast<bool>(hook), std::memory_order_release);
  Hook() = std::move(hook);
}

}  // namespace plat::detail
