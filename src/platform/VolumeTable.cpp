/*
 * Turns the mount table and the sysfs tree into lists of mounts and of a disk's volumes, and maps
 * device numbers back to disks. The table text is split into fields and decoded into MountEntry
 * records; ListDiskVolumes then walks the disk's sysfs directory and attaches to each volume the
 * mount points that match it. The "major:minor" text is the key that joins both sides, with the
 * source path as the second way to match. Nothing is cached, so each call sees the state of that
 * moment, and unreadable input gives empty results.
 */
#include "platform/VolumeTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/Paths.h"
#include "platform/PlatformConfig.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// "\040" and the other octal escapes of the mount tables.
std::string DecodeMountText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash without three digits after it is copied as it is.
    if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
      // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a space. Together with the loop's own step,
      // the skip of 3 passes the whole escape.
      int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
      out.push_back(static_cast<char>(value));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Splitting at white space works only before decoding, since the tables write a space inside a
// path as an escape.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

// Accepts "8:17" but not ":17", "8:" or "8:1:7", where the second colon fails the digit test.
// ParseMountTable also uses this to tell the two table formats apart.
bool IsDeviceId(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == 0 || colon == std::string::npos || colon + 1 >= text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == colon) continue;
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Such a name stays a single path component, so joining it to a folder cannot lead out of that
// folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Partition number from sysfs, -1 when the directory is not a partition.
long PartitionNumber(const fs::path& dir) {
  std::error_code error;
  // sysfs gives this file to partitions only, which sets them apart from other subdirectories of a
  // disk such as "queue".
  if (!fs::is_regular_file(dir / "partition", error)) return -1;
  std::string text = ReadFirstLine(dir / "partition");
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
    return -1;
  return std::stol(text);
}

}  // namespace

std::string JoinDevNode(const std::string& devRoot, const std::string& name) {
  // A configured "/dev/" must give the same text as "/dev", because MountPointsOf compares nodes
  // as strings.
  std::string root = devRoot;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root + "/" + name;
}

std::string ConfiguredDevRoot() { return PlatformSetting("DevRoot", "/dev"); }

std::string ConfiguredMountTable() { return PlatformSetting("MountTable", "/proc/self/mountinfo"); }

std::vector<MountEntry> ParseMountTable(const std::string& text) {
  std::vector<MountEntry> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitFields(line);
    if (f.empty()) continue;
    // The number of optional fields varies, so type and source can be found only by counting from
    // the dash. In "36 35 8:17 / /mnt/usb rw shared:1 - ext4 /dev/sdb1 rw" it is at index 7, with
    // the type at 8 and the source at 9.
    auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() >= 10 && dash != f.end() && dash - f.begin() >= 6 && f.end() - dash >= 3 && IsDeviceId(f[2])) {
      // mountinfo: id parent major:minor root mount-point options [optional...] - type source options
      MountEntry entry;
      entry.deviceId = f[2];
      entry.root = DecodeMountText(f[3]);
      entry.mountPoint = DecodeMountText(f[4]);
      entry.mountOptions = f[5];
      entry.fsType = DecodeMountText(*(dash + 1));
      entry.source = DecodeMountText(*(dash + 2));
      if (f.end() - dash >= 4) entry.superOptions = DecodeMountText(*(dash + 3));
      entries.push_back(std::move(entry));
    } else if (f.size() >= 4 && !IsDeviceId(f[2])) {
      // mounts: source mount-point type options [dump pass]
      MountEntry entry;
      // This format has no device number and no root. Both stay empty, so such a mount can be
      // matched by its source only.
      entry.source = DecodeMountText(f[0]);
      entry.mountPoint = DecodeMountText(f[1]);
      entry.fsType = DecodeMountText(f[2]);
      entry.mountOptions = f[3];
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::vector<MountEntry> ReadMountTable(const std::string& path) {
  std::ifstream in(path);
  // A table that cannot be opened gives the same empty list as one without mounts.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseMountTable(text.str());
}

std::vector<std::string> MountPointsOf(const DiskVolume& volume, const std::vector<MountEntry>& mounts) {
  std::vector<std::string> points;
  for (const MountEntry& m : mounts) {
    // Both numbers must be known, or two empty ones would count as a match.
    bool byId = !m.deviceId.empty() && !volume.deviceId.empty() && m.deviceId == volume.deviceId;
    // Without a device number (mounts format, or a file system that reports an
    // anonymous number) only the volume's own node proves the mount.
    bool bySource = m.source == volume.node || m.source == "/dev/" + volume.name;
    if (byId || bySource) points.push_back(m.mountPoint);
  }
  return points;
}

std::vector<DiskVolume> ListDiskVolumes(const std::string& sysfsRoot, const std::string& devRoot,
                                        const std::string& diskName, const std::vector<MountEntry>& mounts) {
  std::vector<DiskVolume> volumes;
  if (!IsPlainName(diskName)) return volumes;
  std::error_code error;
  // The entry under block is a link; resolving it leads to the real device directory, which has
  // the partitions as subdirectories.
  fs::path diskDir = fs::canonical(fs::path(sysfsRoot) / "block" / diskName, error);
  if (error) return volumes;

  DiskVolume whole;
  whole.name = diskName;
  whole.node = JoinDevNode(devRoot, diskName);
  whole.deviceId = ReadFirstLine(diskDir / "dev");
  whole.wholeDisk = true;
  whole.mountPoints = MountPointsOf(whole, mounts);
  // The whole disk is listed only when it is itself mounted, whereas partitions are listed mounted
  // or not. An empty result thus means no partitions and no mount of the disk found.
  if (!whole.mountPoints.empty()) volumes.push_back(whole);

  std::vector<std::pair<long, DiskVolume>> parts;
  for (const auto& entry : fs::directory_iterator(diskDir, error)) {
    std::error_code dirError;
    // Links in a device directory lead to other parts of sysfs, so only real subdirectories are
    // considered.
    if (!entry.is_directory(dirError) || entry.is_symlink(dirError)) continue;
    long number = PartitionNumber(entry.path());
    if (number < 0) continue;
    DiskVolume part;
    part.name = entry.path().filename().string();
    if (!IsPlainName(part.name)) continue;
    part.node = JoinDevNode(devRoot, part.name);
    part.deviceId = ReadFirstLine(entry.path() / "dev");
    part.mountPoints = MountPointsOf(part, mounts);
    parts.emplace_back(number, std::move(part));
  }
  // Directory order is not defined, and sorting by name would put "sdb10" before "sdb2"; the
  // number keeps 2 before 10.
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& p : parts) volumes.push_back(std::move(p.second));
  return volumes;
}

std::string DiskOfDeviceId(const std::string& sysfsRoot, const std::string& deviceId) {
  if (!IsDeviceId(deviceId)) return {};
  std::error_code error;
  fs::path dir = fs::canonical(fs::path(sysfsRoot) / "dev" / "block" / deviceId, error);
  if (error) return {};
  // With "8:17" belonging to sdb1, the link resolves to a directory ending in "sdb/sdb1", whose
  // parent is the disk. A number of a whole disk is already there.
  if (PartitionNumber(dir) >= 0) dir = dir.parent_path();
  // The disk must be one that <sysfs>/block lists.
  std::string name = dir.filename().string();
  fs::path listed = fs::canonical(fs::path(sysfsRoot) / "block" / name, error);
  if (error || listed != dir) return {};
  return name;
}

std::string DeviceIdOfPath(const std::string& hostPath) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return {};
  // st_dev is the file system the path lies on, written in the same form as in mountinfo, so it
  // can go straight to DiskOfDeviceId.
  return std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
}

uint32_t LogicalDriveMask() {
  uint32_t mask = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::error_code error;
    // Bit 0 stands for A: folders for A and C alone give 1 + 4 = 5. A folder that cannot be
    // examined leaves its bit clear.
    if (fs::is_directory(DriveRoot(letter), error)) mask |= 1u << (letter - 'A');
  }
  return mask;
}

}  // namespace plat
