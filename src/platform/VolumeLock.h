// Holding and dismounting the volumes of one disk (the drive under test), so that
// no file system writes to it while the tool writes it raw, and so that the PC
// forgets the old file-system view once the tool is done.
//
//   Lock(disk)   every volume of the disk (VolumeTable.h) is opened and held: an
//                unmounted one exclusively (nothing can mount or claim it while it
//                is held), a mounted one shared (the kernel refuses an exclusive
//                open while its file system is mounted). When one open fails,
//                everything opened so far is closed again and Lock fails.
//   Dismount()   unmounts every mount of the held volumes that the mount table
//                shows now (the latest mount first), then closes all of them.
//                Closing happens whether or not every unmount succeeded.
//   Release()    closes without unmounting (also done by the destructor).
//
// Only volumes that sysfs lists for the disk are ever opened or unmounted. The
// operating-system calls go through IVolumeSystem, which tests replace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/VolumeTable.h"

namespace plat {

class IVolumeSystem {
 public:
  virtual ~IVolumeSystem() = default;
  // A descriptor (>= 0) or -1 with a Windows-style error number.
  virtual int Open(const std::string& node, bool exclusive, uint32_t& osError) = 0;
  virtual void Close(int descriptor) = 0;
  virtual bool Unmount(const std::string& mountPoint, uint32_t& osError) = 0;
};

// The installed one (the real calls unless a test installed its own).
std::shared_ptr<IVolumeSystem> CurrentVolumeSystem();
// nullptr: back to the real calls. Returns the previous one.
std::shared_ptr<IVolumeSystem> SwapVolumeSystem(std::shared_ptr<IVolumeSystem> system);

class DiskVolumeLock {
 public:
  struct Held {
    DiskVolume volume;
    int descriptor = -1;
    bool exclusive = false;
  };

  DiskVolumeLock();
  ~DiskVolumeLock();
  DiskVolumeLock(const DiskVolumeLock&) = delete;
  DiskVolumeLock& operator=(const DiskVolumeLock&) = delete;

  // A lock already held is released first. False (nothing held) when the disk has
  // no volume or one of them cannot be opened.
  bool Lock(const std::string& diskName);
  // False when nothing is held or an unmount failed; nothing is held afterwards.
  bool Dismount();
  void Release();

  bool IsHeld() const { return !held_.empty(); }
  const std::string& Disk() const { return disk_; }
  const std::vector<Held>& Volumes() const { return held_; }
  uint32_t LastError() const { return lastError_; }

 private:
  std::shared_ptr<IVolumeSystem> system_;
  std::string disk_;
  std::vector<Held> held_;
  uint32_t lastError_ = 0;
};

}  // namespace plat
