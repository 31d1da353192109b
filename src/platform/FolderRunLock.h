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
  // Whether it is held on `hostFolder` (the same folder by any name).
  bool HeldOn(const std::string& hostFolder) const;

 private:
  int fd_ = -1;
  std::string folder_;
};

// The lock a program holds on its tool folder for its whole life: the window on
// the simulated line, whose drives it loads from the folder when it starts and
// keeps until it ends. Its runs on that folder work under it and take none of
// their own; a runner on the folder meanwhile is refused naming the window.
FolderRunLock& ProgramFolderLock();

}  // namespace plat
