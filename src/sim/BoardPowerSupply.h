// The card power supply of a simulated tester board: the power switch (08 F2 84),
// the card power reset (85), the tester reset (90) and the power-to-ground short
// test (99). It switches the drive in the socket and keeps the parameters of the
// last command of each kind, as the board received them, for tests to read.
#pragma once

#include <cstdint>

#include "sim/SimDrive.h"

namespace sim {

struct BoardConfig;

// 08 F2 84: [3] type (0 off, 1 on, 2 and 3 the power-on tests), [4] power-on
// delay, [5] supply mode, [6] switch form.
struct CardPowerCommand {
  uint8_t type = 0;
  uint8_t delay = 0;
  uint8_t supplyMode = 0;
  uint8_t switchForm = 0;
};

// 08 F2 85: [3] power-on delay, [5] argument, [6] switch form, [8] controller flag.
struct CardResetCommand {
  uint8_t delay = 0;
  uint8_t argument = 0;
  uint8_t switchForm = 0;
  uint8_t controllerFlag = 0;
};

class BoardPowerSupply {
 public:
  BoardPowerSupply(const BoardConfig& config, SimDrive& drive) : config_(config), drive_(drive) {}

  // False (the board refuses the block) for a power type above 3.
  bool SwitchCard(const uint8_t* cdb);
  void ResetCard(const uint8_t* cdb);
  // The board restarts; the drive keeps its power but its vendor lock closes.
  void ResetTester(const uint8_t* cdb);
  // The 16-byte reply of the short test: the 5 V and 3.3 V rails' flags.
  void ShortTest(uint8_t reply[16]) const;

  // What the board last received (counts of 0: never).
  const CardPowerCommand& LastSwitch() const { return lastSwitch_; }
  const CardResetCommand& LastCardReset() const { return lastReset_; }
  uint8_t LastTesterResetArgument() const { return lastTesterReset_; }
  int SwitchCount() const { return switches_; }
  int CardResetCount() const { return cardResets_; }
  int TesterResetCount() const { return testerResets_; }

 private:
  const BoardConfig& config_;
  SimDrive& drive_;
  CardPowerCommand lastSwitch_;
  CardResetCommand lastReset_;
  uint8_t lastTesterReset_ = 0;
  int switches_ = 0;
  int cardResets_ = 0;
  int testerResets_ = 0;
};

}  // namespace sim
