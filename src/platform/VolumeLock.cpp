#include "platform/VolumeLock.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/Debug.h"
#include "platform/DiskGuard.h"
#include "platform/DriveNumbering.h"
#include "platform/LinuxErrors.h"
#include "platform/Transport.h"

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

namespace {

size_t Depth(const std::string& mountPoint) {
  return static_cast<size_t>(std::count(mountPoint.begin(), mountPoint.end(), '/')) + (mountPoint == "/" ? 0 : 1);
}

bool MountIsOf(const MountEntry& mount, const DiskVolume& volume) { return !MountPointsOf(volume, {mount}).empty(); }

}  // namespace

DiskVolumeLock::DiskVolumeLock() = default;

DiskVolumeLock::~DiskVolumeLock() { Release(); }

bool DiskVolumeLock::Fail(uint32_t error, std::string reason) {
  lastError_ = error;
  reason_ = std::move(reason);
  DebugPrintf("Volume lock of %s: %s\n", disk_.empty() ? "?" : disk_.c_str(), reason_.c_str());
  return false;
}

bool DiskVolumeLock::Lock(const std::string& diskName) {
  Release();
  lastError_ = 0;
  reason_.clear();
  disk_ = diskName;
  const std::string sysfs = ConfiguredSysfsRoot();
  const DiskGuardFacts facts = CurrentDiskGuardFacts();
  const std::string protectedReason = ProtectedDiskReason(sysfs, diskName, facts);
  if (!protectedReason.empty()) {
    Fail(kErrorAccessDenied, "refused: " + protectedReason);
    disk_.clear();
    return false;
  }
  const std::string holders = DiskHoldersText(sysfs, diskName);
  if (!holders.empty()) {
    Fail(kErrorAccessDenied, "refused: " + holders);
    disk_.clear();
    return false;
  }
  const std::vector<MountEntry> mounts = ReadMountTable(ConfiguredMountTable());
  std::vector<DiskVolume> volumes = ListDiskVolumes(sysfs, ConfiguredDevRoot(), diskName, mounts);
  if (volumes.empty()) {
    Fail(kErrorFileNotFound, "the disk has no volume");
    disk_.clear();
    return false;
  }
  system_ = CurrentVolumeSystem();
  if (!UnmountAll(volumes, mounts)) {
    const uint32_t error = lastError_;
    const std::string reason = reason_;
    Release();
    lastError_ = error;
    reason_ = reason;
    return false;
  }
  uint32_t error = 0;
  const std::string node = JoinDevNode(ConfiguredDevRoot(), diskName);
  const int descriptor = system_->Open(node, true, error);
  if (descriptor < 0) {
    Fail(error, "cannot hold " + node + " exclusively (error " + std::to_string(error) + ")");
    disk_.clear();
    return false;
  }
  descriptor_ = descriptor;
  volumes_ = std::move(volumes);
  return true;
}

bool DiskVolumeLock::UnmountAll(const std::vector<DiskVolume>& volumes, const std::vector<MountEntry>& mounts) {
  struct Planned {
    size_t order;
    const DiskVolume* volume;
    std::string mountPoint;
  };
  std::vector<Planned> plan;
  for (size_t i = 0; i < mounts.size(); ++i) {
    for (const DiskVolume& volume : volumes) {
      if (MountIsOf(mounts[i], volume)) plan.push_back({i, &volume, mounts[i].mountPoint});
    }
  }
  // The mount tree, innermost first: a mount below another mount point is deeper;
  // of mounts on one point the latest lies on top.
  std::sort(plan.begin(), plan.end(), [](const Planned& a, const Planned& b) {
    const size_t da = Depth(a.mountPoint), db = Depth(b.mountPoint);
    return da != db ? da > db : a.order > b.order;
  });
  for (const Planned& step : plan) {
    // What is mounted on that point now, on top of everything else there.
    const std::vector<MountEntry> now = ReadMountTable(ConfiguredMountTable());
    const MountEntry* top = nullptr;
    for (const MountEntry& m : now) {
      if (m.mountPoint == step.mountPoint) top = &m;
    }
    if (top == nullptr) continue;  // gone meanwhile
    if (!MountIsOf(*top, *step.volume)) {
      return Fail(kErrorAccessDenied,
                  "refused: " + (top->source.empty() ? std::string("another file system") : top->source) +
                      " is mounted on top of " + step.volume->name + " at " + step.mountPoint);
    }
    uint32_t error = 0;
    if (!system_->Unmount(step.mountPoint, error)) {
      return Fail(error, "cannot unmount " + step.mountPoint + " (error " + std::to_string(error) + ")");
    }
  }
  return true;
}

bool DiskVolumeLock::Dismount() {
  if (!IsHeld()) return false;
  lastError_ = 0;
  reason_.clear();
  // The mounts as they are now, not as they were at the lock.
  const std::vector<MountEntry> mounts = ReadMountTable(ConfiguredMountTable());
  const std::vector<DiskVolume> volumes = ListDiskVolumes(ConfiguredSysfsRoot(), ConfiguredDevRoot(), disk_, mounts);
  const bool ok = UnmountAll(volumes, mounts);
  Release();
  return ok;
}

void DiskVolumeLock::Release() {
  if (system_ && descriptor_ >= 0) system_->Close(descriptor_);
  descriptor_ = -1;
  volumes_.clear();
  disk_.clear();
}

}  // namespace plat
