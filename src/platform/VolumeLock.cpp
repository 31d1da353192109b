#include "platform/VolumeLock.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/DriveNumbering.h"
#include "platform/LinuxErrors.h"

namespace plat {

namespace {

class RealVolumeSystem : public IVolumeSystem {
 public:
  int Open(const std::string& node, bool exclusive, uint32_t& osError) override {
    int flags = O_RDONLY | O_CLOEXEC | (exclusive ? O_EXCL : 0);
    int fd = ::open(node.c_str(), flags);
    osError = fd < 0 ? WindowsErrorFromErrno(errno) : 0;
    return fd;
  }
  void Close(int descriptor) override {
    if (descriptor >= 0) ::close(descriptor);
  }
  bool Unmount(const std::string& mountPoint, uint32_t& osError) override {
    if (::umount2(mountPoint.c_str(), UMOUNT_NOFOLLOW) == 0) {
      osError = 0;
      return true;
    }
    osError = WindowsErrorFromErrno(errno);
    return false;
  }
};

std::mutex& SystemMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<IVolumeSystem>& InstalledSystem() {
  static std::shared_ptr<IVolumeSystem> system;
  return system;
}

}  // namespace

std::shared_ptr<IVolumeSystem> CurrentVolumeSystem() {
  std::lock_guard<std::mutex> lock(SystemMutex());
  if (!InstalledSystem()) InstalledSystem() = std::make_shared<RealVolumeSystem>();
  return InstalledSystem();
}

std::shared_ptr<IVolumeSystem> SwapVolumeSystem(std::shared_ptr<IVolumeSystem> system) {
  std::lock_guard<std::mutex> lock(SystemMutex());
  std::shared_ptr<IVolumeSystem> previous = InstalledSystem();
  InstalledSystem() = std::move(system);
  return previous;
}

DiskVolumeLock::DiskVolumeLock() = default;

DiskVolumeLock::~DiskVolumeLock() { Release(); }

bool DiskVolumeLock::Lock(const std::string& diskName) {
  Release();
  lastError_ = 0;
  std::vector<DiskVolume> volumes = ListDiskVolumes(ConfiguredSysfsRoot(), ConfiguredDevRoot(), diskName,
                                                    ReadMountTable(ConfiguredMountTable()));
  if (volumes.empty()) {
    lastError_ = 2;  // no volume on this disk
    return false;
  }
  system_ = CurrentVolumeSystem();
  disk_ = diskName;
  for (DiskVolume& volume : volumes) {
    Held held;
    held.exclusive = volume.mountPoints.empty();
    uint32_t error = 0;
    held.descriptor = system_->Open(volume.node, held.exclusive, error);
    if (held.descriptor < 0) {
      Release();
      lastError_ = error;
      return false;
    }
    held.volume = std::move(volume);
    held_.push_back(std::move(held));
  }
  return true;
}

bool DiskVolumeLock::Dismount() {
  if (held_.empty()) return false;
  // The mounts as they are now, not as they were at the lock.
  std::vector<MountEntry> mounts = ReadMountTable(ConfiguredMountTable());
  bool ok = true;
  for (const Held& held : held_) {
    std::vector<std::string> points = MountPointsOf(held.volume, mounts);
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
      uint32_t error = 0;
      if (!system_->Unmount(*it, error)) {
        ok = false;
        lastError_ = error;
      }
    }
  }
  Release();
  return ok;
}

void DiskVolumeLock::Release() {
  for (Held& held : held_) {
    if (system_ && held.descriptor >= 0) system_->Close(held.descriptor);
    held.descriptor = -1;
  }
  held_.clear();
  disk_.clear();
}

}  // namespace plat
