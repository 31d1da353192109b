/*
 * Opens a disk's SCSI generic node, sends commands through it with SG_IO, and answers number,
 * identity and size questions from sysfs. An open tries the cheapest route first: a result settled
 * at the current gate value, then a kept drive number, then a fresh lookup. The last two both end
 * in OpenDisk, which applies the guard, the node check and the identity read. settled_ is valid
 * for one gate value under settledMutex_, known_ for one generation_ under knownMutex_. Both
 * values are taken before the checks they vouch for, so a change during a check keeps its result
 * from being reused.
 */
#include "platform/SgIoTransport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Debug.h"
#include "platform/DeviceThreadSignals.h"
#include "platform/DiskGuard.h"
#include "platform/DiskLink.h"
#include "platform/DriveNumbering.h"
#include "platform/LinuxErrors.h"
#include "platform/PlatformConfig.h"
#include "platform/SgIoRequest.h"
#include "platform/SysfsDisk.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// Owns the descriptor and closes it once, which is why copying is deleted. The SettledOpen is
// shared with the transport's map and never altered, so clearing that map leaves open handles
// intact.
class SgIoHandle : public IDeviceHandle {
 public:
  SgIoHandle(int fd, std::shared_ptr<const SettledOpen> open) : fd_(fd), open_(std::move(open)) {}
  ~SgIoHandle() override { ::close(fd_); }
  SgIoHandle(const SgIoHandle&) = delete;
  SgIoHandle& operator=(const SgIoHandle&) = delete;

  // Failed checks and a failed ioctl both return `refused`. Once the ioctl has succeeded, the
  // outcome of the command itself is read from the header and the sense bytes.
  ScsiResult Send(const ScsiRequest& request) override {
    ScsiResult refused;
    refused.succeeded = false;
    if (request.cdbLength == 0 || request.cdbLength > 16) {
      refused.osError = kErrorInvalidParameter;
      return refused;
    }
    if (open_->bridge && request.cdb[0] == 0x08 && request.cdb[1] == 0xF2) {
      // A USB-to-ATA bridge would take this for READ(6) of the buffer length.
      DebugPrintf("%s: tester board command 08 F2 %02X refused toward a USB-to-ATA bridge\n", open_->node.c_str(),
                  request.cdb[2]);
      refused.osError = kErrorNotSupported;
      return refused;
    }
    // Length counts only when data moves: with direction None neither the buffer nor the limit is
    // looked at.
    if (request.length && request.direction != DataDirection::None) {
      if (!request.data) {
        refused.osError = kErrorInvalidParameter;
        return refused;
      }
      // A limit of 0 means sysfs gave none, so nothing is refused. With a limit of 122880 bytes a
      // request of exactly 122880 passes and one of 122881 is refused.
      if (open_->maxTransfer && request.length > open_->maxTransfer) {
        DebugPrintf("%s: transfer of %u bytes exceeds the device's maximum of %llu bytes\n", open_->node.c_str(),
                    request.length, static_cast<unsigned long long>(open_->maxTransfer));
        refused.osError = kErrorInvalidParameter;
        return refused;
      }
    }
    uint8_t sense[kSgSenseSize] = {};
    sg_io_hdr_t header;
    BuildSgIoHeader(request, sense, header);
    int done, error;
    {
      // No signal may cut the wait short (a slot's worker holds them all its life).
      const RequestSignalHold hold;
      done = ::ioctl(fd_, SG_IO, &header);
      // Saved inside the block because the hold's destructor runs at its end and may change errno;
      // both fields set below depend on the ioctl's own value.
      error = errno;
    }
    if (done < 0) {
      refused.osError = WindowsErrorFromErrno(error);
      refused.notStarted = ErrnoLeftRequestUnstarted(error);
      return refused;
    }
    ScsiResult result = InterpretSgIoHeader(header, sense);
    // The residual is the count of bytes not transferred: for a 4096-byte read with residual 512,
    // bytes 3584 to 4095 are zeroed.
    if (result.residual != 0 && request.direction == DataDirection::In && request.data) {
      // The unfilled tail must not carry whatever the buffer held before.
      std::memset(request.data + (request.length - result.residual), 0, result.residual);
    }
    return result;
  }

  // Nothing of ours is mounted on the generic node; the volume is not touched.
  void Dismount() override {}

  // Answers from the record made at open, without reading sysfs again. It is false when that read
  // came back empty, which OpenDisk lets pass for a disk looked up afresh.
  bool Identity(DiskIdentity& identity) const override {
    identity = open_->identity;
    return !identity.empty();
  }

 private:
  int fd_;
  std::shared_ptr<const SettledOpen> open_;
};

// True when `fd` is the character device sysfs names for the disk's generic node
// (a node replaced by a link to a terminal, /dev/null or another disk's node opens
// just as well, and would take the commands meant for the drive).
bool IsTheGenericNode(int fd, const std::string& blockDir, const std::string& sg, dev_t& number) {
  // Asks the open descriptor rather than the path, so replacing the node afterwards cannot change
  // the answer. A node with major 21 and minor 2 must match the text "21:2" in sysfs. `number` may
  // be set even when the result is false.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  number = st.st_rdev;
  const std::string expected = ScsiGenericDeviceNumberOf(blockDir, sg);
  return !expected.empty() && expected == std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

// The names in <sysfs>/block, sorted: drive numbers follow from them, so while they
// stay the same a drive number names the same disk.
std::vector<std::string> BlockNames(const std::string& sysfsRoot) {
  std::vector<std::string> names;
  DIR* dir = ::opendir((sysfsRoot + "/block").c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // readdir promises no order; unsorted, the same disks could look like a change to
  // DeviceGeneration.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

SgIoTransport::SgIoTransport(SgIoOptions options) : options_(std::move(options)) {
  if (options_.changes && options_.guardChanges) {
    guard_ = std::make_unique<DiskGuardMemory>(options_.sysfsRoot, options_.guardChanges);
    // Open tests gate_ alone, so a gate given without both change sources must not get this far.
    gate_ = options_.gate;
  }
}

// A path of neither form, a drive number without a disk and a link whose block path does not exist
// all end as an empty name with kErrorFileNotFound.
std::string SgIoTransport::DiskNameFor(const std::string& path, uint32_t& osError) const {
  int number = -1;
  std::string disk;
  if (ParsePhysicalDrivePath(path, number)) {
    disk = DiskOfDriveNumber(options_.sysfsRoot, number);
  } else if (IsDiskLink(path)) {
    std::error_code error;
    if (fs::exists(DiskLinkBlockPath(path), error)) disk = DiskLinkDiskName(path);
  }
  osError = disk.empty() ? kErrorFileNotFound : 0;
  return disk;
}

std::unique_ptr<IDeviceHandle> SgIoTransport::Open(const std::string& path, uint32_t& osError) {
  if (!gate_) return CheckedOpen(path, osError, nullptr);
  // The gate is asked before anything is checked: a change while the checks run
  // moves it, and what they found is then not used again.
  const uint64_t gate = gate_->Generation();
  if (auto handle = SettledOpenOf(path, gate)) {
    osError = 0;
    return handle;
  }
  std::shared_ptr<const SettledOpen> settled;
  auto handle = CheckedOpen(path, osError, &settled);
  // Only successes are settled; a path that failed is checked in full the next time.
  if (handle) Settle(path, gate, std::move(settled));
  return handle;
}

// The lock covers only the lookup. The copied shared_ptr keeps the record alive while the node is
// opened, even if another thread clears the map meanwhile.
std::unique_ptr<IDeviceHandle> SgIoTransport::SettledOpenOf(const std::string& path, uint64_t gate) {
  std::shared_ptr<const SettledOpen> settled;
  {
    std::shared_lock lock(settledMutex_);
    if (gate != settledGate_) return nullptr;
    const auto it = settled_.find(path);
    if (it == settled_.end()) return nullptr;
    settled = it->second;
  }
  const int fd = ::open(settled->node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    // The name alone proves nothing, as a node can be recreated for another device; the device
    // number must still be the one that passed the checks.
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == settled->nodeNumber)
      return std::make_unique<SgIoHandle>(fd, std::move(settled));
    ::close(fd);
  }
  std::unique_lock lock(settledMutex_);
  // Another thread may have settled a newer entry by now; losing it costs no more than one full
  // check.
  settled_.erase(path);  // checked afresh from now on
  return nullptr;
}

// Keeps the map to a single gate value, which is taken to only grow. With settledGate_ at 5, an
// open begun at 4 is dropped, one begun at 5 is added, and one begun at 7 empties the map first.
void SgIoTransport::Settle(const std::string& path, uint64_t gate, std::shared_ptr<const SettledOpen> settled) {
  std::unique_lock lock(settledMutex_);
  if (gate < settledGate_) return;  // the gate has moved on since this open began
  if (gate != settledGate_) {
    settled_.clear();
    settledGate_ = gate;
  }
  settled_[path] = std::move(settled);
}

std::unique_ptr<IDeviceHandle> SgIoTransport::CheckedOpen(const std::string& path, uint32_t& osError,
                                                          std::shared_ptr<const SettledOpen>* settled) {
  const bool bridge = IsDiskLink(path);
  // Must come before any lookup, so that Remember can tell whether something changed meanwhile.
  // Without a change source it stays 0, and Recall and Remember do nothing.
  const uint64_t generation = options_.changes ? DeviceGeneration() : 0;
  int number = -1;
  if (!bridge && ParsePhysicalDrivePath(path, number)) {
    KnownDrive known;
    if (Recall(number, generation, known)) {
      if (auto handle = OpenDisk(path, known.blockDir, false, &known, nullptr, generation, osError, settled))
        return handle;
      // Any failure of the kept disk leads here, a guard refusal included; the fresh lookup below
      // then sets the osError the caller sees.
      Forget(number);  // gone or changed: look it up again
    }
  }
  std::string blockDir;
  if (bridge) {
    blockDir = DiskLinkBlockPath(path);
    std::error_code error;
    if (!fs::exists(blockDir, error)) {
      osError = kErrorFileNotFound;
      return nullptr;
    }
  } else {
    std::string disk = DiskNameFor(path, osError);
    if (disk.empty()) return nullptr;
    blockDir = options_.sysfsRoot + "/block/" + disk;
  }
  KnownDrive learned;
  auto handle = OpenDisk(path, blockDir, bridge, nullptr, &learned, generation, osError, settled);
  // For a disk link `number` is still -1, so links are never kept by number.
  if (handle && number >= 0) Remember(number, generation, learned);
  return handle;
}

// Shared by kept and fresh disks. The guard comes first, so a protected disk's node is not even
// opened; after that, each failure closes the descriptor before returning, and on success the
// handle takes it over.
std::unique_ptr<IDeviceHandle> SgIoTransport::OpenDisk(const std::string& path, const std::string& blockDir,
                                                       bool bridge, const KnownDrive* known, KnownDrive* learned,
                                                       uint64_t generation, uint32_t& osError,
                                                       std::shared_ptr<const SettledOpen>* settled) {
  const bool quiet = known != nullptr;
  // The guard goes by the kernel's disk name: a blockDir ending in "block/sdb" gives "sdb",
  // whether it is the short path or the resolved one.
  const std::string diskName = fs::path(blockDir).filename().string();
  const std::string guarded = guard_ ? guard_->Reason(diskName, generation)
                                     : ProtectedDiskReason(options_.sysfsRoot, diskName, CurrentDiskGuardFacts());
  if (!guarded.empty()) {
    DebugPrintf("%s: refused, %s\n", path.c_str(), guarded.c_str());
    osError = kErrorAccessDenied;
    return nullptr;
  }
  const std::string sg = known ? known->sg : ScsiGenericNameOf(blockDir);
  if (sg.empty()) {
    DebugPrintf("%s: the disk has no SCSI generic node (not a SCSI disk, or the sg driver is not loaded)\n",
                path.c_str());
    osError = kErrorNotSupported;
    return nullptr;
  }
  const std::string node = options_.devRoot + "/" + sg;
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    osError = WindowsErrorFromErrno(errno);
    if (!quiet) DebugPrintf("%s: cannot open %s (errno %d, error %u)\n", path.c_str(), node.c_str(), errno, osError);
    return nullptr;
  }
  dev_t nodeNumber = 0;
  if (!IsTheGenericNode(fd, blockDir, sg, nodeNumber)) {
    ::close(fd);
    if (!quiet)
      DebugPrintf("%s: %s is not the SCSI generic device that sysfs lists for the disk; not used\n", path.c_str(),
                  node.c_str());
    osError = kErrorInvalidFunction;
    return nullptr;
  }
  DiskIdentity identity = IdentityOfDisk(blockDir);
  // A kept blockDir may outlive its disk, so an empty identity means gone and makes CheckedOpen
  // look again.
  if (quiet && identity.empty()) {
    ::close(fd);
    osError = kErrorFileNotFound;
    return nullptr;
  }
  const uint64_t maxTransfer = known ? known->maxTransfer : MaxTransferBytesOf(blockDir);
  // Filled only after every check has passed, so Remember never keeps a disk that was refused.
  if (learned) *learned = KnownDrive{blockDir, sg, maxTransfer};
  auto open =
      std::make_shared<const SettledOpen>(SettledOpen{node, nodeNumber, bridge, maxTransfer, std::move(identity)});
  if (settled) *settled = open;
  osError = 0;
  return std::make_unique<SgIoHandle>(fd, std::move(open));
}

// Needs options_.changes, which both callers test first. Waiting events are all drained and count
// as one step: three queued events move the generation from 7 to 8, not to 10. The names are
// compared as well, so a renamed or missing disk is noticed without an event.
uint64_t SgIoTransport::DeviceGeneration() {
  std::vector<std::string> names = BlockNames(options_.sysfsRoot);
  std::lock_guard lock(knownMutex_);
  DeviceChangeEvent event;
  bool changed = names != knownNames_;
  while (options_.changes->WaitEvent(0, event)) changed = true;
  if (changed) {
    known_.clear();
    knownNames_ = std::move(names);
    ++generation_;
  }
  return generation_;
}

// Copies the entry out, since another thread may clear known_ as soon as the lock is released.
bool SgIoTransport::Recall(int number, uint64_t generation, KnownDrive& drive) {
  if (!options_.changes) return false;
  std::lock_guard lock(knownMutex_);
  if (generation != generation_) return false;
  auto it = known_.find(number);
  if (it == known_.end()) return false;
  drive = it->second;
  return true;
}

// DeviceGeneration takes knownMutex_ itself, so it has to run before the lock here. The second
// comparison catches another thread moving the generation between the two.
void SgIoTransport::Remember(int number, uint64_t generation, const KnownDrive& drive) {
  if (!options_.changes || DeviceGeneration() != generation) return;
  std::lock_guard lock(knownMutex_);
  if (generation_ == generation) known_[number] = drive;
}

void SgIoTransport::Forget(int number) {
  std::lock_guard lock(knownMutex_);
  known_.erase(number);
}

// Goes from path to disk name and back to a number, so a disk link gets its drive number too.
// `number` is 0 on failure, which is also a valid drive, so callers must look at the result.
bool SgIoTransport::QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) {
  number = 0;
  std::string disk = DiskNameFor(path, osError);
  if (disk.empty()) return false;
  int value = DriveNumberOfDisk(options_.sysfsRoot, disk);
  if (value < 0) {
    osError = kErrorFileNotFound;
    return false;
  }
  number = static_cast<uint32_t>(value);
  return true;
}

bool SgIoTransport::QueryIdentity(const std::string& path, DiskIdentity& identity, uint32_t& osError) {
  identity = {};
  std::string disk = DiskNameFor(path, osError);
  if (disk.empty()) return false;
  identity = IdentityOfDisk(options_.sysfsRoot + "/block/" + disk);
  if (identity.empty()) {
    osError = kErrorFileNotFound;
    return false;
  }
  return true;
}

std::string SgIoTransport::PathOfIdentity(const DiskIdentity& identity) {
  // IdentityOfDisk returns an empty identity for a disk without a readable device folder, so an
  // empty one could match such a disk.
  if (identity.empty()) return {};
  const std::vector<SystemDisk> disks = ListSystemDisks(options_.sysfsRoot);
  // The position in the list serves as the drive number, so ListSystemDisks must list disks in
  // drive-number order.
  for (size_t i = 0; i < disks.size(); ++i) {
    if (IdentityOfDisk(options_.sysfsRoot + "/block/" + disks[i].name) == identity)
      return PhysicalDrivePath(static_cast<int>(i));
  }
  return {};
}

bool SgIoTransport::QueryGeometry(const std::string& path, DiskGeometry& geometry, uint32_t& osError) {
  geometry = {};
  std::string disk = DiskNameFor(path, osError);
  if (disk.empty()) return false;
  const std::string blockDir = options_.sysfsRoot + "/block/" + disk;
  const int64_t size = DiskSizeBytesOf(blockDir);
  if (size < 0) {
    osError = kErrorIoDevice;
    return false;
  }
  geometry.bytesPerSector = LogicalBlockSizeOf(blockDir);
  geometry.tracksPerCylinder = 255;
  geometry.sectorsPerTrack = 63;
  // Whole cylinders only: 8,000,000,000 bytes with 512-byte sectors give 8,000,000,000 / 8,225,280
  // = 972, and the rest shows only in diskSize. A missing or zero block size reads as 512, which
  // keeps the divisor from being 0.
  geometry.cylinders = size / (255LL * 63LL * geometry.bytesPerSector);
  geometry.mediaType = IsRemovableDisk(blockDir) ? 11 : 12;
  geometry.diskSize = size;
  osError = 0;
  return true;
}

// Sets the two folders only. The change sources and the gate stay null, so a transport built from
// these options alone checks everything at every open.
SgIoOptions SgIoOptionsFromSettings() {
  SgIoOptions options;
  options.sysfsRoot = ConfiguredSysfsRoot();
  options.devRoot = PlatformSetting("DevRoot", "/dev");
  return options;
}

// A source that comes back null only switches off the reuse that depends on it; without `changes`
// that is all of it.
std::shared_ptr<IDeviceTransport> MakeSgIoTransportFromSettings() {
  SgIoOptions options = SgIoOptionsFromSettings();
  options.changes = MakeUdevDeviceChangeSource(options.sysfsRoot);
  options.guardChanges = MakeDiskGuardChangeWatch();
  options.gate = MakeKernelDiskChangeGate();
  return std::make_shared<SgIoTransport>(std::move(options));
}

}  // namespace plat
