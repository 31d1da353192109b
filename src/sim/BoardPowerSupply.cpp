/*
 * Turns the board's power and reset command blocks into calls on the drive, keeping the parameters
 * and a count of each command it accepts.
 */
#include "sim/BoardPowerSupply.h"

#include <cstring>

#include "device/layouts/BoardReplyLayout.h"
#include "sim/TesterBoard.h"

namespace sim {

bool BoardPowerSupply::SwitchCard(const uint8_t* cdb) {
  const CardPowerCommand command{cdb[3], cdb[4], cdb[5], cdb[6]};
  // Refused before anything is recorded, so a bad type leaves the last command, the count and the
  // drive as they were.
  if (command.type > 3) return false;
  lastSwitch_ = command;
  ++switches_;
  // The power-on tests (types 2 and 3) switch the card on as type 1 does.
  if (command.type == 0) drive_.PowerOff();
  else drive_.PowerOn();
  return true;
}

void BoardPowerSupply::ResetCard(const uint8_t* cdb) {
  lastReset_ = CardResetCommand{cdb[3], cdb[5], cdb[6], cdb[8]};
  ++cardResets_;
  drive_.Restart();
}

void BoardPowerSupply::ResetTester(const uint8_t* cdb) {
  lastTesterReset_ = cdb[5];
  ++testerResets_;
  drive_.TesterReset();
}

void BoardPowerSupply::ShortTest(uint8_t reply[16]) const {
  std::memset(reply, 0, boardreply::kBytes);
  reply[boardreply::kShort5V] = config_.short5V ? 1 : 0;
  reply[boardreply::kShort3V3] = config_.short3V3 ? 1 : 0;
}

}  // namespace sim
