/*
 * Takes a disk away from the file systems mounted on it and holds it through an exclusively opened
 * descriptor. Lock first checks that the disk may be touched, then lists its volumes, unmounts
 * them and opens the whole disk; a failure after the first unmount mounts everything taken so far
 * again. The list taken_ links these steps: UnmountAll fills it in unmount order and GiveBack
 * walks it backwards. System calls go through an exchangeable IVolumeSystem, whose installed
 * instance is guarded by a mutex. The lock object itself has no mutex, so its calls must not
 * overlap.
 */
#include "platform/VolumeLock.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "platform/Debug.h"
#include "platform/DiskGuard.h"
#include "platform/DriveNumbering.h"
#include "platform/LinuxErrors.h"
#include "platform/MountOptions.h"
#include "platform/Transport.h"

namespace plat {

namespace {

namespace fs = std::filesystem;

// EBUSY gets a number of its own because HoldRefusal and UnmountAll test for it before they look
// for the processes in the way.
uint32_t VolumeErrorFromErrno(int error) { return error == EBUSY ? kErrorVolumeBusy : WindowsErrorFromErrno(error); }

// "8:17" -> device number; false for anything else.
bool ParseDeviceId(const std::string& id, dev_t& device) {
  unsigned major = 0, minor = 0;
  char tail = 0;
  // The extra %c catches trailing text: "8:17" converts two items and passes, "8:17x" converts
  // three and "8" one, and both are refused.
  if (std::sscanf(id.c_str(), "%u:%u%c", &major, &minor, &tail) != 2) return false;
  device = makedev(major, minor);
  return true;
}

// stat follows the links in /proc, so st_dev is the file system the target lies on. An open device
// node lies on the file system of /dev instead, so for block devices st_rdev, the device it stands
// for, is compared too. A path that cannot be read, as when the process has ended, counts as not
// holding.
bool StatHolds(const std::string& path, const std::set<dev_t>& devices) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return devices.count(st.st_dev) != 0 || (S_ISBLK(st.st_mode) && devices.count(st.st_rdev) != 0);
}

class RealVolumeSystem : public IVolumeSystem {
 public:
  int Open(const std::string& node, bool exclusive, uint32_t& osError) override {
    // On a block device, O_EXCL without O_CREAT makes Linux refuse with EBUSY while the device is
    // mounted or otherwise claimed. O_CLOEXEC keeps the descriptor out of programs started later,
    // which would otherwise prolong the hold.
    int flags = O_RDONLY | O_CLOEXEC | (exclusive ? O_EXCL : 0);
    int fd = ::open(node.c_str(), flags);
    osError = fd < 0 ? VolumeErrorFromErrno(errno) : 0;
    return fd;
  }
  void Close(int descriptor) override {
    if (descriptor >= 0) ::close(descriptor);
  }
  bool Unmount(const std::string& mountPoint, uint32_t& osError) override {
    // No lazy or forced unmount is asked for: a mount in use must fail as busy, not be detached
    // while files on it are still being written. UMOUNT_NOFOLLOW refuses to go through a symbolic
    // link at the mount point.
    if (::umount2(mountPoint.c_str(), UMOUNT_NOFOLLOW) == 0) {
      osError = 0;
      return true;
    }
    osError = VolumeErrorFromErrno(errno);
    return false;
  }
  bool Mount(const std::string& source, const std::string& target, const std::string& fsType, unsigned long flags,
             const std::string& data, uint32_t& osError) override {
    // Bind and remount calls pass an empty type and empty data, which reach the kernel as null
    // pointers.
    if (::mount(source.c_str(), target.c_str(), fsType.empty() ? nullptr : fsType.c_str(), flags,
                data.empty() ? nullptr : data.c_str()) == 0) {
      osError = 0;
      return true;
    }
    osError = VolumeErrorFromErrno(errno);
    return false;
  }
  // The processes whose current or root folder, program or open files lie on
  // those file systems (or that hold the devices themselves open), from /proc.
  std::string BusyHolders(const std::vector<std::string>& deviceIds) override {
    constexpr size_t kMostNamed = 5;
    std::set<dev_t> devices;
    for (const std::string& id : deviceIds) {
      dev_t device = 0;
      if (ParseDeviceId(id, device)) devices.insert(device);
    }
    std::vector<std::string> named;
    size_t more = 0;
    std::error_code error;
    // With the error_code form, a /proc that cannot be opened gives no entries and so an empty
    // text, not an exception.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string pid = entry.path().filename().string();
      if (pid.empty() ||
          !std::all_of(pid.begin(), pid.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        continue;
      const std::string dir = entry.path().string();
      bool holds =
          StatHolds(dir + "/cwd", devices) || StatHolds(dir + "/root", devices) || StatHolds(dir + "/exe", devices);
      std::error_code fdError;
      for (const auto& fd : fs::directory_iterator(dir + "/fd", fdError)) {
        if (holds) break;
        holds = StatHolds(fd.path().string(), devices);
      }
      if (!holds) continue;
      // Holders past the fifth are only counted: seven give five names followed by " and 2 more".
      if (named.size() == kMostNamed) {
        ++more;
        continue;
      }
      std::string comm;
      std::ifstream in(dir + "/comm");
      std::getline(in, comm);
      named.push_back("pid " + pid + (comm.empty() ? std::string() : " (" + comm + ")"));
    }
    std::string text;
    for (const std::string& n : named) text += (text.empty() ? "" : ", ") + n;
    if (more > 0) text += " and " + std::to_string(more) + " more";
    return text;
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

bool IVolumeSystem::Mount(const std::string&, const std::string&, const std::string&, unsigned long, const std::string&,
                          uint32_t& osError) {
  osError = kErrorNotSupported;
  return false;
}

std::string IVolumeSystem::BusyHolders(const std::vector<std::string>&) { return {}; }

std::shared_ptr<IVolumeSystem> CurrentVolumeSystem() {
  std::lock_guard<std::mutex> lock(SystemMutex());
  // Created lazily, which is also how a swap to nullptr brings the real calls back.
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
  // "/" gives 1, "/mnt" 2 and "/mnt/a" 3. Without the special case "/" would rank level with
  // "/mnt", although everything else is mounted below it.
  return static_cast<size_t>(std::count(mountPoint.begin(), mountPoint.end(), '/')) + (mountPoint == "/" ? 0 : 1);
}

// Asks MountPointsOf about a single entry, so that planning, the check before each unmount and the
// remount all follow one rule of ownership.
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

// Clears the disk name only after Fail has printed it.
bool DiskVolumeLock::FailLock(uint32_t error, std::string reason) {
  Fail(error, std::move(reason));
  disk_.clear();
  return false;
}

namespace {

// An empty result, when sysfs has no such file, makes HoldRefusal leave out the search for
// processes.
std::string DiskDeviceId(const std::string& sysfs, const std::string& diskName) {
  std::ifstream in(sysfs + "/block/" + diskName + "/dev");
  std::string id;
  std::getline(in, id);
  return id;
}

// Why the whole disk cannot be held, in words.
std::string HoldRefusal(IVolumeSystem& system, const std::string& node, const std::string& deviceId, uint32_t error) {
  std::string text = "cannot hold " + node + " exclusively (error " + std::to_string(error) + ")";
  if (error != kErrorVolumeBusy) return text;
  text +=
      ": busy, the kernel keeps the disk in use (opened exclusively elsewhere, or a file system of it is"
      " mounted where this mount table does not show it, as in another mount namespace)";
  const std::string holders = deviceId.empty() ? std::string() : system.BusyHolders({deviceId});
  if (!holders.empty()) text += "; in use by " + holders;
  return text;
}

}  // namespace

// The refusals come before anything is changed, so they need no undoing. From UnmountAll on, each
// failure must end with the mounts given back and disk_ empty.
bool DiskVolumeLock::Lock(const std::string& diskName) {
  Release();
  lastError_ = 0;
  reason_.clear();
  taken_.clear();
  disk_ = diskName;
  const std::string sysfs = ConfiguredSysfsRoot();
  const DiskGuardFacts facts = CurrentDiskGuardFacts();
  const std::string protectedReason = ProtectedDiskReason(sysfs, diskName, facts);
  if (!protectedReason.empty()) return FailLock(kErrorAccessDenied, "refused: " + protectedReason);
  const std::string holders = DiskHoldersText(sysfs, diskName);
  if (!holders.empty()) return FailLock(kErrorAccessDenied, "refused: " + holders);
  const std::vector<MountEntry> mounts = ReadMountTable(ConfiguredMountTable());
  std::vector<DiskVolume> volumes = ListDiskVolumes(sysfs, ConfiguredDevRoot(), diskName, mounts);
  // Kept in the object so that Release closes the descriptor through the same system that opened
  // it, even if another one is installed meanwhile.
  system_ = CurrentVolumeSystem();
  const std::string node = JoinDevNode(ConfiguredDevRoot(), diskName);
  uint32_t error = 0;
  if (volumes.empty()) {
    // Nothing this mount table shows: the disk has no volume only when nothing
    // at all keeps it in use.
    const int probe = system_->Open(node, true, error);
    if (probe < 0) return FailLock(error, HoldRefusal(*system_, node, DiskDeviceId(sysfs, diskName), error));
    system_->Close(probe);
    return FailLock(kErrorFileNotFound, "the disk has no volume");
  }
  // UnmountAll has already set the error and the reason and mounted again what it took, so only
  // the name is left to clear.
  if (!UnmountAll(volumes, mounts)) {
    disk_.clear();
    return false;
  }
  // Must follow the unmounting, since a mounted partition would make the exclusive open of the
  // whole disk fail as busy.
  const int descriptor = system_->Open(node, true, error);
  if (descriptor < 0) {
    Fail(error, HoldRefusal(*system_, node, DiskDeviceId(sysfs, diskName), error));
    // Needs the reason set by Fail, which it extends, and the disk name, which it prints; so it
    // stands between Fail and the clearing.
    GiveBack(taken_);
    disk_.clear();
    return false;
  }
  // The list serves only to undo a failed attempt. After a success the volumes stay unmounted, and
  // Release does not mount them again.
  taken_.clear();
  descriptor_ = descriptor;
  volumes_ = std::move(volumes);
  return true;
}

bool DiskVolumeLock::UnmountAll(const std::vector<DiskVolume>& volumes, const std::vector<MountEntry>& mounts) {
  // The volume pointer refers into the caller's vector, which must stay unchanged while the plan
  // is in use.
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
    // For example "/mnt/a/b" (depth 4) goes before "/mnt/a" (depth 3), and of two mounts on
    // "/mnt/a" at table positions 5 and 9 the one at 9 goes first.
    const size_t da = Depth(a.mountPoint), db = Depth(b.mountPoint);
    return da != db ? da > db : a.order > b.order;
  });
  taken_.clear();
  for (const Planned& step : plan) {
    // What is mounted on that point now, on top of everything else there.
    const std::vector<MountEntry> now = ReadMountTable(ConfiguredMountTable());
    const MountEntry* top = nullptr;
    for (const MountEntry& m : now) {
      // No break here: the last match in the table is the mount on top.
      if (m.mountPoint == step.mountPoint) top = &m;
    }
    if (top == nullptr) continue;  // gone meanwhile
    if (!MountIsOf(*top, *step.volume)) {
      Fail(kErrorAccessDenied, "refused: " + (top->source.empty() ? std::string("another file system") : top->source) +
                                   " is mounted on top of " + step.volume->name + " at " + step.mountPoint);
      GiveBack(taken_);
      return false;
    }
    // A copy, because top points into a table that ends with this turn of the loop, while GiveBack
    // needs the type, options and root later.
    const MountEntry was = *top;
    uint32_t error = 0;
    if (!system_->Unmount(step.mountPoint, error)) {
      std::string reason =
          "cannot unmount " + step.mountPoint + " of " + step.volume->name + " (error " + std::to_string(error) + ")";
      if (error == kErrorVolumeBusy) {
        reason += ": busy";
        const std::string holders = system_->BusyHolders({step.volume->deviceId});
        if (!holders.empty()) reason += ", in use by " + holders;
      }
      Fail(error, std::move(reason));
      GiveBack(taken_);
      return false;
    }
    // Recorded only once the unmount has succeeded, so GiveBack never mounts something that was
    // still in place.
    taken_.emplace_back(*step.volume, was);
  }
  return true;
}

void DiskVolumeLock::GiveBack(const std::vector<std::pair<DiskVolume, MountEntry>>& taken) {
  if (taken.empty()) return;
  // The per-mount flags. Linux ignores them when a bind mount is made, so a bound folder needs a
  // second call, a remount, to get them back.
  constexpr unsigned long kBindFlags =
      MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_NOATIME | MS_NODIRATIME | MS_RELATIME | MS_STRICTATIME;
  std::string lost;
  // The whole file systems first, the latest taken first; then the folders of
  // them that were bound elsewhere, from where their file system is back.
  for (const bool folders : {false, true}) {
    // Reverse order brings an outer mount back before one inside it: "/mnt/a/b" was taken before
    // "/mnt/a", so "/mnt/a" returns first.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
      const DiskVolume& volume = it->first;
      const MountEntry& was = it->second;
      // A root other than "/" means that only a folder of the file system was mounted there. An
      // empty root, as the plain mounts format leaves it, counts as the whole.
      const bool folder = !was.root.empty() && was.root != "/";
      if (folder != folders) continue;
      const MountCall call = RemountCallOf(was);
      uint32_t error = 0;
      bool back = false;
      if (!folder) {
        back = system_->Mount(volume.node, was.mountPoint, was.fsType, call.flags, call.data, error);
      } else {
        std::string whole;
        // Read afresh because the first pass may just have mounted the file system. With it at
        // "/mnt/usb", a root of "/photos" is bound from "/mnt/usb/photos". If it is mounted
        // nowhere, no call is made and the point is listed with error 0.
        for (const MountEntry& m : ReadMountTable(ConfiguredMountTable())) {
          if (m.root == "/" && MountIsOf(m, volume)) whole = m.mountPoint;
        }
        back = !whole.empty() && system_->Mount(whole + was.root, was.mountPoint, "", MS_BIND, "", error) &&
               ((call.flags & kBindFlags) == 0 ||
                system_->Mount("", was.mountPoint, "", MS_REMOUNT | MS_BIND | (call.flags & kBindFlags), "", error));
      }
      if (!back) lost += (lost.empty() ? "" : ", ") + was.mountPoint + " (error " + std::to_string(error) + ")";
    }
  }
  reason_ += lost.empty() ? "; what was unmounted is mounted again" : "; not mounted again: " + lost;
  DebugPrintf("Volume lock of %s: %s\n", disk_.empty() ? "?" : disk_.c_str(), reason_.c_str());
}

bool DiskVolumeLock::Dismount() {
  if (!IsHeld()) return false;
  lastError_ = 0;
  reason_.clear();
  // The mounts as they are now, not as they were at the lock.
  const std::vector<MountEntry> mounts = ReadMountTable(ConfiguredMountTable());
  const std::vector<DiskVolume> volumes = ListDiskVolumes(ConfiguredSysfsRoot(), ConfiguredDevRoot(), disk_, mounts);
  // Done while the descriptor is still open; Release follows whether or not the unmounting worked,
  // so the disk is no longer held after either result.
  const bool ok = UnmountAll(volumes, mounts);
  taken_.clear();
  Release();
  return ok;
}

// May be called repeatedly, as the descriptor is reset to -1. The error and the reason are left
// alone and stay readable after the release.
void DiskVolumeLock::Release() {
  if (system_ && descriptor_ >= 0) system_->Close(descriptor_);
  descriptor_ = -1;
  volumes_.clear();
  disk_.clear();
}

}  // namespace plat
