// One run at a time in a tool folder: a run (the window's Start, the line runner)
// holds an exclusive lock on the folder's lock file for as long as it works on
// the folder's records and saved line. The lock is a flock() on the file, so it
// goes with its process when that dies; the holder writes its process id and
// program name into the file, and a second run is refused at once with them. The
// file is emptied again when the lock is released, so it reads the same before
// and after every run.
#pragma once

#include <string>

namespace plat {

inline constexpr const char* kRunLockFileName = "ferrodan-run.lock";

class FolderRunLock {
 public:
  FolderRunLock() = default;
  ~FolderRunLock();
  FolderRunLock(const FolderRunLock&) = delete;
  FolderRunLock& operator=(const FolderRunLock&) = delete;

  // Takes the lock of `hostFolder` for `program`. False with `refusal` naming the
  // holder ("the tool folder <folder> is in use by pid <n> (<program>)") or the
  // lock file that could not be opened. Taking it again while held is a success.
  bool Take(const std::string& hostFolder, const std::string& program, std::string& refusal);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace plat
