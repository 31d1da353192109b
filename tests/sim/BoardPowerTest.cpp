// The simulated board's power supply and the drive's start: what the power blocks
// switch and record, the state after a start, a drive that leaves the ready state
// on its own, and the board's SATA power and detect pin; their scenario keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "device/DriveCommand.h"
#include "sim/Scenario.h"
#include "sim/SimTestLine.h"

namespace {

using simtest::SimTestLine;

uint8_t CardState(CDriveCommand& cmd, uint8_t* reply = nullptr) {
  uint8_t local[16] = {};
  uint8_t* r = reply != nullptr ? reply : local;
  EXPECT_TRUE(cmd.CardDetect(r, 16));
  return r[8];
}

TEST(BoardPowerTest, PowerBlocksSwitchTheDriveAndAreRecorded) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nboot_ms = 1000\n");
  CDriveCommand cmd(1, line.Mode());
  const sim::BoardPowerSupply& supply = line.slot(1).Board()->Supply();
  sim::SimDrive& drive = line.slot(1).Drive();

  ASSERT_TRUE(cmd.SetCardPower(0, 0x60, 1, 0, false));
  EXPECT_FALSE(drive.State().powered);
  ASSERT_TRUE(cmd.SetCardPower(3, 0x3C, 2, 1, true));
  EXPECT_TRUE(drive.State().powered);
  EXPECT_EQ(CardState(cmd), 0xD0);
  EXPECT_EQ(supply.LastSwitch().type, 3);
  EXPECT_EQ(supply.LastSwitch().delay, 0x3C);
  EXPECT_EQ(supply.LastSwitch().supplyMode, 2);
  EXPECT_EQ(supply.LastSwitch().switchForm, 1);
  EXPECT_EQ(supply.SwitchCount(), 2);
  // A type the board does not know is refused and changes nothing.
  EXPECT_FALSE(cmd.SetCardPower(4, 0x3C, 0, 0, false));
  EXPECT_EQ(supply.LastSwitch().type, 3);

  line.clock().Advance(1000);
  ASSERT_EQ(CardState(cmd), 0x50);
  ASSERT_TRUE(cmd.PowerResetCard(0x23, 0, 1, true));
  EXPECT_EQ(CardState(cmd), 0xD0) << "a card reset starts the drive again";
  EXPECT_EQ(supply.LastCardReset().delay, 0x23);
  EXPECT_EQ(supply.LastCardReset().switchForm, 1);
  EXPECT_EQ(supply.LastCardReset().controllerFlag, 1);

  line.clock().Advance(1000);
  ASSERT_EQ(cmd.AP_Key(true), 1);
  ASSERT_TRUE(cmd.PowerResetTester(0x30));
  EXPECT_EQ(supply.LastTesterResetArgument(), 0x30);
  EXPECT_EQ(supply.TesterResetCount(), 1);
  EXPECT_EQ(CardState(cmd), 0x50) << "the drive keeps its power";
  EXPECT_FALSE(drive.State().unlocked) << "but its vendor lock closes";
}

TEST(BoardPowerTest, StateAfterAStart) {
  SimTestLine line(
      "[line]\nslots = 2\n[defaults]\nboot_ms = 1000\n[slot 1]\nstart_status = 00\n[slot 2]\nstart_51 = yes\n");
  for (int s : {1, 2}) {
    CDriveCommand cmd(s, line.Mode());
    ASSERT_TRUE(cmd.PowerResetCard(48, 0, 0, false));
  }
  line.clock().Advance(1000);
  CDriveCommand dead(1, line.Mode());
  uint8_t reply[16] = {};
  EXPECT_EQ(CardState(dead, reply), 0x00);
  EXPECT_EQ(reply[5], 1) << "a drive sits in the socket";
  EXPECT_EQ(dead.AP_Key(true), 0) << "and takes no command";
  EXPECT_EQ(CardState(dead), 0x00);

  CDriveCommand once(2, line.Mode());
  EXPECT_EQ(CardState(once), 0x51);
  EXPECT_EQ(once.AP_Key(true), 1);
  EXPECT_EQ(CardState(once), 0x50);
}

TEST(BoardPowerTest, DriveLeavesTheReadyStateAfterItWasSeenReady) {
  SimTestLine line(
      "[line]\nslots = 2\n[defaults]\nboot_ms = 1000\n"
      "[slot 1]\nafter_ready = D0 AB CD\n"
      "[slot 2]\nafter_ready = 00\nafter_ready_ms = 500\n");
  CDriveCommand burnIn(1, line.Mode());
  ASSERT_TRUE(burnIn.PowerResetCard(48, 0, 0, false));
  EXPECT_EQ(CardState(burnIn), 0xD0);
  line.clock().Advance(1000);
  uint8_t reply[16] = {};
  EXPECT_EQ(CardState(burnIn), 0x50) << "seen ready once";
  EXPECT_EQ(CardState(burnIn, reply), 0xD0);
  EXPECT_EQ(reply[12], 0xAB);
  EXPECT_EQ(reply[13], 0xCD);
  line.clock().Advance(60'000);
  EXPECT_EQ(CardState(burnIn), 0xD0) << "until the next start";
  ASSERT_TRUE(burnIn.SetCardPower(0, 48, 0, 0, false));
  ASSERT_TRUE(burnIn.SetCardPower(1, 48, 0, 0, false));
  line.clock().Advance(1000);
  EXPECT_EQ(CardState(burnIn), 0x50);
  EXPECT_EQ(CardState(burnIn), 0xD0);

  CDriveCommand crash(2, line.Mode());
  EXPECT_EQ(CardState(crash), 0x50) << "a drive powered when the line starts";
  line.clock().Advance(400);   // (each command costs the line's command time too)
  EXPECT_EQ(CardState(crash), 0x50);
  line.clock().Advance(100);
  EXPECT_EQ(CardState(crash), 0x00);
}

TEST(BoardPowerTest, SataPowerAndDetectPin) {
  SimTestLine line("[line]\nslots = 3\n[slot 1]\nsata_power_on = 0\n[slot 2]\ndetect_pin_open = yes\n");
  uint8_t page[528] = {};
  CDriveCommand off(1, line.Mode());
  ASSERT_TRUE(off.ReadUSBPage(page, 528));
  EXPECT_EQ(page[258], 0) << "the board never switched SATA power on";
  CDriveCommand normal(3, line.Mode());
  ASSERT_TRUE(normal.ReadUSBPage(page, 528));
  EXPECT_EQ(page[258], 1);
  ASSERT_TRUE(normal.SetCardPower(0, 48, 0, 0, false));
  ASSERT_TRUE(normal.ReadUSBPage(page, 528));
  EXPECT_EQ(page[258], 0);

  CDriveCommand open(2, line.Mode());
  uint8_t reply[16] = {};
  EXPECT_EQ(CardState(open, reply), 0x50) << "the drive answers";
  EXPECT_EQ(reply[5], 4) << "while the pin says no device";
  EXPECT_NE(reply[7], 0);
}

TEST(BoardPowerTest, ScenarioKeys) {
  sim::Scenario sc;
  std::string error;
  ASSERT_TRUE(sim::ParseScenario("[line]\ntime_scale = 0.5\n[defaults]\nafter_ready = d0 ab cd\nafter_ready_ms = 800\n"
                                 "start_status = ff\nsata_power_on = 2\n",
                                 sc, error))
      << error;
  const sim::DriveState& d = sc.slots[0].drive;
  EXPECT_TRUE(d.afterReady.enabled);
  EXPECT_EQ(d.afterReady.status, 0xD0);
  EXPECT_EQ(d.afterReady.lbaLow, 0xAB);
  EXPECT_EQ(d.afterReady.lbaMid, 0xCD);
  EXPECT_EQ(d.afterReady.delayMs, 400u) << "scaled by time_scale";
  EXPECT_EQ(d.statusAfterStart, 0xFF);
  EXPECT_EQ(sc.slots[0].board.sataPowerOn, 2);

  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[defaults]\nstart_status = 150\n", "line 2: start_status wants the card state"},
      {"[defaults]\nafter_ready = D0 AB CD EF\n", "line 2: after_ready wants none, or the card state"},
      {"[defaults]\nafter_ready = busy\n", "line 2: after_ready wants none, or the card state"},
      {"[defaults]\nsata_power_on = 256\n", "line 2: sata_power_on wants a number from 0 to 255"},
      {"[defaults]\ndetect_pin_open = maybe\n", "line 2: detect_pin_open wants yes or no"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(sim::ParseScenario(c.text, sc, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
  }
}

}  // namespace
