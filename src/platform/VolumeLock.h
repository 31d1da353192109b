// Taking the drive under test away from the PC's file systems while the tool
// writes it raw, so that nothing the PC mounted writes to it during the run or
// flushes onto it afterwards.
//
//   Lock(disk)   refuses a disk the tool must never touch (DiskGuard.h: root,
//                the tool's folders, active swap, not below a USB port) and a disk
//                that LVM, RAID or dm-crypt holds (the holders are named in the
//                log). Otherwise every mount of the disk's volumes (VolumeTable.h)
//                is unmounted, the innermost first (a mount below another mount
//                point of the disk goes before it; of mounts stacked on one point,
//                the latest first), and the whole disk is opened exclusively and
//                held: nothing can mount or claim it, or any part of it, until it
//                is released. Before each unmount the mount at that point must
//                still be the volume's own (something mounted on top of it would
//                be removed in its place): otherwise the lock is refused. When a
//                step fails, what is held is released and Lock fails.
//   Dismount()   unmounts whatever of the disk the mount table shows now (with
//                the same checks; nothing, while the hold kept it away), then
//                releases. False when nothing was held or an unmount failed.
//   Release()    closes the hold without unmounting (also done by the destructor).
//
// A disk without volumes is not locked. The operating-system calls go through
// IVolumeSystem, which tests replace; every refusal is written to the debug
// output with its reason.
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
  DiskVolumeLock();
  ~DiskVolumeLock();
  DiskVolumeLock(const DiskVolumeLock&) = delete;
  DiskVolumeLock& operator=(const DiskVolumeLock&) = delete;

  // A lock already held is released first. False (nothing held) when the disk is
  // protected or held by another layer, has no volume, or a step failed.
  bool Lock(const std::string& diskName);
  bool Dismount();
  void Release();

  bool IsHeld() const { return descriptor_ >= 0; }
  const std::string& Disk() const { return disk_; }
  // The volumes of the disk at the lock.
  const std::vector<DiskVolume>& Volumes() const { return volumes_; }
  uint32_t LastError() const { return lastError_; }
  // Why the last Lock or Dismount failed; empty after a success.
  const std::string& LastReason() const { return reason_; }

 private:
  // Unmounts every mount of `volumes` in `mounts`, innermost first; false at the
  // first refusal or failure.
  bool UnmountAll(const std::vector<DiskVolume>& volumes, const std::vector<MountEntry>& mounts);
  bool Fail(uint32_t error, std::string reason);

  std::shared_ptr<IVolumeSystem> system_;
  std::string disk_;
  std::vector<DiskVolume> volumes_;
  int descriptor_ = -1;
  uint32_t lastError_ = 0;
  std::string reason_;
};

}  // namespace plat
