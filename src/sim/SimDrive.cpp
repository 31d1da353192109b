/*
 * Runs the simulated drive as a state machine over one DriveState. No timer fires: a start, jump
 * or busy command stores a deadline in readyAtMs, and Settle completes it when a caller next
 * looks. Execute takes a command through the ready check, injected outcomes and the access key,
 * then to the vendor table or the standard commands, and leaves its result in the output
 * registers. Power-on picks the code from flash, a jump moves between codes, and a burn-in is one
 * long busy time begun by a start with power.
 */
#include "sim/SimDrive.h"

#include <algorithm>
#include <cstring>

#include "device/layouts/IdentifyLayout.h"
#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "platform/Clock.h"
#include "sim/AtaFeatureCommands.h"
#include "sim/BbtRegion.h"
#include "sim/BurnInBlocks.h"
#include "sim/BurnInRecord.h"
#include "sim/DownloadMicrocode.h"
#include "sim/DriveReplies.h"
#include "sim/FlashFaults.h"
#include "sim/SimBytes.h"
#include "sim/SmartData.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

const char* CodeStateName(CodeState state) {
  switch (state) {
    case CodeState::BootCode: return "boot";
    case CodeState::Burner: return "burner";
    case CodeState::Production: return "production";
    case CodeState::BurnIn: return "burnin";
  }
  return "?";
}

namespace {

constexpr uint8_t kStatusReady = 0x50;
constexpr uint8_t kStatusError = 0x51;
constexpr uint8_t kStatusBusy = 0xD0;
constexpr uint8_t kErrorIdNotFound = 0x10;
constexpr uint8_t kErrorUncorrectable = 0x40;

bool IsKey(const AtaCommand& c, const AccessKeyPattern& key) {
  return c.command == key.command && c.feature == key.feature && (c.count & 0xFF) == key.count &&
         c.lbaLow == key.lbaLow && c.lbaMid == key.lbaMid && c.lbaHigh == key.lbaHigh && c.device == key.device;
}

}  // namespace

// Marks are ORed in, so marking a block twice changes nothing. A count beyond the plan's list
// stops at its end, and an index outside the table's sectors is passed over.
void MarkBurnInBadBlocks(DriveState& state, size_t count) {
  EnsureBbtRegion(state);
  const auto& blocks = state.burnInRun.plan.badBlocks;
  for (size_t n = 0; n < count && n < blocks.size(); ++n) {
    const BurnInBadBlock& b = blocks[n];
    if (b.type == 1) continue;
    const long long at = BbtMarkIndex(state, BurnInCePosition(state.geometry, b.ce, b.channel), b.block);
    if (at >= 0 && static_cast<size_t>(at) < static_cast<size_t>(state.bbt.tableSectors) * kBbtSector)
      state.bbt.area[static_cast<size_t>(at)] |= kBbtMarkBurnIn;
  }
}

bool BurnInWaitsForPower(const DriveState& state) {
  const BurnInRun& run = state.burnInRun;
  return state.present && state.powered && state.code == CodeState::BurnIn && run.planned && !run.running &&
         !run.finished && !run.interrupted;
}

void LayInterruptedBurnIn(DriveState& state, uint32_t planMs) {
  const BurnInRun& run = state.burnInRun;
  state.burnInMarks = identify::kBurnInStartMark;
  state.burnIn = BuildBurnInLogsSoFar(run.plan, state, planMs);
  MarkBurnInBadBlocks(state, BurnInBadBlocksFound(run.plan, planMs));
}

// Clearing finished and interrupted lets BeginBurnIn act again, as it ignores a run with either
// set. A drive without a plan keeps its logs and marks.
void ArmBurnIn(DriveState& state) {
  BurnInRun& run = state.burnInRun;
  if (!run.planned) return;
  run.running = false;
  run.finished = false;
  run.interrupted = false;
  run.startMs = 0;
  state.burnInMarks = 0;
  state.burnIn = BurnInLogs{};
}

// Device time: on the real clock it counts the command time the calling thread
// still owes (plat::IClock::DeviceNowMs).
uint64_t SimDrive::NowMs() const { return plat::Clock().DeviceNowMs(timeline_); }

// A readyAtMs of 0 means not busy, so clearing it first makes each deadline complete once. A
// deadline of 500 is over at 500, not 501.
void SimDrive::Settle() {
  if (state_.readyAtMs != 0 && NowMs() >= state_.readyAtMs) {
    state_.readyAtMs = 0;
    if (state_.burnInRun.running) FinishBurnIn();
    state_.out.status = state_.statusAfterBusy;
    state_.statusAfterBusy = kStatusReady;
    if (state_.startPending) {
      state_.startPending = false;
      // Only the end of a start holds a status here. Later commands do not clear it, as Status
      // shows the held status before the latched one.
      if (state_.statusSticks && state_.out.status != kStatusReady) {
        state_.statusHeld = true;
        state_.heldStatus = state_.out.status;
      }
    }
  }
}

uint8_t SimDrive::Status() {
  if (!state_.present || !state_.powered) return 0x00;
  Settle();
  if (state_.readyAtMs != 0) return kStatusBusy;
  // Taken before Observe, so that only the change to active holds the status, not each later look.
  const bool left = state_.afterReady.active;
  state_.afterReady.Observe(NowMs(), state_.out);
  if (state_.statusSticks && !left && state_.afterReady.active && state_.afterReady.status != kStatusReady) {
    state_.statusHeld = true;
    state_.heldStatus = state_.afterReady.status;
  }
  // A sleeping drive reads as busy, so Ready is false and Execute turns commands away until it
  // wakes.
  if (DevSlpAsleep()) return kStatusBusy;
  return state_.statusHeld ? state_.heldStatus : state_.out.status;
}

// Sleep and wake are both timed from the last SetDevSlpPin call. With devslpSleepMs 20 and the pin
// asserted at 1000, the drive sleeps from 1020; released at 2000 with devslpWakeMs 10, it counts
// as asleep until 2010. A pulse too short to reach sleep needs no wake time.
bool SimDrive::DevSlpAsleep() {
  if (!state_.devslpEnabled) return false;
  const uint64_t now = NowMs();
  if (state_.devslpAsserted) {
    if (state_.devslpFault != DriveState::DevSlpFault::NeverSleeps &&
        now >= state_.devslpPinMs + state_.devslpSleepMs) {
      state_.devslpAsleep = true;
    }
    return state_.devslpAsleep;
  }
  if (state_.devslpAsleep && state_.devslpFault != DriveState::DevSlpFault::NeverWakes &&
      now >= state_.devslpPinMs + state_.devslpWakeMs) {
    state_.devslpAsleep = false;
  }
  return state_.devslpAsleep;
}

void SimDrive::SetDevSlpPin(bool asserted) {
  DevSlpAsleep();  // a sleep that began while nobody looked still counts
  state_.devslpAsserted = asserted;
  state_.devslpPinMs = NowMs();
}

// An error from the last command (51) does not block the next one; a status other than 50 and 51
// does.
bool SimDrive::Ready() {
  uint8_t s = Status();
  return s == kStatusReady || s == kStatusError;
}

uint64_t SimDrive::SizeBytes() const {
  if (!state_.present || !state_.powered) return 0;
  return ExportedSectors(state_) * 512ull;
}

const std::string& SimDrive::RunningName() const {
  switch (state_.code) {
    case CodeState::BootCode: return state_.bootName;
    case CodeState::Burner: return state_.burnerName;
    case CodeState::Production: return state_.productionName;
    case CodeState::BurnIn: return state_.burnInName;
  }
  return state_.bootName;
}

// Callers set the code first; this only brings it up, locked and with cleared registers. A delay
// of 0 still gives 1 ms of busy time.
void SimDrive::Start(uint64_t delayMs, bool powerStart) {
  state_.unlocked = false;
  state_.outcomeLatched = false;
  state_.out = AtaRegisters{};
  state_.readyAtMs = NowMs() + std::max<uint64_t>(delayMs, 1);
  // Only a start with power is a reset that can bring the drive back changed.
  const bool restart = powerStart && state_.starts > 0 && state_.restartStatusSet;
  // The count is read before it goes up, so the first start with power takes statusAfterStart and
  // only later ones can take statusAfterRestart.
  state_.statusAfterBusy = restart ? state_.statusAfterRestart : state_.statusAfterStart;
  if (powerStart) ++state_.starts;
  state_.startPending = true;
  state_.statusHeld = false;
  state_.afterReady.Restart();
  // The burn-in firmware begins its burn-in when it starts with power (in the
  // rack); the jump into it that ends its programming only brings it up.
  if (powerStart && state_.code == CodeState::BurnIn) BeginBurnIn();
}

void SimDrive::BeginBurnIn() {
  BurnInRun& run = state_.burnInRun;
  if (!run.planned || run.running || run.finished || run.interrupted) return;
  run.running = true;
  run.startMs = NowMs();
  state_.burnInMarks = identify::kBurnInStartMark;
  // A new run begins its logs afresh.
  state_.burnIn = BuildBurnInLogsSoFar(run.plan, state_, 0);
  // Replaces the boot delay set by Start: the drive is busy for the whole run, and Settle finishes
  // the run when this time is over.
  state_.readyAtMs = run.startMs + std::max<uint64_t>(run.durationMs, 1);
  // The self-test card state: busy with LBA low AB, mid CD.
  state_.out.lba = 0xCDAB;
}

void SimDrive::FinishBurnIn() {
  BurnInRun& run = state_.burnInRun;
  run.running = false;
  run.finished = true;
  state_.out.lba = 0;
  state_.burnInMarks = identify::kBurnInStartMark | identify::kBurnInEndMark;
  state_.burnIn = BuildBurnInLogs(run.plan, state_);
  // Its bad blocks go into the table as burn-in bad; the record says the run built it.
  MarkBurnInBadBlocks(state_, run.plan.badBlocks.size());
  uint8_t* record = state_.bbt.area.data() + static_cast<size_t>(state_.bbt.recordSector) * kBbtSector;
  std::memcpy(record + rdtinfo::kMagic, "QXRT", 4);
  PutLe32(record + rdtinfo::kStatus, GetLe32(record + rdtinfo::kStatus) | rdtinfo::kStatusBuildBbt);
  // Computed after the marks above are in, so the stored CRC belongs to the marked table.
  PutLe16(record + rdtinfo::kTableCrc, BbtTableCrc(state_));
  ShareBurnInRecord(state_);
}

void SimDrive::InterruptBurnIn() {
  BurnInRun& run = state_.burnInRun;
  if (!run.running) return;
  // Read before running is cleared: BurnInPlanTimeNow gives 0 once it is, and the logs would show
  // a run that had reached nothing.
  const uint32_t at = BurnInPlanTimeNow();
  run.running = false;
  run.interrupted = true;
  LayInterruptedBurnIn(state_, at);
}

uint32_t SimDrive::BurnInPlanTimeNow() const {
  const BurnInRun& run = state_.burnInRun;
  if (!run.running) return 0;
  const uint64_t now = NowMs();
  // The min keeps the unsigned difference from wrapping: with now 90 and startMs 100 it is 90 - 90
  // = 0.
  return BurnInPlanTime(run.plan, run.durationMs, now - std::min(now, run.startMs));
}

void SimDrive::PowerOn() {
  if (state_.powered) return;
  state_.powered = true;
  if (!state_.present) return;
  state_.pramLoaded = false;
  state_.flashProgrammedInSession = false;
  // Done before the code is chosen, so a change it makes to the flash firmware counts for this
  // start.
  ApplyPendingMicrocode(state_);
  state_.code = state_.flashFirmwareValid ? state_.flashFirmwareKind : CodeState::BootCode;
  Start(state_.bootMs, true);
}

// The start count and the flash firmware stay, so the next PowerOn counts as a restart. A held
// status and a pending start are dropped.
void SimDrive::PowerOff() {
  state_.powered = false;
  InterruptBurnIn();
  state_.afterReady.Restart();
  state_.statusHeld = false;
  state_.startPending = false;
  state_.unlocked = false;
  state_.readyAtMs = 0;
  state_.pramLoaded = false;
  state_.devslpAsserted = false;
  state_.devslpAsleep = false;
}

void SimDrive::Restart() {
  PowerOff();
  PowerOn();
}

// Skips the steps of PowerOn: the code is not chosen again, and pending microcode is not applied.
void SimDrive::BeginStart() {
  if (state_.present && state_.powered) Start(state_.bootMs, true);
}

// A busy time or burn-in in progress runs on, as the deadline is not touched.
void SimDrive::TesterReset() {
  state_.unlocked = false;
  state_.devslpAsserted = false;
  state_.devslpAsleep = false;
}

// Boot select 2 wins over the other cases. Without it, the boot code enters the burner only if
// program RAM was loaded, and otherwise starts itself again.
void SimDrive::Jump() {
  auto sel = state_.registers.find(kRegBootSelect);
  bool toBoot = sel != state_.registers.end() && sel->second == 2;
  if (toBoot) {
    state_.code = CodeState::BootCode;
  } else if (state_.code == CodeState::BootCode) {
    if (state_.pramLoaded) state_.code = CodeState::Burner;
  } else if (state_.code == CodeState::Burner) {
    // The burner hands over to the flash firmware only after programming it;
    // otherwise the controller falls back to its boot code.
    const bool programmed = state_.flashProgrammedInSession && state_.flashFirmwareValid;
    state_.code = programmed ? state_.flashFirmwareKind : CodeState::BootCode;
  }
  // Cleared on every jump, so one programming allows one handover from the burner.
  state_.flashProgrammedInSession = false;
  // Production and burn-in firmware restart themselves.
  Start(state_.jumpMs, false);
}

// The powered flag stays, because Insert reads it to decide whether the drive starts at once.
void SimDrive::Remove() {
  state_.present = false;
  state_.unlocked = false;
  state_.readyAtMs = 0;
}

void SimDrive::Insert() {
  if (state_.present) return;
  state_.present = true;
  if (state_.powered) {
    // PowerOn returns at once when power is already on, so the flag is cleared first.
    state_.powered = false;
    PowerOn();
  }
}

// Stays set until ClearInjected. An unreadable sector can be set as well, but Execute looks at the
// outcome first.
void SimDrive::InjectOutcome(uint8_t status, uint8_t error, uint64_t busyMs) {
  injected_.outcome = true;
  injected_.status = status;
  injected_.error = error;
  injected_.busyMs = busyMs;
}

void SimDrive::InjectUnreadable(uint64_t lba) {
  injected_.unreadable = true;
  injected_.lba = lba;
}

// The outcome is latched apart from the registers. Execute keeps that latch through command 31
// with feature CC and drops it on other vendor and standard commands.
AtaOutcome SimDrive::ReportInjectedOutcome() {
  state_.out.error = injected_.error;
  state_.outcomeLatched = true;
  state_.latchedStatus = injected_.status;
  state_.latchedError = injected_.error;
  if (injected_.busyMs > 0) {
    // Taken: the outcome shows once the busy time is over.
    StartBusy(injected_.busyMs, injected_.status);
    return AtaOutcome::Done;
  }
  state_.out.status = injected_.status;
  return (injected_.status & 0x01) != 0 ? AtaOutcome::Aborted : AtaOutcome::Done;
}

// Unlike Start it leaves startPending alone, so Settle does not hold the status this busy time
// ends with.
void SimDrive::StartBusy(uint64_t ms, uint8_t statusAfter) {
  state_.readyAtMs = NowMs() + std::max<uint64_t>(ms, 1);
  state_.statusAfterBusy = statusAfter;
}

void SimDrive::SetOutput(uint16_t count, uint8_t lbaLow, uint8_t lbaMid, uint8_t lbaHigh) {
  state_.out.count = count;
  state_.out.lba =
      static_cast<uint64_t>(lbaLow) | (static_cast<uint64_t>(lbaMid) << 8) | (static_cast<uint64_t>(lbaHigh) << 16);
}

AtaOutcome SimDrive::Abort(uint8_t error) {
  state_.out.status = kStatusError;
  state_.out.error = error;
  return AtaOutcome::Aborted;
}

AtaOutcome SimDrive::Execute(const AtaCommand& command, const AtaTransfer& transfer) {
  if (!Ready()) return AtaOutcome::NotReady;
  // The registers echo the command unless the command sets its own outputs.
  state_.out.error = 0;
  state_.out.count = command.count;
  state_.out.lba = command.ext ? command.lba48
                               : (static_cast<uint64_t>(command.lbaLow) | (static_cast<uint64_t>(command.lbaMid) << 8) |
                                  (static_cast<uint64_t>(command.lbaHigh) << 16));
  state_.out.device = command.device;
  state_.out.status = kStatusReady;

  // Checked ahead of the key and both command sets, so the command itself is not carried out and
  // no data moves.
  if (injected_.outcome) return ReportInjectedOutcome();
  // Compared before the lock is checked, in whatever code runs. A start, power loss, tester reset
  // or removal locks the drive again.
  if (IsKey(command, state_.accessKey)) {
    if (state_.refuseKey) return Abort();
    state_.unlocked = true;
    SetOutput(1, 1, 0, 0);
    return AtaOutcome::Done;
  }
  const bool statusPolling = command.command == 0x31 && command.feature == 0xCC;
  if (!statusPolling) state_.outcomeLatched = false;
  if (command.command == 0x21 || command.command == 0x31) return RunVendor(command, transfer);
  return RunStandard(command, transfer);
}

AtaOutcome SimDrive::RunVendor(const AtaCommand& command, const AtaTransfer& transfer) {
  if (!state_.unlocked) return Abort();
  const VendorOpRow* row = FindVendorOp(command.command, command.feature);
  // A row holds one bit for each code that offers the operation, so a known operation is still
  // refused in the wrong code.
  if (row == nullptr || (row->states & CodeStateBit(state_.code)) == 0) return Abort();
  const bool wantIn = command.command == 0x21;
  // Command 21 carries data in and 31 data out; without data there is no direction to check.
  if (transfer.length != 0 && (transfer.phase == DataPhase::In) != wantIn) return Abort();
  VendorCall call{*this, state_, command, transfer};
  return row->handler(call) == VendorResult::Ok ? AtaOutcome::Done : Abort();
}

AtaOutcome SimDrive::SectorTransfer(const AtaCommand& command, const AtaTransfer& transfer, bool write) {
  uint32_t sectors = command.Sectors();
  if (transfer.length != sectors * 512u || transfer.data == nullptr ||
      transfer.phase != (write ? DataPhase::Out : DataPhase::In)) {
    return Abort();
  }
  // The boot code has no user area to serve.
  if (state_.code == CodeState::BootCode) return Abort();
  uint64_t lba = command.Lba();
  // The burner addresses the DRAM with the DMA commands; every other code the user area.
  const bool dram = state_.code == CodeState::Burner;
  // 1 MB is 2048 sectors of 512 bytes, so 256 MB of DRAM end at sector 524288.
  uint64_t limit = dram ? static_cast<uint64_t>(state_.geometry.dramMB) * 2048u : ExportedSectors(state_);
  if (lba + sectors > limit) return Abort(kErrorIdNotFound);
  // A read of 8 sectors at LBA 100 covers 100 to 107: an injected 107 fails it, 108 does not.
  // Writes and DRAM reads are not affected.
  if (!write && !dram && injected_.unreadable && injected_.lba >= lba && injected_.lba < lba + sectors) {
    state_.out.lba = injected_.lba;  // the sector that could not be read
    return Abort(kErrorUncorrectable);
  }
  if (write) {
    if (dram) {
      state_.dram.Write(lba, sectors, transfer.data);
    } else if (UserWriteFails(state_, lba, sectors)) {
      return Abort();  // a page program failed: nothing written, the block grew bad
    } else {
      state_.userData.Write(lba, sectors, transfer.data);
    }
  } else {
    if (dram) {
      state_.dram.Read(lba, sectors, transfer.data);
    } else {
      state_.userData.Read(lba, sectors, transfer.data);
    }
    if (!dram) ApplyReadFaults(state_, lba, sectors, transfer.data);
    if (dram) {
      // The DRAM offsets of dram_flip read with bit 4 inverted, as through the
      // program-RAM window.
      const uint64_t first = lba * 512u;
      // The flips are byte offsets in DRAM. For LBA 2, first is 1024, so a flip at 1030 changes
      // byte 6 of the buffer.
      for (auto it = state_.features.dramFlips.lower_bound(first);
           it != state_.features.dramFlips.end() && *it < first + sectors * 512u; ++it) {
        transfer.data[*it - first] ^= 0x10;
      }
    }
    // Flips one byte per transfer, its place fixed by LBA and length: LBA 100 with one sector
    // gives 3700 % 512 = 116. Checking sectors avoids a modulo by zero.
    if (dram && state_.stateFaults.count("dram-bit-flip") != 0 && sectors > 0) {
      transfer.data[(lba * 37) % (sectors * 512u)] ^= 0x10;
    }
  }
  return AtaOutcome::Done;
}

AtaOutcome SimDrive::RunStandard(const AtaCommand& command, const AtaTransfer& transfer) {
  // SMART belongs to the firmware; the boot code refuses it.
  if (command.command == 0xB0 && state_.code == CodeState::BootCode) return Abort();
  // SMART status, security, host protected area (AtaFeatureCommands.cpp).
  switch (RunAtaFeature(*this, state_, command, transfer)) {
    case FeatureResult::Done: return AtaOutcome::Done;
    case FeatureResult::Abort: return Abort();
    case FeatureResult::NotMine: break;
  }
  // Asked only when RunAtaFeature passes the command on; the switch below gets what both leave.
  switch (RunDownloadMicrocode(state_, command, transfer)) {
    case FeatureResult::Done: return AtaOutcome::Done;
    case FeatureResult::Abort: return Abort();
    case FeatureResult::NotMine: break;
  }
  switch (command.command) {
    case 0xEC: {  // IDENTIFY DEVICE
      if (transfer.phase != DataPhase::In || transfer.length < 512 || transfer.data == nullptr) { return Abort(); }
      auto page = BuildIdentify(state_, RunningName());
      std::memcpy(transfer.data, page.data(), page.size());
      if (transfer.length > identify::kBytes)
        std::memset(transfer.data + identify::kBytes, 0, transfer.length - identify::kBytes);
      return AtaOutcome::Done;
    }
    case 0x20:
    case 0x24:
    case 0x25:
    case 0xC8:  // reads (PIO, PIO EXT, DMA EXT, DMA)
      return SectorTransfer(command, transfer, false);
    case 0x30:
    case 0x34:
    case 0x35:
    case 0xCA:  // writes
      return SectorTransfer(command, transfer, true);
    case 0xB0:  // SMART: READ DATA (feature D0)
      if (command.feature != 0xD0 || transfer.phase != DataPhase::In || transfer.length < 512 ||
          transfer.data == nullptr) {
        return Abort();
      }
      {
        auto page = BuildSmartData(state_);
        std::memcpy(transfer.data, page.data(), page.size());
      }
      return AtaOutcome::Done;
    // These succeed with the echoed registers and no busy time, so the drive stays ready even
    // after STANDBY IMMEDIATE.
    case 0xE7:
    case 0xEA:  // FLUSH CACHE (EXT)
    case 0xE0:  // STANDBY IMMEDIATE
    case 0x00:  // NOP
      return AtaOutcome::Done;
    default: return Abort();
  }
}

}  // namespace sim
