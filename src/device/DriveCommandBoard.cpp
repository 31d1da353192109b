// Commands for the tester board itself: board control (card detect, DEVSLP,
// voltage, current, firmware version and name), the power switch and reset
// blocks, the power-ground short test and the board information page.
#include <algorithm>
#include <cstring>

#include "device/BuilderSend.h"
#include "device/CommandBlocks.h"
#include "device/DriveCommand.h"
#include "device/layouts/BoardReplyLayout.h"
#include "platform/Clock.h"

namespace {

constexpr uint8_t kClearCurrentArgument = 1;
constexpr uint8_t kFirmwareVersionArgument = 0xFF;
constexpr uint8_t kFirmwareNameArgument = 1;

// Tester reset block: 08 F2 90 80 00 <arg>.
constexpr uint8_t kTesterResetSelector = 0x80;

bool Refuse(CDriveCommand& c, const uint8_t* block) {
  std::memcpy(c.m_Cdb, block, sizeof c.m_Cdb);
  c.RefuseBadArgument();
  return false;
}

BoardControlCdb Board(uint8_t subCode, uint8_t argument, bool reply) {
  BoardControlCdb b;
  b.subCode = subCode;
  b.argument = argument;
  b.replyFlag = reply ? 1 : 0;
  return b;
}

// A tester board answers its own commands at once (the power blocks once their
// delay is over), so a board that does not answer is given up long before the
// drive's 900 s. Through a bridge a converted block goes to the drive itself and
// keeps the drive's time-out.
bool SendBoard(CDriveCommand& c, const uint8_t* block, U2ASend u2a, DataPhase data,
               uint32_t boardTimeout = CDriveCommand::kBoardTimeoutSeconds) {
  const bool toTheDrive = c.IsU2A() && u2a != U2ASend::Raw && u2a != U2ASend::NotSent;
  const uint32_t timeout = toTheDrive ? CDriveCommand::kDefaultTimeoutSeconds : boardTimeout;
  return SendBuiltBlock(c, block, u2a, data, timeout) == 0;
}

// DEVSLP pin and feature controls: no data, the mode in the argument.
bool SendDevSlp(CDriveCommand& c, uint8_t subCode, uint32_t mode, U2ASend u2a) {
  BoardControlCdb b = Board(subCode, static_cast<uint8_t>(mode), false);
  if (!FitsByte(mode)) return Refuse(c, b.Bytes());
  return SendBoard(c, b.Bytes(), u2a, DataPhase::None());
}

}  // namespace

bool CDriveCommand::CardDetect(uint8_t* buf, uint32_t length) {
  return SendBoard(*this, Board(kBoardCardDetect, 0, true).Bytes(), U2ASend::ConvertReply14,
                   DataPhase::In(buf, length));
}

bool CDriveCommand::DisableDEVSLP(uint32_t mode) { return SendDevSlp(*this, kBoardDevSlpPin, mode, U2ASend::Raw); }

bool CDriveCommand::DEVSLP_IO_Control(uint32_t mode) {
  return SendDevSlp(*this, kBoardDevSlpPin, mode, U2ASend::Convert);
}

bool CDriveCommand::DEVSLP_SET_Feature(uint32_t mode) {
  return SendDevSlp(*this, kBoardDevSlpFeature, mode, U2ASend::Convert);
}

bool CDriveCommand::AdjustCardVoltage(uint32_t level) {
  BoardControlCdb b = Board(kBoardCardVoltage, static_cast<uint8_t>(level), true);
  if (!FitsByte(level)) return Refuse(*this, b.Bytes());
  uint8_t reply[kBoardReplyBytes] = {};
  if (!SendBoard(*this, b.Bytes(), U2ASend::Raw, DataPhase::In(reply, kBoardReplyBytes))) return false;
  // The board reports a failed adjustment in any of its refusal bytes.
  const uint8_t* refused = reply + boardreply::kVoltageRefused;
  return std::all_of(refused, refused + boardreply::kVoltageRefusedBytes, [](uint8_t flag) { return flag == 0; });
}

bool CDriveCommand::GetCardCurrent(uint8_t* buf, uint32_t length) {
  return SendBoard(*this, Board(kBoardCardCurrent, 0, true).Bytes(), U2ASend::Raw, DataPhase::In(buf, length));
}

bool CDriveCommand::GetMaxCurrent(uint8_t* buf, uint32_t length) {
  return SendBoard(*this, Board(kBoardMaxCurrent, 0, true).Bytes(), U2ASend::Raw, DataPhase::In(buf, length));
}

bool CDriveCommand::ClearCurrentBuffer() {
  uint8_t reply[kBoardReplyBytes] = {};
  return SendBoard(*this, Board(kBoardMaxCurrent, kClearCurrentArgument, true).Bytes(), U2ASend::NotSent,
                   DataPhase::In(reply, kBoardReplyBytes));
}

bool CDriveCommand::GetTesterFwVersion(uint8_t* buf) {
  return SendBoard(*this, Board(kBoardFirmwareVersion, kFirmwareVersionArgument, true).Bytes(), U2ASend::Raw,
                   DataPhase::In(buf, kBoardReplyBytes));
}

bool CDriveCommand::GetICFWName(uint8_t* buf) {
  // Byte 11 stays 0 although the 16-byte name reply is read.
  return SendBoard(*this, Board(kBoardRunningFirmwareName, kFirmwareNameArgument, false).Bytes(), U2ASend::Raw,
                   DataPhase::In(buf, kBoardReplyBytes));
}

bool CDriveCommand::SetCardPower(uint32_t type, uint32_t delay, uint32_t supplyMode, uint32_t switchForm,
                                 bool controllerFlag) {
  (void)controllerFlag;  // the block has no byte for it
  BoardBlock b(kBoardCardPower);
  b.arg[0] = static_cast<uint8_t>(type);        // [3]
  b.arg[1] = static_cast<uint8_t>(delay);       // [4]
  b.arg[2] = static_cast<uint8_t>(supplyMode);  // [5]
  b.arg[3] = static_cast<uint8_t>(switchForm);  // [6]
  b.arg[4] = 0;                                 // [7]
  b.arg[5] = 1;                                 // [8]
  if (!FitsByte(type) || !FitsByte(delay) || !FitsByte(supplyMode) || !FitsByte(switchForm)) {
    return Refuse(*this, b.Bytes());
  }
  return SendBoard(*this, b.Bytes(), U2ASend::Raw, DataPhase::None(), kBoardPowerTimeoutSeconds);
}

bool CDriveCommand::PowerResetCard(uint32_t delay, uint32_t a, uint32_t b, bool flag) {
  BoardBlock blk(kBoardCardPowerReset);
  blk.arg[0] = static_cast<uint8_t>(delay);  // [3]
  blk.arg[1] = 0;                            // [4]
  blk.arg[2] = static_cast<uint8_t>(a);      // [5]
  blk.arg[3] = static_cast<uint8_t>(b);      // [6]
  blk.arg[4] = 0;                            // [7]
  blk.arg[5] = flag ? 1 : 0;                 // [8]
  if (!FitsByte(delay) || !FitsByte(a) || !FitsByte(b)) return Refuse(*this, blk.Bytes());
  return SendBoard(*this, blk.Bytes(), U2ASend::NotSent, DataPhase::None(), kBoardPowerTimeoutSeconds);
}

bool CDriveCommand::PowerResetTester(uint32_t arg) {
  BoardBlock b(kBoardTesterReset);
  b.arg[0] = kTesterResetSelector;       // [3]
  b.arg[1] = 0;                          // [4]
  b.arg[2] = static_cast<uint8_t>(arg);  // [5]
  if (!FitsByte(arg)) return Refuse(*this, b.Bytes());
  if (!SendBoard(*this, b.Bytes(), U2ASend::Raw, DataPhase::None(), kBoardPowerTimeoutSeconds)) return false;
  plat::SleepMs(kPowerResetTesterSettleMs);
  return true;
}

bool CDriveCommand::Power_Ground_Short(uint8_t* buf, uint32_t length) {
  BoardBlock b(kBoardPowerGroundShort);
  b.arg[8] = 1;  // [11]
  return SendBoard(*this, b.Bytes(), U2ASend::Raw, DataPhase::In(buf, length), kBoardPowerTimeoutSeconds);
}

bool CDriveCommand::ReadUSBPage(uint8_t* buf, uint32_t length) {
  if (buf != nullptr) std::memset(buf, 0, length);
  return SendBoard(*this, BoardBlock(kBoardInfoPage).Bytes(), U2ASend::Raw, DataPhase::In(buf, length));
}
