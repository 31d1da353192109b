// Power sequencing: the power-on delay table, the bytes of the power commands by
// tester kind, controller and settings, each step passing and failing on a
// simulated board, and the short test with its 3.3 V level.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/SimStepFixture.h"
#include "engine/rules/PowerOnDelay.h"
#include "sim/CommandLog.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SimLineText;

// Checks the delay rule on its own first, then drives the engine's power steps against a simulated
// tester line and reads the outcome back from the slot's command log, the simulated board and the
// written report. The table tests share one path: settings go into the ini files, a fresh line and
// slot engine are built, board facts and engine fields are set where a row needs them, and one
// step runs. Settings in the files outlast a line, so the loops that write them clear them again.
// Time is read from the line's own clock.
TEST(PowerOnDelayTest, EachStepByTesterKindControllerAndSettings) {
  using S = PowerDelayStep;
  struct Case {
    PowerDelayStep step;
    int testerType;
    // The configured delay counts only with this set: a card reset on kind 3 with 40 configured
    // gives 40 when it is true and 32 when it is false.
    bool supported;
    // 0 stands for no setting, and the built-in value applies: on a supported controller 35 for
    // the card reset and 60 for power on.
    int configured;
    // Takes effect in the power-on rows, where 3 beats a configured 45, and in the supported
    // switch-on row, where 5 is the result. Card reset and power off ignore it: with 70 configured
    // and 3 here, power off stays at 70.
    int engineDelay;
    uint32_t expected;
  } cases[] = {
      {S::PowerResetCard, 3, false, 0, 0, 32},
      {S::PowerResetCard, 4, false, 0, 0, 96},
      {S::PowerResetCard, 4, true, 0, 0, 35},
      {S::PowerResetCard, 3, true, 40, 0, 40},
      {S::PowerResetCard, 3, false, 40, 7, 32},      // neither setting counts here
      {S::ResetTesterAndCard, 4, false, 0, 0, 101},  // no value of its own for new testers
      {S::ResetTesterAndCard, 4, true, 0, 0, 35},
      {S::ResetTesterAndCard, 2, true, 20, 9, 20},
      {S::PowerOff, 3, false, 0, 0, 48},
      {S::PowerOff, 4, false, 0, 0, 96},
      {S::PowerOff, 4, true, 0, 0, 60},
      {S::PowerOff, 4, true, 70, 3, 70},
      {S::PowerOn, 4, false, 0, 0, 53},
      {S::PowerOn, 4, true, 0, 0, 60},
      {S::PowerOn, 3, true, 45, 0, 45},
      {S::PowerOn, 3, true, 45, 3, 3},  // the engine's delay wins, also on a supported controller
      {S::PowerOn, 1, false, 0, 3, 3},
      {S::SwitchOff, 4, false, 0, 5, 37},
      {S::SwitchOff, 4, true, 0, 0, 35},
      {S::SwitchOn, 4, false, 0, 0, 53},
      {S::SwitchOn, 4, true, 0, 5, 5},
      {S::PowerCycle, 2, false, 0, 0, 48},
      {S::PowerCycle, 4, false, 0, 0, 96},
      {S::PowerCycle, 4, true, 0, 0, 35},
  };
  for (const Case& c : cases) {
    PowerDelayInputs in;
    in.testerType = c.testerType;
    in.supportedController = c.supported;
    in.configuredDelay = c.configured;
    in.enginePowerOnDelay = c.engineDelay;
    EXPECT_EQ(PowerOnDelayArgument(c.step, in), c.expected)
        << static_cast<int>(c.step) << " kind " << c.testerType << " supported " << c.supported << " configured "
        << c.configured << " engine " << c.engineDelay;
  }
}

// Adds a reader of the slot's log to the fixture, so that a test can compare a power command as
// the board received it and not as the engine meant it.
class PowerSequenceTest : public enginetest::SimStepFixture {
 protected:
  // The first nine bytes of the newest block of the slot's log that begins with `op`.
  static std::string LastBlock(sim::SimSlot& slot, uint8_t op) {
    // Held in a local of its own, so the reverse iterators below stay valid for the whole loop.
    const std::vector<sim::LoggedCommand> entries = slot.Log().Entries();
    // Goes from the newest entry back, because a step may send more than one block with the same
    // opcode and the last one is compared.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->cdb[0] == 0x08 && it->cdb[1] == 0xF2 && it->cdb[2] == op) return sim::HexBytes(it->cdb.data(), 9);
    }
    // No block with this opcode was logged. The empty text equals no expected block, so a step
    // that sent nothing fails the comparison.
    return "";
  }
};

// What reaches the board: type, delay, supply mode, switch form and controller
// flag, by tester kind, controller and settings.
TEST_F(PowerSequenceTest, PowerCommandBytes) {
  struct Case {
    const char* name;
    int testerType;
    // Shows in the last byte of an 85 block, 01 when supported and 00 when not. The 84 rows end in
    // 01 either way.
    bool supported;
    std::vector<std::pair<const char*, const char*>> options;  // param.ini [Options]
    // 0 is a written setting, not an absent one. The row for the engine's board power path writes
    // 0 and still expects 01 in byte 6, so there the 01 comes from boardPowerPath.
    int switchBoard;                                           // TesterSetting.ini, -1 unset
    uint8_t boardPowerPath;
    // An engine delay of 3 goes out as 03 at power-on, while the power-off row with the same 3
    // keeps 60, which is the 96 of the delay table.
    int powerOnDelay;
    // A 1 here is sent as supply mode 02 in byte 5. With PowerOn_5V set the byte is 01 instead,
    // although that row's caller asks for mode 2.
    uint8_t modeOverride;
    std::function<bool(CMPEngine&)> step;
    // Picks the block to compare, since one step can send several kinds: the same tester-and-card
    // reset is checked once for its 85 block and once for its 90 block.
    uint8_t op;
    // Nine bytes in hexadecimal. In an 84 block byte 3 is the power type, byte 4 the delay, byte 5
    // the supply mode and byte 6 the switch form; in an 85 block the delay stands in byte 3. So 28
    // is the configured 40, and 65 is the 101 of the delay table.
    const char* block;
  } cases[] = {
      {"power on, unsupported controller",
       3,
       false,
       {},
       -1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.PowerOffOn(1, false, 0, false); },
       0x84,
       "08 F2 84 01 35 00 00 00 01"},
      {"power on, supported, PowerOn_Delay_3111",
       4,
       true,
       {{"PowerOn_Delay_3111", "40"}},
       -1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.PowerOffOn(1, false, 0, false); },
       0x84,
       "08 F2 84 01 28 00 00 00 01"},
      {"power on, the engine's delay on a supported controller",
       4,
       true,
       {},
       -1,
       0,
       3,
       0,
       [](CMPEngine& e) { return e.PowerOffOn(1, false, 0, false); },
       0x84,
       "08 F2 84 01 03 00 00 00 01"},
      {"power off on a new tester",
       4,
       false,
       {},
       -1,
       0,
       3,
       0,
       [](CMPEngine& e) { return e.PowerOffOn(0, false, 0, false); },
       0x84,
       "08 F2 84 00 60 00 00 00 01"},
      {"supply mode override",
       4,
       true,
       {},
       -1,
       0,
       0,
       1,
       [](CMPEngine& e) { return e.PowerOffOn(1, false, 0, false); },
       0x84,
       "08 F2 84 01 3C 02 00 00 01"},
      {"PowerOn_5V wins over the override",
       4,
       true,
       {{"PowerOn_5V", "1"}},
       -1,
       0,
       0,
       1,
       [](CMPEngine& e) { return e.PowerOffOn(1, false, 2, false); },
       0x84,
       "08 F2 84 01 3C 01 00 00 01"},
      {"the caller's supply mode",
       4,
       true,
       {},
       -1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.PowerOffOn(0, false, 1, false); },
       0x84,
       "08 F2 84 00 3C 01 00 00 01"},
      {"switch board in TesterSetting.ini",
       4,
       true,
       {},
       1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.PowerOffOn(1, false, 0, false); },
       0x84,
       "08 F2 84 01 3C 00 01 00 01"},
      {"the engine's board power path",
       4,
       true,
       {},
       0,
       1,
       0,
       0,
       [](CMPEngine& e) { return e.PowerOffOn(1, false, 0, false); },
       0x84,
       "08 F2 84 01 3C 00 01 00 01"},
      {"power-on test 3.3 V",
       3,
       true,
       {},
       -1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.PowerOffOn(3, false, 0, false); },
       0x84,
       "08 F2 84 03 3C 00 00 00 01"},
      {"card reset, new tester, unsupported",
       4,
       false,
       {},
       -1,
       1,
       0,
       0,
       [](CMPEngine& e) { return e.PowerResetCard(false); },
       0x85,
       "08 F2 85 60 00 00 01 00 00"},
      {"card reset, supported",
       4,
       true,
       {},
       -1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.PowerResetCard(false); },
       0x85,
       "08 F2 85 23 00 00 00 00 01"},
      {"card reset of the tester-and-card reset",
       4,
       false,
       {},
       -1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.ResetTesterAndCard(false, 1, false); },
       0x85,
       "08 F2 85 65 00 00 00 00 00"},
      {"tester reset of the tester-and-card reset",
       4,
       false,
       {},
       -1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.ResetTesterAndCard(false, 1, false); },
       0x90,
       "08 F2 90 80 00 30 00 00 00"},
      {"power switch on",
       4,
       false,
       {},
       -1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.PowerSwitchOffOn(1, false, 0, false); },
       0x84,
       "08 F2 84 01 35 00 00 00 01"},
      {"power cycle card reset",
       4,
       false,
       {},
       -1,
       0,
       0,
       0,
       [](CMPEngine& e) { return e.PowerCycleTesterAndCard(false); },
       0x85,
       "08 F2 85 60 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [key, value] : c.options) SetParam("Options", key, value);
    if (c.switchBoard >= 0)
      WriteFile("TesterSetting.ini", "[Options]\r\nSATA_Tester_Switch_Board=" + std::to_string(c.switchBoard) + "\r\n");
    simtest::SimTestLine line(SimLineText(1, "tester"));
    auto e = SlotEngine(line, 1);
    // The type is given to the engine alone and the simulated board keeps the kind it was built
    // with, so the bytes follow from the engine's own facts.
    e->SetBoard({.type = c.testerType});
    e->m_SupportedController = c.supported ? 1 : 0;
    e->m_BoardPowerPath = c.boardPowerPath;
    e->m_PowerOnDelay = c.powerOnDelay;
    e->m_PowerModeOverride = c.modeOverride;
    EXPECT_TRUE(c.step(*e)) << e->Result().code << " " << e->Result().message;
    EXPECT_EQ(LastBlock(line.slot(1), c.op), c.block);
    // The row's settings are taken out again, or the 40 of one row would replace the 3C that later
    // supported rows expect, and the switch board would stay on in byte 6.
    for (const auto& [key, value] : c.options) SetParam("Options", key, "");
    WriteFile("TesterSetting.ini", "");
  }
}

// A delay the recipe puts beyond one byte is refused, never cut to its low byte.
TEST_F(PowerSequenceTest, DelayBeyondOneByteIsRefused) {
  // 300 is 0x12C; cut to one byte it would go out as 2C, a delay of 44.
  SetParam("Options", "PowerOn_Delay_3111", "300");
  simtest::SimTestLine line(SimLineText(1, "tester"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(e->PowerOffOn(1, false, 0, false));
  EXPECT_EQ(e->Result().code, "T_x06");
  // The refusal has to come before the send, so no 84 block at all may be in the log.
  EXPECT_EQ(line.slot(1).Log().CountPrefix({0x08, 0xF2, 0x84}), 0u);
}

// Each failure of the power steps: its code and message, the fail report only
// when the step was asked for it (the switch variant always writes it).
TEST_F(PowerSequenceTest, StepFailures) {
  struct Case {
    const char* name;
    // Scenario keys placed under [slot 1]. The cdb text of a fault covers the start of the
    // command, so 08F28400 hits power off and 08F28402 the 5 V test, while 08F284 does not look at
    // the power type.
    const char* slotKeys;
    std::function<bool(CMPEngine&)> step;
    // Rows ending in 24 met a state that was neither busy nor ready, such as 0x00 or 0x51; rows
    // ending in 87 ran out of time at 0xd0. The middle letter depends on the path: a refused
    // tester reset is T_x03 from the tester-and-card reset and T_I03 from the power cycle.
    const char* code;
    // Compared whole, and the paths word the same refusal differently: a card reset on its own
    // says "Command Failed", the one inside the tester-and-card reset says "Command Fail".
    const char* message;
    // Does not simply repeat the argument given to the step: both polling rows expect a report
    // although the call takes only a limit, and so do the power cycle rows, which pass false.
    bool failReport;
  } cases[] = {
      {"card reset refused three times", "fault = cdb=08F285 times=3 -> oserror=1117\n",
       [](CMPEngine& e) { return e.PowerResetCard(true); }, "T_x02", "Issue Power Reset Card Command Failed", true},
      {"card that never answers after its reset", "start_status = 00\n",
       [](CMPEngine& e) { return e.PowerResetCard(false); }, "I_x24", "Reset status fail , Card State Is 0x00", false},
      {"card that never ends its start", "boot_ms = 70000\n", [](CMPEngine& e) { return e.PowerResetCard(true); },
       "I_x87", "Reset Timeout, Status=0xd0", true},
      {"DEVSLP on a kind-3 tester", "tester_kind = 3\n",
       [](CMPEngine& e) { return e.ResetTesterAndCard(true, 1, true); }, "P_x15",
       "DevSLP control only support by SATAIII tester !!!", true},
      {"DEVSLP release refused", "fault = board=0x05 -> oserror=1117\n",
       [](CMPEngine& e) { return e.ResetTesterAndCard(false, 1, true); }, "T_x11",
       "Issue Disable DEVSLP command failed", false},
      {"card reset of the tester reset refused", "fault = cdb=08F285 times=3 -> oserror=1117\n",
       [](CMPEngine& e) { return e.ResetTesterAndCard(false, 1, false); }, "T_x02",
       "Issue Power Reset Card Command Fail", false},
      {"tester reset refused four times", "fault = cdb=08F290 times=4 -> oserror=1117\n",
       [](CMPEngine& e) { return e.ResetTesterAndCard(true, 1, false); }, "T_x03",
       "Issue Power Reset Tester Command Fail", true},
      {"power off refused", "fault = cdb=08F28400 -> oserror=1117\n",
       [](CMPEngine& e) { return e.PowerOffOn(0, true, 0, false); }, "T_x06", "Power off Failed", true},
      {"5 V power-on test refused", "fault = cdb=08F28402 -> oserror=1117\n",
       [](CMPEngine& e) { return e.PowerOffOn(2, false, 0, false); }, "T_x06", "Power on Test for Micron 5V Failed",
       false},
      {"3.3 V power-on test refused", "fault = cdb=08F28403 -> oserror=1117\n",
       [](CMPEngine& e) { return e.PowerOffOn(3, false, 0, false); }, "T_x06", "Power on Test for Micron 3.3V Failed",
       false},
      {"power on an empty socket", "drive = empty\n", [](CMPEngine& e) { return e.PowerOffOn(1, true, 0, false); },
       "I_x24", "Power On fail , Card State Is 0x00(Not detected Device)", true},
      {"power on a drive that never answers", "powered = no\nstart_status = 00\n",
       [](CMPEngine& e) { return e.PowerOffOn(1, false, 0, false); }, "I_x24",
       "Power On fail , Card State Is 0x00(Have detected Device)", false},
      {"power on a drive that never ends its start", "powered = no\nboot_ms = 20000\n",
       [](CMPEngine& e) { return e.PowerOffOn(1, false, 0, false); }, "I_x87", "Power On Timeout, Status=0xd0", false},
      {"DEVSLP release before power-on refused", "fault = board=0x05 -> oserror=1117\n",
       [](CMPEngine& e) { return e.PowerOffOn(1, true, 0, true); }, "T_x11", "Issue Disable DEVSLP command failed",
       true},
      {"short test refused", "fault = cdb=08F299 -> oserror=1117\n",
       [](CMPEngine& e) { return e.CheckPowerGroundShort(); }, "T_A04", "Issue Power_Ground_Short Command Fail.",
       false},
      {"short on the 3.3 V rail only", "short = 3v3\n", [](CMPEngine& e) { return e.CheckPowerGroundShort(); }, "M_x01",
       "Detect Card have Power-Ground Short on 3.3V", false},
      {"polling an empty socket", "drive = empty\n", [](CMPEngine& e) { return e.PollingDeviceStatus(10); }, "I_x24",
       "Polling Device Status failed, State Is 0x00", true},
      {"polling a drive still starting", "powered = no\n",
       [](CMPEngine& e) {
         // Power is switched through the command layer and not with PowerOffOn, whose own ready
         // wait would run before the poll could begin. The poll, with its limit of 1, then meets a
         // drive that is still at 0xd0.
         e.m_Command->SetCardPower(1, 53, 0, 0, false);
         return e.PollingDeviceStatus(1);
       },
       "I_x87", "Polling Device Status Timeout, Status=0xd0", true},
      {"second ready wait of the checked card reset", "after_ready = 51\nafter_ready_ms = 50\nkey_refused = yes\n",
       [](CMPEngine& e) { return e.PowerResetCardChecked(false); }, "I_x24", "Reset status fail , Card State Is 0x51",
       false},
      {"power switch on an empty socket", "drive = empty\n",
       [](CMPEngine& e) { return e.PowerSwitchOffOn(1, false, 0, false); }, "I_I24",
       "Power On fail , Card State Is 0x00(Not detected Device)", true},
      {"power switch never ready", "powered = no\nboot_ms = 70000\n",
       [](CMPEngine& e) { return e.PowerSwitchOffOn(1, false, 0, false); }, "I_I87", "Power On Timeout, Status=0xd0",
       true},
      {"power switch refused", "fault = cdb=08F284 -> oserror=1117\n",
       [](CMPEngine& e) { return e.PowerSwitchOffOn(0, false, 0, false); }, "T_x06", "Power off Failed", false},
      {"power cycle: tester reset refused", "fault = cdb=08F290 times=4 -> oserror=1117\n",
       [](CMPEngine& e) { return e.PowerCycleTesterAndCard(false); }, "T_I03", "Issue Power Reset Tester Command Fail",
       true},
      {"power cycle: card never answers", "start_status = 00\n",
       [](CMPEngine& e) { return e.PowerCycleTesterAndCard(false); }, "I_I24", "Reset status fail , Status=0x00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("[slot 1]\n") + c.slotKeys));
    auto e = SlotEngine(line, 1);
    // The engine is told the simulated board's kind, so tester_kind = 3 reaches the engine's own
    // check and the DEVSLP row ends in P_x15.
    e->SetBoard({.type = line.slot(1).Board()->Config().kind});
    // Marks where the report ended before the step. The search below starts there, so an earlier
    // fail section with the same text cannot pass for a new one.
    const size_t failSections = Report(1).size();
    EXPECT_FALSE(c.step(*e));
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_EQ(e->Result().message, c.message);
    const bool reported =
        Report(1).find("[ Fail ]  Error Message : " + std::string(c.message), failSections) != std::string::npos;
    EXPECT_EQ(reported, c.failReport);
  }
}

TEST_F(PowerSequenceTest, PowerOnTestsAndCycleReportTheirSuccess) {
  simtest::SimTestLine line(SimLineText(1, "tester"));
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->PowerOffOn(2, true, 0, false));
  EXPECT_NE(Report(1).find("[ Success ] Power On test for Micron test(5V) OK. \r\n"), std::string::npos);
  ASSERT_TRUE(e->PowerOffOn(3, true, 0, false));
  EXPECT_NE(Report(1).find("[ Success ] Power On test for Micron test(3V3) OK. \r\n"), std::string::npos);
  // Shows the latest switch only, so it is the 3.3 V test, run second, that leaves type 3 here.
  EXPECT_EQ(line.slot(1).Board()->Supply().LastSwitch().type, 3);

  // Read directly before the call: the exact match with m_StartClock below holds only if no
  // simulated time passes in between.
  const uint64_t start = line.clock().NowMs();
  ASSERT_TRUE(e->PowerCycleTesterAndCard(true)) << e->Result().message;
  // Timed from the cycle's own start, not from the ready wait's.
  EXPECT_EQ(e->m_StartClock, start);
  EXPECT_GT(e->m_ElapsedSec, 1.5);
  EXPECT_NE(Report(1).find("[ Success ] Power off-on Process OK- Total take "), std::string::npos);
  EXPECT_EQ(line.slot(1).Board()->Supply().TesterResetCount(), 2);
  // Counted over the slot's whole log, so a block with this prefix sent by either power-on test
  // above would count as well.
  EXPECT_EQ(line.slot(1).Log().CountPrefix({0x08, 0xF2, 0x50, 0x05, 0x02}), 2u);
}

// The 3.3 V level follows the tester, with or without the short test.
TEST_F(PowerSequenceTest, ShortTestAndLowVoltageLevel) {
  struct Case {
    const char* name;
    // Empty leaves the slot its default board, which the two kind 4 rows rely on.
    const char* slotKeys;
    // Decides the level on kind 4, where 2 leads to level 3 and 1 to level 1. Kind 2 ends at level
    // 3 with 0 here, and kind 1 stays at level 1 even with 2.
    int outputVoltage;  // engine's Slot().board.outputVoltage
    bool skip;          // SkipPowerGroundShortTest
    // The skipped row expects no 99 block and yet the same level 3: the setting leaves out the
    // test, not the change of level.
    int shortTests;
    int level;  // the board's voltage level afterwards
  } cases[] = {
      {"kind 2", "tester_kind = 2\n", 0, false, 1, 3},
      {"kind 2, short test skipped", "tester_kind = 2\n", 0, true, 0, 3},
      {"kind 4 supplying 3.3 V", "", 2, false, 1, 3},
      {"kind 4 supplying 5 V", "", 1, false, 1, 1},
      {"kind 1", "tester_kind = 1\n", 2, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetParam("Options", "SkipPowerGroundShortTest", c.skip ? "1" : "");
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("[slot 1]\n") + c.slotKeys));
    auto e = SlotEngine(line, 1);
    e->SetBoard({.type = line.slot(1).Board()->Config().kind, .outputVoltage = c.outputVoltage});
    EXPECT_TRUE(e->CheckPowerGroundShort()) << e->Result().message;
    // The card has to be without power afterwards whether or not the short test ran.
    EXPECT_FALSE(line.slot(1).Drive().State().powered);
    EXPECT_EQ(line.slot(1).Log().CountPrefix({0x08, 0xF2, 0x99}), static_cast<size_t>(c.shortTests));
    EXPECT_EQ(line.slot(1).Board()->VoltageLevel(), c.level);
  }
  SetParam("Options", "SkipPowerGroundShortTest", "");
}

}  // namespace
