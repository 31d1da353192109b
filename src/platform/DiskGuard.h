// The disks the tool must never lock, unmount or write, whatever a slot's number
// or link says: a disk that holds the root file system, the file system of the
// tool's own folders or an active swap area, or a disk that is not below a USB
// port (tester boards and USB-to-ATA bridges always are). File systems on LVM,
// RAID or dm-crypt count for every disk below them.
//
// The SG_IO transport refuses to open such a disk and the volume lock refuses to
// touch it; both say why on the debug output.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/VolumeTable.h"

namespace plat {

struct DiskGuardFacts {
  std::vector<MountEntry> mounts;          // the mount table
  std::vector<std::string> swaps;          // active swap areas (device nodes or files)
  std::vector<std::string> keepPaths;      // folders whose file systems must stay ("/" among them)
  std::vector<std::string> keepDeviceIds;  // "major:minor" of the file systems holding them
};

// The facts of this PC now: the configured mount table, the swap table (platform
// setting "SwapTable", default /proc/swaps), and "/", the current folder (the
// tool's folder) and the folder of the program's file. Tests install their own source.
DiskGuardFacts CurrentDiskGuardFacts();
// nullptr: back to the PC's facts. Returns the previous source.
std::function<DiskGuardFacts()> SwapDiskGuardFactsSource(std::function<DiskGuardFacts()> source);
// True while a source of facts other than the PC's is installed.
bool DiskGuardFactsInjected();
// Fills keepPaths and keepDeviceIds with the PC's own: "/", the current folder and
// the folder of the program's file, and the device numbers of their file systems.
void ReadToolFolders(DiskGuardFacts& facts);

// The Filename column of a swap table (/proc/swaps), octal escapes decoded.
std::vector<std::string> ParseSwapTable(const std::string& text);

// The disks (kernel names) under block device `name` ("sdb2" -> sdb; "dm-0" ->
// the disks of its slaves, recursively). Empty when sysfs does not know it.
std::set<std::string> BaseDisksOf(const std::string& sysfsRoot, const std::string& name);

// Empty when the tool may touch `diskName`; otherwise why not.
std::string ProtectedDiskReason(const std::string& sysfsRoot, const std::string& diskName, const DiskGuardFacts& facts);

// What holds the disk or its partitions (device mapper, RAID): "sdb2 is held by
// dm-0"; empty when nothing does.
std::string DiskHoldersText(const std::string& sysfsRoot, const std::string& diskName);

}  // namespace plat
