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
//                step fails, what is held is released, every mount the lock took
//                away is mounted again as it was (same file system type, source
//                and options; the latest taken first back), and Lock fails with
//                the reason in words: a mount or a disk the kernel keeps in use is
//                "busy", with the processes that hold files on it when /proc
//                names them. A disk without volumes is first opened exclusively:
//                only a disk nothing holds (not even a file system mounted in
//                another mount namespace, which this table does not show) is
//                reported as having no volume.
//   Dismount()   unmounts whatever of the disk the mount table shows now (with
//                the same checks and the same giving back; nothing, while the
//                hold kept it away), then releases. False when nothing was held
//                or an unmount failed.
//   Release()    closes the hold without unmounting (also done by the destructor).
//
// A disk without volumes is not locked. The operating-system calls go through
// IVolumeSystem, which tests replace; every refusal is written to the debug
// output with its reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/VolumeTable.h"

namespace plat {

// The error the volume system gives for a device or mount the kernel keeps in
// use (EBUSY): "the file is in use by another process".
inline constexpr uint32_t kErrorVolumeBusy = 32;

class IVolumeSystem {
 public:
  virtual ~IVolumeSystem() = default;
  // A descriptor (>= 0) or -1 with a Windows-style error number.
  virtual int Open(const std::string& node, bool exclusive, uint32_t& osError) = 0;
  virtual void Close(int descriptor) = 0;
  virtual bool Unmount(const std::string& mountPoint, uint32_t& osError) = 0;
  // mount(2); the base refuses (kErrorNotSupported).
  virtual bool Mount(const std::string& source, const std::string& target, const std::string& fsType,
                     unsigned long flags, const std::string& data, uint32_t& osError);
  // Who holds files on the file systems of these device numbers ("8:17"):
  // "pid 812 (sleep), pid 901 (bash)"; empty when none is known (the base).
  virtual std::string BusyHolders(const std::vector<std::string>& deviceIds);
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
  // first refusal or failure, with what it unmounted mounted again.
  bool UnmountAll(const std::vector<DiskVolume>& volumes, const std::vector<MountEntry>& mounts);
  // Mounts again what `taken` lists (in unmount order), the latest first; the
  // mounts it could not give back are added to the reason.
  void GiveBack(const std::vector<std::pair<DiskVolume, MountEntry>>& taken);
  bool Fail(uint32_t error, std::string reason);
  bool FailLock(uint32_t error, std::string reason);

  std::shared_ptr<IVolumeSystem> system_;
  std::string disk_;
  std::vector<DiskVolume> volumes_;
  // What the running Lock or Dismount unmounted, in order, with the mount as it was.
  std::vector<std::pair<DiskVolume, MountEntry>> taken_;
  int descriptor_ = -1;
  uint32_t lastError_ = 0;
  std::string reason_;
};

}  // namespace plat
