// A simulated QX7310 drive: power and run state on the platform clock, the vendor
// lock, the standard ATA commands the tool uses, and the vendor sub-operations
// (dispatched through the table in vendor/VendorOpTable.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "sim/AtaCommand.h"
#include "sim/DriveState.h"

namespace sim {

// The burn-in firmware's own run (BurnInRun in BurnInLogs.h), for the drive and
// for the saved line: marks the first `count` bad blocks of the plan burn-in bad
// in the table; lays what a run stopped at plan time `planMs` leaves (the start
// mark, the logs so far, the bad blocks found so far marked); arms a new run of a
// drive whose burn-in is planned (the burn-in firmware was programmed again): no
// marks, no logs, the run to come.
void MarkBurnInBadBlocks(DriveState& state, size_t count);
// A drive on its burn-in firmware whose planned burn-in has not run yet: the
// next start with power begins it.
bool BurnInWaitsForPower(const DriveState& state);
void LayInterruptedBurnIn(DriveState& state, uint32_t planMs);
void ArmBurnIn(DriveState& state);

class SimDrive {
 public:
  SimDrive() = default;
  explicit SimDrive(DriveState state) : state_(std::move(state)) {}

  DriveState& State() { return state_; }
  const DriveState& State() const { return state_; }

  // The timeline the drive's durations run on (its slot's; the common one for a
  // drive on its own) and the drive's time there.
  void SetTimeline(int timeline) { timeline_ = timeline; }
  int Timeline() const { return timeline_; }
  uint64_t NowMs() const;

  // Status byte as the board's card detect shows it: 00 no drive or no power,
  // D0 starting or busy, else the latched status of the last command (50 / 51).
  uint8_t Status();
  bool Ready();  // powered, present, not busy
  // The size the host's disk shows: the exported sectors of a drive that is
  // present and powered, also while it starts or is busy (the host read it when
  // the disk appeared); 0 without a drive or power.
  uint64_t SizeBytes() const;

  // Power and resets (the board's switches, the bridge's device reset).
  void PowerOn();
  void PowerOff();
  void Restart();                    // card power reset: off and on again
  void BeginStart();                 // a powered drive starts now, in the code it holds
  void TesterReset();                // the board restarts; the drive stays powered
  void Jump();                       // vendor jump: the controller enters its next code
  void Remove();                     // pulled out of the socket
  void Insert();                     // put back (starts when powered)
  void SetDevSlpPin(bool asserted);  // the board's DEVSLP pin (DriveState's DEVSLP timing)

  // Runs one ATA command with its data phase. Output registers are latched in
  // State().out for card detect and the bridge's status descriptor.
  AtaOutcome Execute(const AtaCommand& command, const AtaTransfer& transfer);

  // Fault rules acting on the next command that reaches the drive (the line sets
  // them around one command): the drive takes it and reports `status` with
  // `error` after `busyMs`; or a read covering `lba` fails with the
  // uncorrectable-data error.
  void InjectOutcome(uint8_t status, uint8_t error, uint64_t busyMs);
  void InjectUnreadable(uint64_t lba);
  void ClearInjected() { injected_ = Injected{}; }

  // For vendor handlers: the drive is busy for `ms`, then shows `statusAfter`.
  void StartBusy(uint64_t ms, uint8_t statusAfter = 0x50);
  // For vendor handlers: output registers of the command that is running.
  void SetOutput(uint16_t count, uint8_t lbaLow, uint8_t lbaMid, uint8_t lbaHigh);

  // Brings the state up to the drive's present time: a busy time that is over
  // ends, and so does a burn-in whose time is over (for saving the drive).
  void CatchUp() { Settle(); }

  // Name of the code running now (the IC firmware name and IDENTIFY revision).
  const std::string& RunningName() const;

 private:
  // A start of the code the drive holds; `powerStart` for one that comes with
  // power (power-on, card reset, line build), not a jump.
  void Start(uint64_t delayMs, bool powerStart);
  void Settle();
  bool DevSlpAsleep();
  // The self-run burn-in (BurnInRun in BurnInLogs.h): begun by a start on the
  // burn-in firmware, finished when its busy time is over.
  void BeginBurnIn();
  void FinishBurnIn();

 public:
  // A running burn-in stops here (power lost): what it reached stays on the drive.
  void InterruptBurnIn();
  // The running burn-in's plan time now (0 when none runs).
  uint32_t BurnInPlanTimeNow() const;

 private:
  AtaOutcome Abort(uint8_t error = 0x04);
  AtaOutcome RunStandard(const AtaCommand& command, const AtaTransfer& transfer);
  AtaOutcome RunVendor(const AtaCommand& command, const AtaTransfer& transfer);
  AtaOutcome SectorTransfer(const AtaCommand& command, const AtaTransfer& transfer, bool write);

  AtaOutcome ReportInjectedOutcome();

  struct Injected {
    bool outcome = false;
    uint8_t status = 0;
    uint8_t error = 0;
    uint64_t busyMs = 0;
    bool unreadable = false;
    uint64_t lba = 0;
  };

  DriveState state_;
  int timeline_ = 0;
  Injected injected_;
};

}  // namespace sim
