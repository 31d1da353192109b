/*
 * Plays the tester board between the host and the drive. Execute answers INQUIRY and TEST UNIT
 * READY itself and takes the board's own commands under the prefix 08 F2, with the third CDB byte
 * choosing the handler. Tunnel and BlockIo turn the CDB into an ATA command for drive_, Control
 * and the pages report or change the state of drive and board, and Power hands over to supply_.
 * All of them work on the same drive_, so a power or pin change shows in the next reply.
 */
#include "sim/TesterBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "device/layouts/BoardReplyLayout.h"
#include "sim/DriveReplies.h"
#include "sim/SimBytes.h"

namespace sim {

namespace {

// BuildPage and BuildCardDetect clear this many bytes of buffers declared as 528 and 16 bytes; C++
// does not check array parameters, so the sizes must agree.
constexpr uint32_t kPageBytes = testerpage::kBytes;
constexpr uint32_t kBoardReplyBytes = boardreply::kBytes;

// The drive's output registers, from the group's first byte.
void LayRegisters(uint8_t* group, const DriveState& s) {
  // The status register is left out: Tunnel adds it itself, and card detect reports the drive's
  // status in a field of its own.
  group[boardregs::kError] = s.out.error;
  group[boardregs::kCount] = static_cast<uint8_t>(s.out.count);
  group[boardregs::kLbaLow] = s.out.LbaLow();
  group[boardregs::kLbaMid] = s.out.LbaMid();
  group[boardregs::kLbaHigh] = s.out.LbaHigh();
  group[boardregs::kDevice] = s.out.device;
}

// High byte first, for currents and calibration; the ids in the tester page go low byte first
// through PutLe16.
void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

uint16_t TesterBoard::RawForMilliamps(double mA) const {
  // mA = raw x 0.0763 / R / 20 x 1000, R = 100 on kinds 2-4, else 200.
  double r = (config_.kind >= 2 && config_.kind <= 4) ? 100.0 : 200.0;
  // The formula below solved for raw, with 76.3 = 0.0763 x 1000. 100 mA gives 5242 with R = 200
  // and 2621 with R = 100.
  double raw = mA * r * 20.0 / 76.3;
  // Rounded to nearest and held within 0 to 0xFFFE, so 0xFFFF is never produced.
  return static_cast<uint16_t>(std::clamp(std::lround(raw), 0L, 0xFFFEL));
}

uint64_t TesterBoard::CapacityBytes() { return drive_.SizeBytes(); }

void TesterBoard::BuildPage(uint8_t out[528]) const {
  std::memset(out, 0, kPageBytes);
  PutLe16(out + testerpage::kVendorId, config_.vendorId);
  PutLe16(out + testerpage::kProductId, config_.productId);
  std::string name = config_.pageNamePrefix;
  // Cuts or pads the prefix to 10 characters, so the two slot digits always land at positions 10
  // and 11.
  name.resize(10, ' ');
  name.push_back(config_.slotDigits[0]);
  name.push_back(config_.slotDigits[1]);
  // Each character takes two bytes; the second stays 0 from the memset.
  for (size_t i = 0; i < testerpage::kNameLength; ++i) out[testerpage::kName + 2 * i] = static_cast<uint8_t>(name[i]);
  for (size_t i = 0; i < testerpage::kMakerTagLength; ++i) {
    out[testerpage::kMakerTag + i] = static_cast<uint8_t>(i < config_.makerTag.size() ? config_.makerTag[i] : ' ');
  }
  out[testerpage::kUsbGeneration] = config_.usbGeneration;
  out[testerpage::kSataGeneration] = config_.sataGeneration;
  // A negative setting means "follow the drive"; 0 or more overrides it.
  const int sataPower = config_.sataPowerOn >= 0 ? config_.sataPowerOn : (drive_.State().powered ? 1 : 0);
  out[testerpage::kSataPowerOn] = static_cast<uint8_t>(sataPower);
  if (config_.calibrationTag) {
    std::memcpy(out + testerpage::kCalibrationTag, "TUCR", 4);
    PutBe16(out + testerpage::kCalibration, RawForMilliamps(config_.calibrationMA));
  }
  out[testerpage::kTesterType] = config_.kind;
  int voltage = config_.outputVoltage;
  // With no override, an absent drive gives 3, a present one 2 on kind 2 and 1 on other kinds.
  if (voltage < 0) voltage = !drive_.State().present ? 3 : (config_.kind == 2 ? 2 : 1);
  out[testerpage::kOutputVoltage] = static_cast<uint8_t>(voltage);
}

void TesterBoard::BuildCardDetect(uint8_t out[16]) {
  std::memset(out, 0, kBoardReplyBytes);
  const DriveState& s = drive_.State();
  using namespace carddetect;
  // The order matters: a configured timeout wins even over an absent drive.
  if (config_.detectTimeout) {
    out[kDetect] = 5;
    out[kBusy] = 1;
  } else if (!s.present || config_.detectPinOpen) {
    out[kDetect] = 4;
    out[kBusy] = 1;
  } else {
    out[kDetect] = 1;
    out[kBusy] = 0;
  }
  out[kState] = drive_.Status();
  // Tests the drive itself, not the detect code above: with detectPinOpen a powered drive reads as
  // absent but its registers are still filled.
  if (s.present && s.powered) { LayRegisters(out + kRegisters, s); }
}

void TesterBoard::Execute(const plat::ScsiRequest& request, plat::ScsiResult& result) {
  const uint8_t* cdb = request.cdb;
  if (cdb[0] == 0x12) {
    uint8_t data[36];
    char rev[8];
    std::snprintf(rev, sizeof rev, "%X.%02X", config_.fwMajor & 0xF, config_.fwMinor);
    InquiryData(data, config_.inquiryVendor, config_.inquiryProduct, rev, false);
    ReplyData(request, data, sizeof data);
    return;
  }
  if (cdb[0] == 0x00) return;  // TEST UNIT READY: the board itself is always ready
  if (cdb[0] != 0x08 || cdb[1] != 0xF2) {
    CheckCondition(result, kSenseIllegalRequest, 0x20, 0x00);
    return;
  }
  switch (cdb[2]) {
    case 0x71: Tunnel(request, result); return;
    case 0x48: BlockIo(request, result); return;
    case 0x50: Control(request, result); return;
    case 0xA0: {
      uint8_t page[kPageBytes];
      BuildPage(page);
      ReplyData(request, page, kPageBytes);
      return;
    }
    // Power switches on cdb[2] again, so a new code has to be added in both places.
    case 0x84:
    case 0x85:
    case 0x90:
    case 0x99: Power(request, result); return;
    default: CheckCondition(result, kSenseIllegalRequest, 0x20, 0x00); return;
  }
}

void TesterBoard::Tunnel(const plat::ScsiRequest& request, plat::ScsiResult& result) {
  const uint8_t* cdb = request.cdb;
  AtaCommand command;
  command.command = cdb[4];
  command.feature = cdb[5];
  command.count = cdb[6];
  command.lbaLow = cdb[7];
  command.lbaMid = cdb[8];
  command.lbaHigh = cdb[9];
  command.device = cdb[10];
  const uint8_t protocol = cdb[3];
  // Protocol 0x09 is taken as non-data only when cdb[8], also the LBA mid register, is 0x20.
  const bool nonData = protocol == 0x00 || (protocol == 0x09 && cdb[8] == 0x20);

  AtaTransfer transfer;
  if (!nonData && request.length != 0 && request.direction != plat::DataDirection::None) {
    transfer.phase = request.direction == plat::DataDirection::In ? DataPhase::In : DataPhase::Out;
    transfer.data = request.data;
    transfer.length = request.length;
  }
  AtaOutcome outcome = drive_.Execute(command, transfer);
  // Checked before the non-data case, so a drive that is not ready fails those commands too.
  if (outcome == AtaOutcome::NotReady) {
    CheckCondition(result, kSenseNotReady, 0x04, 0x00);
    return;
  }
  if (nonData) {
    // Non-data taskfiles always complete on the board; the drive's answer is in
    // the register reply (when the host reads one) and in the card-detect latch.
    const DriveState& s = drive_.State();
    uint8_t reply[kBoardReplyBytes] = {};
    LayRegisters(reply, s);
    reply[boardregs::kStatus] = s.out.status;
    ReplyData(request, reply, sizeof reply);
    return;
  }
  // Only data commands reach this line; an aborted non-data command shows its error in the
  // registers instead.
  if (outcome == AtaOutcome::Aborted) CheckCondition(result, kSenseAbortedCommand, 0x00, 0x00);
}

void TesterBoard::BlockIo(const plat::ScsiRequest& request, plat::ScsiResult& result) {
  const uint8_t* cdb = request.cdb;
  AtaCommand command;
  command.command = cdb[3];
  command.ext = true;
  command.device = 0xE0;
  uint64_t lba = 0;
  // Layout B has a 16-bit count, so bytes 00 01 mean 256 sectors, and its LBA starts one byte
  // later. Kind 4 uses it although it shares R = 100 with kinds 2 and 3.
  if (config_.kind >= 4) {  // layout B
    command.count = static_cast<uint16_t>(cdb[4] | (cdb[5] << 8));
    for (int i = 0; i < 6; ++i) lba |= static_cast<uint64_t>(cdb[6 + i]) << (8 * i);
  } else {  // layout A
    command.count = cdb[4];
    for (int i = 0; i < 6; ++i) lba |= static_cast<uint64_t>(cdb[5 + i]) << (8 * i);
  }
  command.lba48 = lba;
  // Refused before the drive sees it; 48-bit ATA commands would take 0 as 65536 sectors.
  if (command.count == 0) {
    CheckCondition(result, kSenseIllegalRequest, 0x24, 0x00);
    return;
  }
  AtaTransfer transfer;
  transfer.phase = request.direction == plat::DataDirection::In    ? DataPhase::In
                   : request.direction == plat::DataDirection::Out ? DataPhase::Out
                                                                   : DataPhase::None;
  transfer.data = request.data;
  transfer.length = request.length;
  switch (drive_.Execute(command, transfer)) {
    case AtaOutcome::Done: return;
    case AtaOutcome::NotReady: CheckCondition(result, kSenseNotReady, 0x04, 0x00); return;
    case AtaOutcome::Aborted: CheckCondition(result, kSenseAbortedCommand, 0x00, 0x00); return;
  }
}

void TesterBoard::Control(const plat::ScsiRequest& request, plat::ScsiResult& result) {
  const uint8_t code = request.cdb[3];
  const uint8_t arg = request.cdb[4];
  // Zeroed first, so a code that only sets something answers with zeros. Refusals return early and
  // send no reply.
  uint8_t reply[kBoardReplyBytes] = {};
  DriveState& s = drive_.State();
  switch (code) {
    case 0x00: BuildCardDetect(reply); break;
    case 0x05:  // DEVSLP pin: 1 assert, 2 release
      if (arg != 1 && arg != 2) {
        CheckCondition(result, kSenseIllegalRequest, 0x24, 0x00);
        return;
      }
      drive_.SetDevSlpPin(arg == 1);
      break;
    case 0x06:  // DEVSLP feature of the drive: 1 enable, 0 disable
      if (!drive_.Ready()) {
        CheckCondition(result, kSenseNotReady, 0x04, 0x00);
        return;
      }
      // Enabling an unsupported feature raises no error and leaves it off; any argument but 1
      // disables it.
      s.devslpEnabled = arg == 1 && s.devslpSupported;
      break;
    case 0x18:
      voltageLevel_ = arg;
      if (config_.voltageFails) reply[boardreply::kVoltageRefused + 1] = 1;
      break;
    case 0x20: {
      bool on = s.present && s.powered;
      PutBe16(reply + boardreply::kIdleCurrent, on ? RawForMilliamps(config_.idleMA) : 0);
      break;
    }
    case 0x24:
      // Other arguments are accepted too and get an all-zero reply.
      if (arg == 0) {
        bool on = s.present && s.powered;
        PutBe16(reply + boardreply::kMaxCurrent, on ? RawForMilliamps(config_.maxMA) : 0);
      }
      break;
    case 0x30:
      reply[boardreply::kFwMajor] = config_.fwMajor;
      reply[boardreply::kFwMinor] = config_.fwMinor;
      break;
    case 0x60:
      if (!drive_.Ready()) {
        CheckCondition(result, kSenseNotReady, 0x04, 0x00);
        return;
      }
      PutAtaText(reply + boardreply::kRunningName, boardreply::kRunningNameLength, drive_.RunningName());
      break;
    default: CheckCondition(result, kSenseIllegalRequest, 0x24, 0x00); return;
  }
  ReplyData(request, reply, sizeof reply);
}

void TesterBoard::Power(const plat::ScsiRequest& request, plat::ScsiResult& result) {
  const uint8_t* cdb = request.cdb;
  switch (cdb[2]) {
    case 0x84:
      if (!supply_.SwitchCard(cdb)) CheckCondition(result, kSenseIllegalRequest, 0x24, 0x00);
      return;
    case 0x85: supply_.ResetCard(cdb); return;
    case 0x90: supply_.ResetTester(cdb); return;
    case 0x99: {
      // Not cleared here, so ShortTest has to fill all of it before it is sent.
      uint8_t reply[kBoardReplyBytes];
      supply_.ShortTest(reply);
      ReplyData(request, reply, sizeof reply);
      return;
    }
    default: CheckCondition(result, kSenseIllegalRequest, 0x20, 0x00); return;
  }
}

}  // namespace sim
