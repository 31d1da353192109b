// 31/26: erase all blocks or build the bad-block table (vendor control, no data):
// [9] the erase type (bit 0x10: build the table), [7] the polling flag. The drive
// is busy for the plan's time of the type, then shows the plan's outcome: card
// state 50 with result byte (LBA low) 0, or a result not 0, 51, 00, FF, or it never
// finishes. Card detect and status polling show the outcome until the drive runs
// another command. Every erase wipes the flash firmware (the next start enters the
// boot code) and the user sectors; a table build that ends well rebuilds the table
// from the factory bad blocks (record's built-by-burn-in bit clear); the other
// types keep table and record.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

namespace {

constexpr uint8_t kBuildTable = 0x10;
constexpr uint64_t kNeverMs = uint64_t{1} << 40;

}  // namespace

VendorResult EraseAllOp(VendorCall& call) {
  DriveState& s = call.state;
  DriveFeatures& f = s.features;
  const uint8_t type = call.B9();
  ++f.erases;
  f.lastEraseType = type;
  f.lastErasePolling = call.B7();
  const EraseAllPlan& plan = f.erase;
  const bool planned = plan.outcomeTimes == 0 || f.erases <= plan.outcomeTimes;
  const EraseOutcome outcome = planned ? plan.outcome : EraseOutcome::Ok;

  s.flashFirmwareValid = false;
  s.userData.Clear();
  if ((type & kBuildTable) != 0 && outcome == EraseOutcome::Ok) RebuildBbtRegion(s);

  uint64_t busyMs = (type & kBuildTable) != 0 ? plan.buildMs : plan.eraseMs;
  f.eraseResult = 0;
  switch (outcome) {
    case EraseOutcome::Ok: f.eraseStatus = 0x50; break;
    case EraseOutcome::ResultNotZero: f.eraseStatus = 0x50; f.eraseResult = 0x01; break;
    case EraseOutcome::Failed51: f.eraseStatus = 0x51; break;
    case EraseOutcome::NoAnswer: f.eraseStatus = 0x00; break;
    case EraseOutcome::AllOnes: f.eraseStatus = 0xFF; break;
    case EraseOutcome::Never: f.eraseStatus = 0x50; busyMs = kNeverMs; break;
  }
  call.drive.SetOutput(0, f.eraseResult, 0, 0);
  call.drive.StartBusy(busyMs, f.eraseStatus);
  f.eraseResultLatched = true;
  f.preformatResultLatched = false;
  return VendorResult::Ok;
}

}  // namespace sim
