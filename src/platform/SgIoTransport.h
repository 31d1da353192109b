// The Linux transport for real drives: SCSI commands through the SG_IO request on
// the disk's SCSI generic node (/dev/sgN), never on /dev/sdX (closing a block
// device opened for writing makes udev re-probe the disk, and the tool opens and
// closes around every command).
//
// Paths it opens:
//   "\\.\PhysicalDrive<N>"  the disk with drive number N (DriveNumbering.h): a
//                           tester board in tester mode;
//   a disk link (DiskLink.h) the disk behind a USB-to-ATA bridge in U2A mode.
// Toward a bridge (opened through a disk link) the tester board's own 08 F2 blocks
// are refused with error 50 without any I/O: a bridge would take them for READ(6).
//
// A disk the tool must never write (DiskGuard.h: the root file system, the tool's
// folders, active swap, not below a USB port) is refused with 5 before anything
// is opened.
//
// The node opened must be the character device that sysfs lists as the disk's
// generic node (same device number); anything else is closed again and the open
// fails with 1. A handle knows the identity (sysfs device folder and model) of the
// disk it holds.
//
// Requests longer than the disk's maximum transfer size fail with 87 before any
// I/O. Errors are reported in Windows numbers (LinuxErrors.h).
#pragma once

#include <memory>
#include <string>

#include "platform/Transport.h"

namespace plat {

struct SgIoOptions {
  std::string sysfsRoot = "/sys";
  std::string devRoot = "/dev";
};

class SgIoTransport : public IDeviceTransport {
 public:
  explicit SgIoTransport(SgIoOptions options);
  std::unique_ptr<IDeviceHandle> Open(const std::string& path, uint32_t& osError) override;
  bool QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) override;
  bool QueryGeometry(const std::string& path, DiskGeometry& geometry, uint32_t& osError) override;
  // The canonical sysfs device folder of the disk and its model text.
  bool QueryIdentity(const std::string& path, DiskIdentity& identity, uint32_t& osError) override;
  std::string PathOfIdentity(const DiskIdentity& identity) override;

 private:
  // The disk's block directory below <sysfs>/block for `path`; empty with osError set.
  std::string DiskNameFor(const std::string& path, uint32_t& osError) const;

  SgIoOptions options_;
};

// Options from the platform settings "SysfsRoot" (default "/sys") and "DevRoot"
// (default "/dev").
SgIoOptions SgIoOptionsFromSettings();
std::shared_ptr<IDeviceTransport> MakeSgIoTransportFromSettings();

}  // namespace plat
