// Drive numbers: the N of "\\.\PhysicalDriveN" on Linux. One bijection between
// numbers and the disks of the PC, used everywhere (tester discovery, the drive
// helpers, the port mapping of the main page, the SG_IO transport):
//
//   the disks listed in <sysfs root>/block that have a device behind them,
//   first the PC's own non-SCSI disks (NVMe, virtio, MMC, ...) in natural name
//   order (nvme0n1, nvme1n1, nvme10n1, vda, ...), then the SCSI disks sdX in
//   letter order (sda .. sdz, sdaa, ...), numbered from 0.
//
// Left out: virtual block devices without a device (loop, ram, zram, dm-, md, nbd),
// optical drives (sr), floppies (fd) and the boot and RPMB areas of MMC chips.
// So on a typical line PC the system disk is 0 and the tester boards follow from
// 1 (the tool takes drive 0 as "no tester"). Numbers follow the disks present at
// the time of the call, as on the original system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct SystemDisk {
  std::string name;  // kernel name, "sdb"
  bool scsi = false;
};

// The configured sysfs root: PlatformSetting("SysfsRoot", "/sys").
std::string ConfiguredSysfsRoot();

// The disks in drive-number order (index = drive number). A root with none says
// so on the debug output.
std::vector<SystemDisk> ListSystemDisks(const std::string& sysfsRoot);

// Disk name of drive number `number`; empty when there is none.
std::string DiskOfDriveNumber(const std::string& sysfsRoot, int number);
// Drive number of disk `diskName`; -1 when it is not a numbered disk.
int DriveNumberOfDisk(const std::string& sysfsRoot, const std::string& diskName);

// "\\.\PhysicalDrive<N>" (case-insensitive, N decimal) -> N; false for any other text.
bool ParsePhysicalDrivePath(std::string_view path, int& number);
std::string PhysicalDrivePath(int number);

}  // namespace plat
