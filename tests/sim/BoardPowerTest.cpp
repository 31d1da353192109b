// The simulated board's power supply and the drive's start: what the power blocks
// switch and record, the state after a start, a drive that leaves the ready state
// on its own, states that stick or change after a reset, and the board's SATA power
// and detect pin; their scenario keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "device/DriveCommand.h"
#include "sim/Scenario.h"
#include "sim/SimTestLine.h"

namespace {

using simtest::SimTestLine;

// Returns byte 8 of the detect reply, which these tests read as the card state. A caller that also
// needs other bytes passes its own buffer of at least 16 bytes; otherwise a local one is used.
// Each call sends a real detect command, and with after_ready a call that sees 0x50 can change
// what the next one returns, so adding or removing a call can shift later expectations.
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

  // Type 0 takes the drive's power away and type 3 gives it back, so two switches are counted
  // below.
  ASSERT_TRUE(cmd.SetCardPower(0, 0x60, 1, 0, false));
  EXPECT_FALSE(drive.State().powered);
  ASSERT_TRUE(cmd.SetCardPower(3, 0x3C, 2, 1, true));
  EXPECT_TRUE(drive.State().powered);
  // No time has passed since the power came on, so the drive is still inside its boot_ms of 1000
  // and shows 0xD0; 0x50 follows once the clock has moved on by 1000.
  EXPECT_EQ(CardState(cmd), 0xD0);
  EXPECT_EQ(supply.LastSwitch().type, 3);
  EXPECT_EQ(supply.LastSwitch().delay, 0x3C);
  EXPECT_EQ(supply.LastSwitch().supplyMode, 2);
  EXPECT_EQ(supply.LastSwitch().switchForm, 1);
  EXPECT_EQ(supply.SwitchCount(), 2);
  // A type the board does not know is refused and changes nothing.
  EXPECT_FALSE(cmd.SetCardPower(4, 0x3C, 0, 0, false));
  // Still 3 from the earlier switch: the refused type 4 left no trace in the record.
  EXPECT_EQ(supply.LastSwitch().type, 3);

  line.clock().Advance(1000);
  ASSERT_EQ(CardState(cmd), 0x50);
  ASSERT_TRUE(cmd.PowerResetCard(0x23, 0, 1, true));
  EXPECT_EQ(CardState(cmd), 0xD0) << "a card reset starts the drive again";
  EXPECT_EQ(supply.LastCardReset().delay, 0x23);
  EXPECT_EQ(supply.LastCardReset().switchForm, 1);
  EXPECT_EQ(supply.LastCardReset().controllerFlag, 1);

  line.clock().Advance(1000);
  // The key has to be accepted first, or the closed lock checked at the end would prove nothing.
  ASSERT_EQ(cmd.AP_Key(true), 1);
  ASSERT_TRUE(cmd.PowerResetTester(0x30));
  EXPECT_EQ(supply.LastTesterResetArgument(), 0x30);
  EXPECT_EQ(supply.TesterResetCount(), 1);
  // The clock is not advanced after the tester reset, so a restarted drive would show 0xD0 here.
  EXPECT_EQ(CardState(cmd), 0x50) << "the drive keeps its power";
  EXPECT_FALSE(drive.State().unlocked) << "but its vendor lock closes";
}

TEST(BoardPowerTest, StateAfterAStart) {
  SimTestLine line(
      "[line]\nslots = 2\n[defaults]\nboot_ms = 1000\n[slot 1]\nstart_status = 00\n[slot 2]\nstart_51 = yes\n");
  // Both slots are reset before the clock moves, so the one advance of 1000 covers both starts.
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
  // Read again to show that the refused key left the state at 0x00.
  EXPECT_EQ(CardState(dead), 0x00);

  CDriveCommand once(2, line.Mode());
  // In contrast to slot 1, this state lasts only until the drive takes a command: the key is
  // accepted and the next detect shows 0x50.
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
  // This 0xD0 is the boot state, though after_ready uses the same value; the single 0x50 after the
  // boot time tells the two apart.
  EXPECT_EQ(CardState(burnIn), 0xD0);
  line.clock().Advance(1000);
  uint8_t reply[16] = {};
  EXPECT_EQ(CardState(burnIn), 0x50) << "seen ready once";
  // No after_ready_ms is given for slot 1, so the very next detect after the ready one shows the
  // new state, with the other two bytes of the key in reply bytes 12 and 13.
  EXPECT_EQ(CardState(burnIn, reply), 0xD0);
  EXPECT_EQ(reply[12], 0xAB);
  EXPECT_EQ(reply[13], 0xCD);
  line.clock().Advance(60'000);
  EXPECT_EQ(CardState(burnIn), 0xD0) << "until the next start";
  // Power off with type 0 and on with type 1 is a new start, so the drive is seen ready once more
  // and then leaves that state again.
  ASSERT_TRUE(burnIn.SetCardPower(0, 48, 0, 0, false));
  ASSERT_TRUE(burnIn.SetCardPower(1, 48, 0, 0, false));
  line.clock().Advance(1000);
  EXPECT_EQ(CardState(burnIn), 0x50);
  EXPECT_EQ(CardState(burnIn), 0xD0);

  CDriveCommand crash(2, line.Mode());
  // This first ready reading starts the 500 ms. The reading after 400 ms does not start them anew,
  // since another 100 ms are enough to reach 0x00.
  EXPECT_EQ(CardState(crash), 0x50) << "a drive powered when the line starts";
  line.clock().Advance(400);  // (each command costs the line's command time too)
  EXPECT_EQ(CardState(crash), 0x50);
  line.clock().Advance(100);
  EXPECT_EQ(CardState(crash), 0x00);
}

// A sticky state survives the commands the drive takes (the access key too) and
// comes back with every start; a state after a reset is shown from the second
// start on, and a drive powered when the line is built has had its first one.
TEST(BoardPowerTest, StatesThatStickOrChangeAfterAReset) {
  SimTestLine line(
      "[line]\nslots = 5\n[defaults]\nboot_ms = 1000\n"
      "[slot 1]\nstart_status = 51\nsticky_status = yes\n"
      "[slot 2]\nafter_ready = 51\nsticky_status = yes\n"
      "[slot 3]\nrestart_status = 00\n"
      "[slot 4]\nstarting = yes\nrestart_status = 51\n"
      "[slot 5]\nstarting = yes\nrestart_status = D0\nsticky_status = yes\n");
  // An ASSERT inside a lambda leaves only the lambda, so a failed reset is reported but the test
  // goes on.
  auto reset = [&](int slot) {
    CDriveCommand cmd(slot, line.Mode());
    ASSERT_TRUE(cmd.PowerResetCard(48, 0, 0, false));
  };
  // Slots 3 to 5 are left out because their next start must count as a restart. The advance that
  // follows also lets slots 4 and 5 finish their first start.
  for (int s : {1, 2}) reset(s);
  line.clock().Advance(1000);

  CDriveCommand stuck(1, line.Mode());
  EXPECT_EQ(CardState(stuck), 0x51);
  EXPECT_EQ(stuck.AP_Key(true), 1) << "the drive takes the key";
  EXPECT_EQ(CardState(stuck), 0x51) << "which does not clear the state";
  line.clock().Advance(60'000);
  EXPECT_EQ(CardState(stuck), 0x51);
  reset(1);
  EXPECT_EQ(CardState(stuck), 0xD0);
  line.clock().Advance(1000);
  EXPECT_EQ(CardState(stuck), 0x51) << "every start ends in it again";

  CDriveCommand after(2, line.Mode());
  EXPECT_EQ(CardState(after), 0x50) << "seen ready once";
  EXPECT_EQ(CardState(after), 0x51);
  EXPECT_EQ(after.AP_Key(true), 1);
  EXPECT_EQ(CardState(after), 0x51);

  // Slot 3 was powered when the line was built: its next start is a restart.
  CDriveCommand changed(3, line.Mode());
  // The restart state is set to 00 but not shown yet, because no restart has happened.
  EXPECT_EQ(CardState(changed), 0x50);
  reset(3);
  line.clock().Advance(1000);
  EXPECT_EQ(CardState(changed), 0x00);
  EXPECT_EQ(changed.AP_Key(true), 0) << "and takes no command";

  // Slots 4 and 5 start with the line: that start is their first.
  CDriveCommand second(4, line.Mode());
  EXPECT_EQ(CardState(second), 0x50);
  reset(4);
  line.clock().Advance(1000);
  EXPECT_EQ(CardState(second), 0x51);
  EXPECT_EQ(second.AP_Key(true), 1);
  EXPECT_EQ(CardState(second), 0x50) << "not sticky: the key clears it";

  CDriveCommand busy(5, line.Mode());
  EXPECT_EQ(CardState(busy), 0x50);
  ASSERT_TRUE(busy.SetCardPower(0, 48, 0, 0, false));
  ASSERT_TRUE(busy.SetCardPower(1, 48, 0, 0, false));
  // Sixty seconds is far beyond the boot time of 1000 ms, so the 0xD0 is the lasting restart state
  // and not a drive still starting.
  line.clock().Advance(60'000);
  EXPECT_EQ(CardState(busy), 0xD0) << "a power cycle is a reset too";
  EXPECT_EQ(busy.AP_Key(true), 0);
}

TEST(BoardPowerTest, SataPowerAndDetectPin) {
  // Slot 3 has no keys of its own and serves as the normal case: byte 258 of the page is 1 there
  // and drops to 0 once its power is switched off.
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
  // Compare the 1 in this byte for the drive of slot 1 in StateAfterAStart, which sat in its
  // socket but took no command.
  EXPECT_EQ(reply[5], 4) << "while the pin says no device";
  EXPECT_NE(reply[7], 0);
}

TEST(BoardPowerTest, ScenarioKeys) {
  sim::Scenario sc;
  std::string error;
  ASSERT_TRUE(
      sim::ParseScenario("[line]\ntime_scale = 0.5\n[defaults]\nafter_ready = d0 ab cd\nafter_ready_ms = 800\n"
                         "start_status = ff\nsata_power_on = 2\n",
                         sc, error))
      << error;
  // Slots count from 1 in the text and from 0 in the vector, so this is slot 1, filled from the
  // defaults. The 800 ms become 800 * 0.5 = 400.
  const sim::DriveState& d = sc.slots[0].drive;
  EXPECT_TRUE(d.afterReady.enabled);
  EXPECT_EQ(d.afterReady.status, 0xD0);
  EXPECT_EQ(d.afterReady.lbaLow, 0xAB);
  EXPECT_EQ(d.afterReady.lbaMid, 0xCD);
  EXPECT_EQ(d.afterReady.delayMs, 400u) << "scaled by time_scale";
  EXPECT_EQ(d.statusAfterStart, 0xFF);
  EXPECT_FALSE(d.statusSticks);
  EXPECT_FALSE(d.restartStatusSet);
  EXPECT_EQ(sc.slots[0].board.sataPowerOn, 2);
  ASSERT_TRUE(
      sim::ParseScenario("[line]\nslots = 2\n[defaults]\nsticky_status = yes\nrestart_status = d0\n"
                         "[slot 2]\nrestart_status = none\n",
                         sc, error))
      << error;
  EXPECT_TRUE(sc.slots[0].drive.statusSticks);
  EXPECT_TRUE(sc.slots[0].drive.restartStatusSet);
  EXPECT_EQ(sc.slots[0].drive.statusAfterRestart, 0xD0);
  // A slot can undo a default: none in slot 2 removes the restart state that slot 1 keeps.
  EXPECT_FALSE(sc.slots[1].drive.restartStatusSet);

  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[defaults]\nstart_status = 150\n", "line 2: start_status wants the card state"},
      {"[defaults]\nafter_ready = D0 AB CD EF\n", "line 2: after_ready wants none, or the card state"},
      {"[defaults]\nafter_ready = busy\n", "line 2: after_ready wants none, or the card state"},
      {"[defaults]\nrestart_status = busy\n", "line 2: restart_status wants none, or the card state"},
      {"[defaults]\nrestart_status = 100\n", "line 2: restart_status wants none, or the card state"},
      {"[defaults]\nsticky_status = 51\n", "line 2: sticky_status wants yes or no"},
      {"[defaults]\nsata_power_on = 256\n", "line 2: sata_power_on wants a number from 0 to 255"},
      {"[defaults]\ndetect_pin_open = maybe\n", "line 2: detect_pin_open wants yes or no"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(sim::ParseScenario(c.text, sc, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
  }
}

}  // namespace
