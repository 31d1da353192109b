// The volumes of a disk on Linux: what stands in for the drive letters of the
// drive under test. A volume is a partition of the disk as sysfs lists it below
// the disk's own block directory (<sysfs>/block/sdb/sdb1), or the disk itself
// when a file system is mounted on it directly. Nothing is taken by name
// guessing: a partition belongs to a disk only when sysfs puts it there, and a
// mount belongs to a volume only when the mount table names the volume's device
// number (or, in the plain mounts format, its device node).
//
// Settings (PlatformConfig.h): "SysfsRoot" (default /sys), "DevRoot" (default
// /dev), "MountTable" (default /proc/self/mountinfo; a file in the /proc/mounts
// format is read as well).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct MountEntry {
  std::string deviceId;      // "8:17"; empty in the plain mounts format
  std::string source;        // "/dev/sdb1"
  std::string mountPoint;    // octal escapes decoded
  std::string root = "/";    // mountinfo: the folder of the file system mounted there
  std::string fsType;        // "ext4"
  std::string mountOptions;  // of the mount: "rw,nosuid,relatime"
  std::string superOptions;  // of the file system (mountinfo only): "rw,errors=remount-ro"
};

struct DiskVolume {
  std::string name;      // "sdb1"; the disk's own name for a whole-disk file system
  std::string node;      // "<dev root>/sdb1"
  std::string deviceId;  // "8:17" from sysfs
  bool wholeDisk = false;
  std::vector<std::string> mountPoints;  // in mount-table order
};

std::string ConfiguredDevRoot();
// "<devRoot>/<name>".
std::string JoinDevNode(const std::string& devRoot, const std::string& name);
std::string ConfiguredMountTable();

// Parses a mount table in the mountinfo format ("36 35 8:17 / /mnt rw - ext4
// /dev/sdb1 rw") or the mounts format ("/dev/sdb1 /mnt ext4 rw 0 0"). Lines that
// fit neither are skipped.
std::vector<MountEntry> ParseMountTable(const std::string& text);
// Empty when the file cannot be read.
std::vector<MountEntry> ReadMountTable(const std::string& path);

// The volumes of `diskName` in partition-number order, with their mount points.
// The whole disk is listed (first) only when it is mounted itself. Empty when the
// disk is unknown or its name is not a plain kernel name.
std::vector<DiskVolume> ListDiskVolumes(const std::string& sysfsRoot, const std::string& devRoot,
                                        const std::string& diskName, const std::vector<MountEntry>& mounts);

// The mount points of one volume in `mounts`.
std::vector<std::string> MountPointsOf(const DiskVolume& volume, const std::vector<MountEntry>& mounts);

// The disk (kernel name) that holds the block device "major:minor": the disk
// itself, or the disk of a partition. Empty when sysfs does not know the number.
std::string DiskOfDeviceId(const std::string& sysfsRoot, const std::string& deviceId);

// "major:minor" of the file system that holds `hostPath`; empty when it cannot
// be read.
std::string DeviceIdOfPath(const std::string& hostPath);

// Drive letters in use: bit n (A = 0) set when the letter's root folder exists.
uint32_t LogicalDriveMask();

}  // namespace plat
