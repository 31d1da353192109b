// The simulated line: the PC's system disk and N slots, each a tester board or a
// USB-to-ATA bridge with its QX7310 drive (or an empty socket). It plugs into the
// platform transport: "\\.\PhysicalDrive<n>" opens the device with drive number n,
// a slot's disk link (U2A mode) opens that slot's device, anything else fails to
// open like a missing device.
//
// Every command passes the slot's fault rules, costs the line's command time on
// the platform clock, and is written to the slot's command log. Slots are
// independent: each has its own lock, so engines of different slots run in
// parallel.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Transport.h"
#include "sim/CommandLog.h"
#include "sim/FaultRules.h"
#include "sim/FaultSite.h"
#include "sim/Scenario.h"
#include "sim/SimDrive.h"
#include "sim/SystemDisk.h"
#include "sim/TesterBoard.h"
#include "sim/UsbAtaBridge.h"
#include "sysfstree/SysfsTreeWriter.h"

struct ROOT_Device;

namespace sim {

class SimLine;

// A slot is the fault site of its device: the line's fault transport applies the
// slot's rules (FaultSite.h) to every command and open that reaches it.
class SimSlot : public FaultSite {
 public:
  int Number() const { return number_; }
  SlotKind Kind() const { return kind_; }
  int DriveNumber() const { return driveNumber_; }
  const std::string& DiskName() const { return diskName_; }  // "sdb"
  std::string BlockPath() const;                             // sysfs block device path
  std::string Link() const;                                  // disk link of the mapping
  const std::string& PortName() const { return portName_; }  // port location code
  int HubPort() const { return hubPort_; }                   // root-hub port of the line's hub
  int Port() const { return port_; }                         // port on that hub (= slot number)
  // The slot's timeline on the platform clock (slot n on timeline n): its drive's
  // durations run there, and a worker that works the slot binds to it.
  int Timeline() const override { return number_; }

  // The drive, its board or bridge and the links are guarded by Mutex(); tests
  // that change them while commands may run take it. The fault rules have their
  // own lock (RulesMutex()).
  std::mutex& Mutex() { return mutex_; }
  SimDrive& Drive() { return drive_; }
  TesterBoard* Board() { return board_.get(); }
  UsbAtaBridge* Bridge() { return bridge_.get(); }
  SimDevice& Device();
  CommandLog& Log() { return log_; }
  bool Connected() const { return connected_.load(); }
  uint64_t OpenCount() const { return opens_; }

  // FaultSite: what the rules end is logged; a disconnect takes the device off the
  // bus; remove pulls the drive.
  void Ended(const plat::ScsiRequest& request, const FaultRule& rule, const plat::ScsiResult& result) override;
  bool Disconnect(uint32_t backAfterMs) override;
  bool RemoveDrive() override;

 private:
  friend class SimLine;
  SimLine* line_ = nullptr;
  mutable std::mutex mutex_;
  int number_ = 0;
  SlotKind kind_ = SlotKind::Board;
  int driveNumber_ = 0;
  std::string diskName_, blockPath_, link_, portName_;
  int hubPort_ = 0, port_ = 0;
  SimDrive drive_;
  std::unique_ptr<TesterBoard> board_;
  std::unique_ptr<UsbAtaBridge> bridge_;
  CommandLog log_;
  std::atomic<bool> connected_{true};
  uint64_t generation_ = 0;      // grows at every disconnect; older handles stay dead
  uint64_t reconnectAtMs_ = 0;   // 0: stays away until Reconnect()
  uint64_t reconnectAlarm_ = 0;  // the clock's alarm that brings it back
  uint64_t opens_ = 0;
  // On the real clock: how much later than asked the slot's command waits woke,
  // not yet taken off a later command's wait (SimLine::ChargeCommandTime).
  std::atomic<uint64_t> lateMs_{0};
};

class SimLine : public std::enable_shared_from_this<SimLine> {
 public:
  // Builds the line. A scenario in mode auto becomes a tester line when `u2aMode`
  // is false and a bridge line when it is true.
  static std::shared_ptr<SimLine> Create(Scenario scenario, bool u2aMode = false);
  ~SimLine();

  const Scenario& Spec() const { return scenario_; }
  bool U2AMode() const { return u2a_; }
  int SlotCount() const { return static_cast<int>(slots_.size()); }
  SimSlot& Slot(int number);  // 1-based; throws std::out_of_range
  SimSlot* SlotByDriveNumber(int driveNumber);
  SimSlot* SlotByLink(const std::string& link);
  bool HasSystemDisk() const { return systemDisk_ != nullptr; }
  const std::string& SystemDiskName() const { return systemDiskName_; }

  // A transport bound to this line, with the slots' fault rules in front of it
  // (FaultTransport.h); Install() makes it the process's transport.
  std::shared_ptr<plat::IDeviceTransport> MakeTransport();
  void Install();

  // The device of a slot leaves the host (USB removal) and, with backAfterMs > 0,
  // comes back on its own that much later on the slot's timeline (with an
  // arrival event). Handles opened before stay dead.
  void Disconnect(int slot, uint64_t backAfterMs = 0);
  void Reconnect(int slot);
  // Called with the slot's disk link on every removal (false) and arrival (true).
  void SetChangeListener(std::function<void(const std::string& link, bool arrived)> listener);

  // What the line does when a pass of the station over its slots has ended (the
  // program's line keeps its drives, LineState.h); PassEnded runs it on the
  // thread that ran the pass. The action gives back what it could not do (the
  // line not saved), empty when all went well; PassEnded returns it.
  void SetPassEndAction(std::function<std::string()> action);
  std::string PassEnded();

  // The port and mapping tables as the device-enumeration library fills them for
  // this line (one mapping entry per slot, in slot order; "NULL" for a slot whose
  // device is away). For tests of U2A mode without the library.
  void FillRootDevice(ROOT_Device& record);

  // The line's USB tree: root hub usb1 with one port, a hub with a port per slot on
  // it (slot n on hub port n), a tester board or bridge with its disk on each port
  // whose device is on the bus.
  sysfstree::SysfsTree UsbTree();
  // Writes the tree with `writer` now and again after every removal and arrival,
  // and takes the writer's disk links for the slots. False when a file could not
  // be written.
  bool AttachSysfs(std::shared_ptr<sysfstree::SysfsTreeWriter> writer);

  // Transport entry points (used by the handles).
  struct Target {
    SimSlot* slot = nullptr;  // nullptr: the system disk
    uint64_t generation = 0;
  };
  // The device of `path` as an open finds it (counted as an open) or a query looks
  // at it (not counted).
  bool Resolve(const std::string& path, Target& target, uint32_t& osError, bool open = true);
  // One command; `rule` is the fault rule acting on it (logged with it; the drive's
  // own outcome and unreadable sectors are acted out here).
  plat::ScsiResult Send(const Target& target, const plat::ScsiRequest& request, const FaultRule* rule = nullptr);
  uint64_t CapacityBytes(const Target& target);
  // Where the device sits (the folder of its SCSI unit in the line's sysfs tree) and
  // its INQUIRY product text.
  plat::DiskIdentity IdentityOf(const Target& target);
  // "\\.\PhysicalDrive<n>" of the device on the bus with `identity`; empty when none is.
  std::string PathOfIdentity(const plat::DiskIdentity& identity);
  // The slot whose device `path` opens (nullptr: none, or the system disk).
  SimSlot* SlotForPath(const std::string& path);

 private:
  friend class SimSlot;
  explicit SimLine(Scenario scenario, bool u2aMode);
  void Build();
  void ReconnectWhenDue(int number);
  void CheckReconnect(SimSlot& slot, std::vector<std::pair<std::string, bool>>& events);
  void DisconnectLocked(SimSlot& slot, uint64_t backAfterMs, std::vector<std::pair<std::string, bool>>& events);
  void Notify(const std::vector<std::pair<std::string, bool>>& events);
  // Waits the line's command time on the caller's timeline. On the real clock a
  // wait that wakes late is made good on the slot's next commands, so that the
  // slot's device time is the scenario's whatever the host's wake-up latency.
  void ChargeCommandTime(SimSlot* slot);
  void Record(SimSlot& slot, const plat::ScsiRequest& request, const FaultRule* rule, const plat::ScsiResult& result,
              bool chargeTime);

  Scenario scenario_;
  bool u2a_ = false;
  AccessKeyPattern accessKey_ = kDefaultAccessKey;  // the pattern in force when the line was built
  std::unique_ptr<SystemDisk> systemDisk_;
  std::string systemDiskName_;
  std::vector<std::unique_ptr<SimSlot>> slots_;
  std::mutex listenerMutex_;
  std::function<void(const std::string&, bool)> listener_;
  std::function<std::string()> passEndAction_;
  std::mutex sysfsMutex_;
  std::shared_ptr<sysfstree::SysfsTreeWriter> sysfs_;
  bool RewriteSysfs();
};

// Linux-style disk name of the n-th SCSI disk (0 -> "sda", 25 -> "sdz", 26 -> "sdaa").
std::string ScsiDiskName(int index);

}  // namespace sim
