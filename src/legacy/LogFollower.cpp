#include "legacy/LogFollower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Paths.h"

namespace legacy {

namespace {

// Largest piece read at one poll; the rest follows at the next polls.
constexpr uint64_t kMaxPollBytes = 16u << 20;

std::string TrimRight(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
    line.pop_back();
  return line;
}

// Up to `count` bytes of the open file from `from`.
bool ReadAt(int fd, uint64_t from, uint64_t count, std::string& out) {
  out.assign(static_cast<size_t>(count), '\0');
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return true;
}

class OpenFile {
 public:
  explicit OpenFile(const std::string& hostPath) : fd_(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

LogUpdate LogFollower::Poll() {
  LogUpdate update;
  OpenFile file(plat::ToHostPath(path_));
  struct stat st {};
  if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return update;
  const Stamp now{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  if (seen_ && now == stamp_ && !moreToRead_) return update;

  // Another file at the path, or a shorter one: start over from its first line.
  if (seen_ && (now.device != stamp_.device || now.inode != stamp_.inode || now.size < stamp_.size)) {
    update.clear = consumed_ > 0 || partialShown_;
    consumed_ = 0;
    partialShown_ = false;
    partialText_.clear();
  }
  std::string bytes;
  const uint64_t count = now.size > consumed_ ? std::min(now.size - consumed_, kMaxPollBytes) : 0;
  if (!ReadAt(file.fd(), consumed_, count, bytes)) return update;
  seen_ = true;
  stamp_ = now;
  moreToRead_ = consumed_ + bytes.size() < now.size;

  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
    update.add.push_back(TrimRight(bytes.substr(start, end - start)));
  consumed_ += start;
  // An incomplete last line is shown now and replaced once it is complete (a piece
  // cut at the read limit waits for the next poll instead).
  std::string tail = moreToRead_ ? std::string() : bytes.substr(start);
  const bool tailShown = !tail.empty();
  if (tailShown) tail = TrimRight(tail);

  if (partialShown_ && update.add.empty() && tailShown && tail == partialText_) return update;
  update.dropLast = partialShown_;
  if (tailShown) update.add.push_back(tail);
  partialShown_ = tailShown;
  partialText_ = tailShown ? tail : std::string();
  return update;
}

}  // namespace legacy
