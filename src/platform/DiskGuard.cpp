/*
 * Gathers what must stay untouched on this PC (mounts, swap areas, the tool's folders) and judges
 * from it whether one disk may be used. CurrentDiskGuardFacts takes the facts from an installed
 * source or else from the system's tables, and ProtectedDiskReason turns them into a text, empty
 * when nothing speaks against the disk. In between, each mount, device number or swap area is
 * followed through sysfs down to the whole disks below it, and the disk's name is looked up in
 * that set. The installed source and its mutex are shared by the whole process, with an atomic
 * flag beside them for callers that must not take the lock.
 */
#include "platform/DiskGuard.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/PlatformConfig.h"
#include "platform/SystemFacts.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

std::mutex& SourceMutex() {
  static std::mutex m;
  return m;
}

// Read and replaced only with SourceMutex held. An empty function means that the PC's own facts
// apply.
std::function<DiskGuardFacts()>& InstalledSource() {
  static std::function<DiskGuardFacts()> source;
  return source;
}

// Turns a backslash and three octal digits into one byte: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a
// space. A backslash not followed by three such digits is copied as it stands.
std::string DecodeOctal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() &&
        std::all_of(text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Sysfs gives a partition's folder a file named "partition", which a whole disk's folder lacks.
bool IsPartitionDir(const fs::path& dir) {
  std::error_code error;
  return fs::is_regular_file(dir / "partition", error);
}

// The block folder of device `name` in sysfs (a disk, a partition or a virtual
// device); empty when sysfs does not know it.
fs::path BlockDirOf(const std::string& sysfsRoot, const std::string& name) {
  // A name with a slash or a dot name would lead out of the folder it is looked up in.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
  std::error_code error;
  for (const char* folder : {"class/block", "block"}) {
    // The resolved path matters: CollectBaseDisks takes the parent folder's name as a partition's
    // disk, which holds for .../block/sdb/sdb2 but not for class/block/sdb2.
    fs::path dir = fs::canonical(fs::path(sysfsRoot) / folder / name, error);
    if (!error) return dir;
    error.clear();
  }
  // Partitions have no entry of their own in "block", so they are sought inside each disk's
  // folder. The partition test keeps out other subfolders there, such as "queue" or "holders".
  for (const auto& disk : fs::directory_iterator(fs::path(sysfsRoot) / "block", error)) {
    fs::path dir = fs::canonical(disk.path() / name, error);
    if (!error && IsPartitionDir(dir)) return dir;
    error.clear();
  }
  return {};
}

// Walks down the "slaves" folders and adds to `disks` only at devices that have none: md0 over
// sdb1 and sdc1 gives sdb and sdc. The depth limit ends the walk if the links ever form a loop.
void CollectBaseDisks(const std::string& sysfsRoot, const fs::path& dir, std::set<std::string>& disks, int depth) {
  if (dir.empty() || depth > 16) return;
  std::error_code error;
  bool any = false;
  for (const auto& slave : fs::directory_iterator(dir / "slaves", error)) {
    any = true;
    CollectBaseDisks(sysfsRoot, BlockDirOf(sysfsRoot, slave.path().filename().string()), disks, depth + 1);
  }
  if (any) return;
  disks.insert(IsPartitionDir(dir) ? dir.parent_path().filename().string() : dir.filename().string());
}

// The block device a mount stands on: its device number, or its /dev source.
std::set<std::string> DisksOfMount(const std::string& sysfsRoot, const MountEntry& mount) {
  std::set<std::string> disks;
  if (!mount.deviceId.empty()) {
    std::error_code error;
    fs::path dir = fs::canonical(fs::path(sysfsRoot) / "dev" / "block" / mount.deviceId, error);
    if (!error) CollectBaseDisks(sysfsRoot, dir, disks, 0);
  }
  // The source is tried only when the device number led to no disk, as with file systems whose
  // number belongs to no block device.
  if (disks.empty() && mount.source.rfind("/dev/", 0) == 0) { disks = BaseDisksOf(sysfsRoot, mount.source.substr(5)); }
  return disks;
}

// Compares whole path components: "/mnt/ab" is not below "/mnt/a", since the character after the
// prefix is 'b' and not a slash. The root is handled apart because it already ends in the slash
// looked for.
bool IsBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// The mount that holds `path`: the one with the longest mount point above it (the
// latest of equal ones, which covers the others).
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path) {
  const MountEntry* best = nullptr;
  for (const MountEntry& m : mounts) {
    if (!IsBelow(path, m.mountPoint)) continue;
    if (best == nullptr || m.mountPoint.size() >= best->mountPoint.size()) best = &m;
  }
  return best;
}

// Looks for a component such as "usb1" in the disk's resolved device path: "usb" followed by at
// least one digit and nothing else. A disk that sysfs cannot resolve counts as not below a port.
bool BelowUsbPort(const std::string& sysfsRoot, const std::string& diskName) {
  std::error_code error;
  fs::path dir = fs::canonical(fs::path(sysfsRoot) / "block" / diskName, error);
  if (error) return false;
  for (const fs::path& part : dir) {
    const std::string name = part.string();
    if (name.size() > 3 && name.compare(0, 3, "usb") == 0 &&
        std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> ParseSwapTable(const std::string& text) {
  std::vector<std::string> swaps;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    if (!(fields >> name)) continue;
    // The heading is skipped only as the first line that is not blank; a later entry of that name
    // is kept as a swap area.
    if (first && name == "Filename") {
      first = false;
      continue;
    }
    first = false;
    // Decoding comes after the split at blanks, so an escaped space inside a file name does not
    // cut the name short.
    swaps.push_back(DecodeOctal(name));
  }
  return swaps;
}

DiskGuardFacts CurrentDiskGuardFacts() {
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    // The source runs with the mutex held, so it must not call this function or
    // SwapDiskGuardFactsSource itself.
    if (InstalledSource()) return InstalledSource()();
  }
  DiskGuardFacts facts;
  facts.mounts = ReadMountTable(ConfiguredMountTable());
  std::ifstream swaps(PlatformSetting("SwapTable", "/proc/swaps"));
  if (swaps) {
    std::ostringstream text;
    text << swaps.rdbuf();
    facts.swaps = ParseSwapTable(text.str());
  }
  ReadToolFolders(facts);
  return facts;
}

void ReadToolFolders(DiskGuardFacts& facts) {
  facts.keepPaths = {"/", CurrentFolder(), ExecutableFolder()};
  facts.keepDeviceIds.clear();
  for (const std::string& path : facts.keepPaths) {
    std::string id = DeviceIdOfPath(path);
    // Folders without a device number are left out, so positions in keepDeviceIds need not match
    // those in keepPaths.
    if (!id.empty()) facts.keepDeviceIds.push_back(id);
  }
}

namespace {
// Whether a source is installed, read without the lock at every open.
std::atomic<bool> sourceInstalled{false};
}  // namespace

bool DiskGuardFactsInjected() { return sourceInstalled.load(std::memory_order_acquire); }

std::function<DiskGuardFacts()> SwapDiskGuardFactsSource(std::function<DiskGuardFacts()> source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  std::function<DiskGuardFacts()> previous = InstalledSource();
  InstalledSource() = std::move(source);
  // Set under the same lock as the source, after it, so that the flag follows the source last
  // installed.
  sourceInstalled.store(static_cast<bool>(InstalledSource()), std::memory_order_release);
  return previous;
}

std::set<std::string> BaseDisksOf(const std::string& sysfsRoot, const std::string& name) {
  std::set<std::string> disks;
  CollectBaseDisks(sysfsRoot, BlockDirOf(sysfsRoot, name), disks, 0);
  return disks;
}

// The checks run in order and the first that matches gives the text. `diskName` must be a whole
// disk such as "sdb", because the sets it is looked up in hold no partition names.
std::string ProtectedDiskReason(const std::string& sysfsRoot, const std::string& diskName,
                                const DiskGuardFacts& facts) {
  for (const std::string& path : facts.keepPaths) {
    const MountEntry* mount = MountHolding(facts.mounts, path);
    if (mount != nullptr && DisksOfMount(sysfsRoot, *mount).count(diskName) != 0)
      return diskName + " holds the file system of " + path + " (mounted on " + mount->mountPoint + ")";
  }
  // Asks by device number as well, which needs no matching line in the mount table. The entry made
  // here has no source, so DisksOfMount goes by the number alone.
  for (const std::string& id : facts.keepDeviceIds) {
    MountEntry byNumber;
    byNumber.deviceId = id;
    if (DisksOfMount(sysfsRoot, byNumber).count(diskName) != 0)
      return diskName + " holds a file system the tool runs from (device " + id + ")";
  }
  // A swap device is followed down to its disks directly; a swap file counts for the disks of the
  // mount that holds it.
  for (const std::string& swap : facts.swaps) {
    std::set<std::string> disks;
    if (swap.rfind("/dev/", 0) == 0) {
      disks = BaseDisksOf(sysfsRoot, swap.substr(5));
    } else if (const MountEntry* mount = MountHolding(facts.mounts, swap)) {
      disks = DisksOfMount(sysfsRoot, *mount);
    }
    if (disks.count(diskName) != 0) return diskName + " holds the active swap area " + swap;
  }
  if (!BelowUsbPort(sysfsRoot, diskName)) return diskName + " is not below a USB port";
  return {};
}

std::string DiskHoldersText(const std::string& sysfsRoot, const std::string& diskName) {
  std::error_code error;
  const fs::path disk = fs::canonical(fs::path(sysfsRoot) / "block" / diskName, error);
  if (error) return {};
  std::vector<fs::path> dirs{disk};
  for (const auto& entry : fs::directory_iterator(disk, error)) {
    if (IsPartitionDir(entry.path())) dirs.push_back(entry.path());
  }
  // The disk itself stays first and only its partitions are sorted, since folder order is not
  // fixed. A result reads "sdb1 is held by dm-0, dm-1; sdb2 is held by md0".
  std::sort(dirs.begin() + 1, dirs.end());
  std::string text;
  for (const fs::path& dir : dirs) {
    std::vector<std::string> holders;
    for (const auto& holder : fs::directory_iterator(dir / "holders", error)) {
      holders.push_back(holder.path().filename().string());
    }
    error.clear();
    if (holders.empty()) continue;
    std::sort(holders.begin(), holders.end());
    if (!text.empty()) text += "; ";
    text += dir.filename().string() + " is held by ";
    for (size_t i = 0; i < holders.size(); ++i) text += (i ? ", " : "") + holders[i];
  }
  return text;
}

}  // namespace plat
