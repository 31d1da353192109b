#include "platform/FolderRunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Files.h"
#include "platform/HostFiles.h"

namespace plat {

namespace {

// What the holder wrote: "pid <n> (<program>)"; read from the shared descriptor's
// file by its own open, so the holder's offset is not moved.
std::string HolderText(const std::string& lockPath) {
  const std::optional<std::string> text = detail::ReadHostFile(lockPath, 4096);
  std::string holder = text.value_or("");
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r' || holder.back() == ' ')) holder.pop_back();
  return holder;
}

// How long a refused run waits for the holder's name: 200 pauses of 10 ms.
constexpr int kNamingTries = 200;
constexpr useconds_t kNamingPauseUs = 10'000;

// Takes the lock of the opened lock file `fd`, trying again (bounded) while the
// holder has not named itself yet. False, with `fd` closed and `refusal` naming
// the holder or the error, when it is held by another run.
bool TakeOpened(int fd, const std::string& lockPath, const std::string& hostFolder, std::string& refusal) {
  // The holder writes its name right after it took the lock, and empties the file
  // before it lets it go: a run refused in either moment tries again (bounded)
  // until it holds the lock or can name the holder, rather than naming no one.
  std::string holder;
  for (int tries = 0;; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    const int error = errno;
    if (error == EWOULDBLOCK) holder = HolderText(lockPath);
    if (error != EWOULDBLOCK || !holder.empty() || tries >= kNamingTries) {
      ::close(fd);
      if (error != EWOULDBLOCK) refusal = "cannot lock " + lockPath + ": " + WriteErrorText(error);
      else
        refusal = "the tool folder " + hostFolder + " is in use by " +
                  (holder.empty() ? std::string("another run (it has not named itself yet)") : holder) +
                  "; one run at a time works on a folder";
      return false;
    }
    ::usleep(kNamingPauseUs);
  }
  return true;
}

// Whether `path` still names the file open on `fd`.
bool NamesFile(const std::string& path, int fd) {
  struct stat named;
  struct stat held;
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

}  // namespace

FolderRunLock::~FolderRunLock() { Release(); }

bool FolderRunLock::Take(const std::string& hostFolder, const std::string& program, std::string& refusal) {
  if (fd_ >= 0) return true;
  const std::string lockPath = (std::filesystem::path(hostFolder) / kRunLockFileName).string();
  int fd = -1;
  for (int opens = 0;; ++opens) {
    // Never through a link nor on what is no plain file: the lock empties its file.
    fd = detail::OpenPlainFile(lockPath, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
      const int error = errno;
      const std::string kind = NotPlainFileKind(lockPath);
      refusal = kind.empty() ? "cannot open the run lock " + lockPath + ": " + WriteErrorText(error)
                             : FolderFileRefusal(lockPath);
      return false;
    }
    if (!TakeOpened(fd, lockPath, hostFolder, refusal)) return false;
    // A refused run removes the lock file it made (with the folder it made) while
    // it holds it: a lock taken on the file it removed guards nothing, and the
    // folder's file of now is opened again.
    if (NamesFile(lockPath, fd) || opens >= kNamingTries) break;
    ::flock(fd, LOCK_UN);
    ::close(fd);
  }
  fd_ = fd;
  folder_ = hostFolder;
  const std::string text = "pid " + std::to_string(::getpid()) + " (" + program + ")\n";
  // The holder's name only helps the refused run's message: a lock whose name
  // could not be written still holds.
  if (::ftruncate(fd_, 0) == 0) detail::WriteAllToFd(fd_, text.data(), text.size());
  return true;
}

void FolderRunLock::Release() {
  if (fd_ < 0) return;
  if (::ftruncate(fd_, 0) != 0) {
    // Left as it is: the next holder writes its own name over it.
  }
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  folder_.clear();
}

bool FolderRunLock::HeldOn(const std::string& hostFolder) const {
  if (fd_ < 0) return false;
  std::error_code ec;
  return folder_ == hostFolder || std::filesystem::equivalent(folder_, hostFolder, ec);
}

FolderRunLock& ProgramFolderLock() {
  static FolderRunLock lock;
  return lock;
}

}  // namespace plat
