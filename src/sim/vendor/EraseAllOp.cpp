// 31/26: erase all blocks or build the bad-block table (vendor control, no data):
// [9] the erase type (bit 0x10: build the table), [7] the polling flag. The drive
// is busy for the time its flash takes (FlashTiming.h; a fixed time when the plan
// gives one), then shows the plan's outcome: card state 50 with result byte (LBA
// low) 0, or a result not 0, 51, 00, FF, or it never finishes; a die that fails
// its erase (FlashFaults.h) ends it with 51, result 1, the die's CE in LBA mid and
// the die in LBA high. Card detect and status polling show the outcome until the
// drive runs another command. A refused erase (the plan's `Refused`) is aborted at
// once and changes nothing.
//
// An erase that runs wipes the flash firmware (the next start enters the boot
// code) and the user sectors, and may grow bad blocks (FlashFaults.h). A table
// build that ends well builds the table anew: the factory marks and every bad
// block the table held (burn-in, later and grown ones), with the record's
// built-by-burn-in bit clear; the other types keep table and record.
#include "sim/BbtRegion.h"
#include "sim/FlashFaults.h"
#include "sim/FlashTiming.h"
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
  const EraseAllPlan& plan = f.erase;
  if (plan.outcome == EraseOutcome::Refused) {
    if (plan.outcomeTimes == 0 || f.erasesRefused < plan.outcomeTimes) {
      ++f.erasesRefused;
      return VendorResult::Abort;
    }
  }
  ++f.erases;
  const bool planned = plan.outcomeTimes == 0 || f.erases <= plan.outcomeTimes;
  f.lastEraseType = type;
  f.lastErasePolling = call.B7();
  // An erase that runs after the refusals the plan gave ends well.
  EraseOutcome outcome = planned && plan.outcome != EraseOutcome::Refused ? plan.outcome : EraseOutcome::Ok;
  const bool build = (type & kBuildTable) != 0;
  const std::optional<FailingDie> failingDie = FirstFailingDie(s);

  s.flashFirmwareValid = false;
  s.userData.Clear();
  GrowBadBlocks(s, build);
  if (failingDie && outcome == EraseOutcome::Ok) outcome = EraseOutcome::Failed51;
  if (build && outcome == EraseOutcome::Ok) RebuildBbtRegion(s);

  const std::optional<uint32_t>& fixedMs = build ? plan.buildMs : plan.eraseMs;
  uint64_t busyMs = fixedMs ? *fixedMs : EraseAllMs(s.geometry, plan.times, build);
  f.eraseResult = 0;
  uint8_t mid = 0;
  uint8_t high = 0;
  switch (outcome) {
    case EraseOutcome::Ok: f.eraseStatus = 0x50; break;
    case EraseOutcome::ResultNotZero:
      f.eraseStatus = 0x50;
      f.eraseResult = 0x01;
      break;
    case EraseOutcome::Failed51:
      f.eraseStatus = 0x51;
      if (failingDie) {
        f.eraseResult = 0x01;
        mid = static_cast<uint8_t>(failingDie->ce);
        high = static_cast<uint8_t>(failingDie->die);
      }
      break;
    case EraseOutcome::NoAnswer: f.eraseStatus = 0x00; break;
    case EraseOutcome::AllOnes: f.eraseStatus = 0xFF; break;
    case EraseOutcome::Never:
      f.eraseStatus = 0x50;
      busyMs = kNeverMs;
      break;
    case EraseOutcome::Refused: break;  // handled above
  }
  call.drive.SetOutput(0, f.eraseResult, mid, high);
  call.drive.StartBusy(busyMs, f.eraseStatus);
  f.eraseResultLatched = true;
  f.preformatResultLatched = false;
  return VendorResult::Ok;
}

}  // namespace sim
