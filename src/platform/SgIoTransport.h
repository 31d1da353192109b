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
//
// Finding the disk of a drive number lists every disk, so the transport keeps, per
// drive number, the disk, its generic node and its transfer limit, as long as it
// hears of no disk coming, going or changing (its own source of device changes;
// without one nothing is kept) and the disks listed in sysfs keep their names. A
// kept disk is opened only through the same checks
// as a new one (the disk is still there and its generic node is the node opened,
// its identity is read again); when any of them fails the drive number is looked
// up again from scratch, so a pulled or swapped drive fails or is found as any
// open would find it.
//
// Checking that a disk holds none of the PC's own file systems reads the mount
// and swap tables and walks sysfs, most of an open's work, so the transport also
// keeps each disk's verdict while it hears of no device change, the names in
// <sysfs>/block stay the same and its watch of the PC's tables and folders
// reports no change (DiskGuardMemory.h says what else is read again at every
// open). Without a source of device changes or without a watch it checks from
// scratch at every open.
//
// With a gate as well (DiskChangeGate.h: the kernel's own device reports and
// tables, asked in one step), a path that opened since the gate last moved opens
// with nothing read but the gate: the node, its device number, the disk's identity
// and transfer limit are those of that open, and the node opened must still be a
// character device of that number. Every move of the gate, and every open that
// fails that check, sends the next open of each path through the checks above.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DeviceChangeWatcher.h"
#include "platform/DiskChangeGate.h"
#include "platform/DiskGuardMemory.h"
#include "platform/DiskGuardWatch.h"
#include "platform/Transport.h"

namespace plat {

struct SgIoOptions {
  std::string sysfsRoot = "/sys";
  std::string devRoot = "/dev";
  // Reports of disks coming, going or changing (read by this transport alone);
  // null: drive numbers are looked up again at every open.
  std::shared_ptr<IDeviceChangeSource> changes;
  // Changes of the mount and swap tables and of the tool's folders; null (or no
  // `changes`): every open checks the disk against the PC's file systems afresh.
  std::shared_ptr<IDiskGuardChanges> guardChanges;
  // Everything an open was checked against, in one step; used only beside
  // `changes` and `guardChanges`. Null: every open goes through their checks.
  std::shared_ptr<IDiskGuardChanges> gate;
};

// What an open of a disk found and checked: the node, its device number, and the
// disk's identity and transfer limit. A handle holds the one of its open.
struct SettledOpen {
  std::string node;
  dev_t nodeNumber = 0;
  bool bridge = false;
  uint64_t maxTransfer = 0;
  DiskIdentity identity;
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

  struct KnownDrive {
    std::string blockDir;
    std::string sg;
    uint64_t maxTransfer = 0;
  };
  // The open through every check; `settled` receives what it found.
  std::unique_ptr<IDeviceHandle> CheckedOpen(const std::string& path, uint32_t& osError,
                                             std::shared_ptr<const SettledOpen>* settled);
  // The open of a path settled since the gate was last at `gate`; null when there
  // is none or its node is not what it was.
  std::unique_ptr<IDeviceHandle> SettledOpenOf(const std::string& path, uint64_t gate);
  void Settle(const std::string& path, uint64_t gate, std::shared_ptr<const SettledOpen> settled);
  // Opens the disk in `blockDir`; with `known` (quiet, no debug output) its generic
  // node and transfer limit are taken from there instead of sysfs.
  std::unique_ptr<IDeviceHandle> OpenDisk(const std::string& path, const std::string& blockDir, bool bridge,
                                          const KnownDrive* known, KnownDrive* learned, uint64_t generation,
                                          uint32_t& osError, std::shared_ptr<const SettledOpen>* settled);
  // Moves on, dropping every kept drive number, whenever a device change was
  // reported or the names in <sysfs>/block differ from the last call.
  uint64_t DeviceGeneration();
  // The kept disk of drive `number`, while the generation is still `generation`.
  bool Recall(int number, uint64_t generation, KnownDrive& drive);
  // Kept only when nothing changed since `generation` (a change reported while
  // the disk was being looked up may concern it).
  void Remember(int number, uint64_t generation, const KnownDrive& drive);
  void Forget(int number);

  SgIoOptions options_;
  std::unique_ptr<DiskGuardMemory> guard_;  // null: the guard checks afresh
  std::mutex knownMutex_;
  uint64_t generation_ = 0;
  std::unordered_map<int, KnownDrive> known_;
  std::vector<std::string> knownNames_;      // <sysfs>/block at the last call of DeviceGeneration
  std::shared_ptr<IDiskGuardChanges> gate_;  // null: nothing is settled
  std::shared_mutex settledMutex_;
  uint64_t settledGate_ = 0;
  std::unordered_map<std::string, std::shared_ptr<const SettledOpen>> settled_;
};

// Options from the platform settings "SysfsRoot" (default "/sys") and "DevRoot"
// (default "/dev"), with a udev monitor of its own for the device changes.
SgIoOptions SgIoOptionsFromSettings();
std::shared_ptr<IDeviceTransport> MakeSgIoTransportFromSettings();

}  // namespace plat
