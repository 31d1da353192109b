// The engine's first steps end to end on a simulated line: both constructors on a
// simulated slot, every primitive passing and failing on simulated boards,
// timelines after power and reset, a drive pulled mid-step, the debug block of a
// power-on failure, and 24 slots failing at once without a lost log entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/DriveCommand.h"
#include "engine/SimStepFixture.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

namespace {

// The extra text follows the slot count and mode into the scenario, so a test can override single
// slots with "[slot N]" sections or every slot with "[defaults]".
std::string Line(int slots, const std::string& mode, const std::string& extra = "") {
  return enginetest::SimLineText(slots, mode, extra);
}

class SimEngineTest : public enginetest::SimStepFixture {};

// The run form and the probe form work one after the other on the same board. Each sends the key
// itself before its other steps, so neither leans on what the other engine has read.
TEST_F(SimEngineTest, BothConstructorsOnASimulatedSlot) {
  simtest::SimTestLine line(Line(4, "tester", "[slot 3]\ntester_fw = 3.10\n"));
  auto run = SlotEngine(line, 3);
  ASSERT_TRUE(run->SetAPKeyWithRetry(1, 300));
  ASSERT_TRUE(run->CheckTesterVersion(false));
  EXPECT_EQ(run->Slot().board.type, 4);
  EXPECT_EQ(run->Slot().board.fwVersion, "3.10");
  EXPECT_EQ(run->Slot().board.pageName, "SATATESTER03");
  uint8_t state = 0;
  uint32_t word = 0;
  ASSERT_TRUE(run->GetCardState(state, word, true));
  EXPECT_EQ(state, 0x50);

  // The probe form is given a drive number but no slot number. It gets its transport by hand, and
  // that has to happen before its first command.
  auto probe = CMPEngine::CreateProbeForm(line.slot(3).DriveNumber(), 11, "", 0, 0);
  ASSERT_NE(probe, nullptr);
  enginetest::UseTransport(*probe, line.Mode());
  ASSERT_TRUE(probe->SetAPKeyWithRetry(1, 300));
  ASSERT_TRUE(probe->ReadTesterPage());
  EXPECT_EQ(probe->Slot().board.type, 4);
  EXPECT_EQ(probe->Slot().board.usbGeneration, 3);

  // Every command of both engines reached slot 3's board and nothing else.
  EXPECT_GT(line.slot(3).Log().Entries().size(), 8u);
  // Slot 3 having entries would not show that commands stayed on its drive; the empty logs of the
  // three neighbours do.
  for (int s : {1, 2, 4}) EXPECT_TRUE(line.slot(s).Log().Entries().empty()) << s;
}

TEST_F(SimEngineTest, BridgeSlot) {
  for (simtest::LineKind kind : simtest::kBridgeKinds) {
    SCOPED_TRACE(simtest::KindName(kind));
    simtest::SimTestLine line(Line(4, "u2a"), kind);
    auto e = SlotEngine(line, 2);
    ASSERT_TRUE(e->SetAPKeyWithRetry(1, 300));
    uint8_t state = 0;
    uint32_t word = 0;
    ASSERT_TRUE(e->GetCardState(state, word, true));
    EXPECT_EQ(state, 0x50);
    // The wait's results as these tests pin them: 1 is ready, 2 is the time limit reached with the
    // drive still busy, 0 is a drive that no longer answers.
    EXPECT_EQ(e->WaitCardReady(state, 10.0), 1);
    EXPECT_TRUE(e->ClearCurrentBuffer());  // not sent toward a bridge
    double mA = 0;
    EXPECT_FALSE(e->GetIdleCurrent(mA));   // a bridge has no current circuit
    EXPECT_EQ(e->Result().code, "T_I13");  // the board page is refused first
  }
}

TEST_F(SimEngineTest, CurrentsFromTheBoard) {
  simtest::SimTestLine line(Line(3, "tester",
                                 "[slot 1]\nidle_ma = 150\nmax_ma = 420\n"
                                 "[slot 2]\ntester_kind = 1\nidle_ma = 75.5\ncalibration = none\n"
                                 "[slot 3]\nidle_ma = 401\n"));
  auto e1 = SlotEngine(line, 1);
  double mA = 0;
  ASSERT_TRUE(e1->GetIdleCurrent(mA));
  EXPECT_NEAR(mA, 150.0, 0.05);
  ASSERT_TRUE(e1->GetMaxCurrent(mA));
  EXPECT_NEAR(mA, 420.0, 0.1);
  ASSERT_TRUE(e1->CheckNormalModeCurrent(0));
  // The check takes its own reading and leaves it in a file named after the slot. Four characters,
  // "150.", are compared so that the decimals may differ within the reading's tolerance.
  EXPECT_EQ(ReadFile("1_IdleCurrent.txt").substr(0, 4), "150.");

  auto e2 = SlotEngine(line, 2);
  ASSERT_TRUE(e2->GetIdleCurrent(mA));
  EXPECT_NEAR(mA, 75.5, 0.05);

  // This engine takes no reading beforehand, so the check has to measure for itself. 401 mA is
  // just 1 mA over, which also pins the limit closely.
  auto e3 = SlotEngine(line, 3);  // above the 400 mA limit of the fixture's recipe
  EXPECT_FALSE(e3->CheckNormalModeCurrent(0));
  EXPECT_EQ(e3->Result().code, "M_I16");
  EXPECT_NE(Report(3).find("[ Fail ]  Error Message : Device Normal mode Current Over Spec Current, "
                           "Current= 401."),
            std::string::npos);
}

// Each primitive failing on the simulated line, by the board's or drive's fault.
TEST_F(SimEngineTest, PrimitivesFailOnSimulatedFaults) {
  // The keys go under slot 1's section only. A step returns true for success, so calls that return
  // a number are compared inside the lambda. An empty code means the step fails but sets no error,
  // as the card-detect wait does for an empty socket and the firmware check does for an old
  // version.
  struct Case {
    const char* name;
    const char* slotKeys;
    std::function<bool(CMPEngine&)> step;
    const char* code;
  } cases[] = {
      {"key never answered", "fault = key times=always -> oserror=1117\n",
       [](CMPEngine& e) { return e.SetAPKeyWithRetry(1, 300); }, "I_x01"},
      {"key refused by the drive", "key_refused = yes\n", [](CMPEngine& e) { return e.SetAPKeyWithRetry(1, 300); },
       "I_x02"},
      {"tester reset refused", "fault = cdb=08F290 times=4 -> oserror=1117\n",
       [](CMPEngine& e) { return e.PowerResetTester(true, false); }, "T_x03"},
      {"DEVSLP release refused", "fault = board=0x05 -> oserror=1117\n",
       [](CMPEngine& e) { return e.PowerResetTester(true, true); }, "T_x11"},
      {"no card in the socket", "drive = empty\n", [](CMPEngine& e) { return e.WaitCardDetect(3) == 1; }, ""},
      {"card detect refused", "fault = board=0x00 -> oserror=1117\n",
       [](CMPEngine& e) { return e.WaitCardDetect(3) != 0; }, "T_x07"},
      {"page read refused", "fault = family=page -> oserror=1167\n",
       [](CMPEngine& e) {
         // The value is only an output the call needs; the case is judged by the return value and
         // the error code.
         double mA;
         return e.GetIdleCurrent(mA);
       },
       "T_I13"},
      {"current command refused", "fault = board=0x20 at=4 -> oserror=1117\n",
       [](CMPEngine& e) {
         // A fault with "at=4" strikes at the fourth matching command, so three current commands
         // get through first and the failure comes in the middle of the measurement.
         double mA;
         return e.GetIdleCurrent(mA);
       },
       "T_I12"},
      {"A/D error on the last idle reading", "fault = board=0x20 at=10 -> fill=0xFF\n",
       [](CMPEngine& e) {
         // Here the tenth command is answered, but with 0xFF in every byte. The transfer itself
         // succeeds, so the step has to recognise the bad data, and it reports T_I11 where a
         // refused command gives T_I12.
         double mA;
         return e.GetIdleCurrent(mA);
       },
       "T_I11"},
      {"max current refused", "fault = board=0x24 -> oserror=1117\n",
       [](CMPEngine& e) {
         // The maximum reading and the buffer clear both use board command 0x24. The same fault
         // therefore gives T_x14 here and T_x16 from the clear: the code tells which primitive
         // failed, not which command.
         double mA;
         return e.GetMaxCurrent(mA);
       },
       "T_x14"},
      {"A/D error on the max reading", "fault = board=0x24 -> fill=0xFF\n",
       [](CMPEngine& e) {
         double mA;
         return e.GetMaxCurrent(mA);
       },
       "T_x15"},
      {"clear refused", "fault = board=0x24 -> oserror=1117\n", [](CMPEngine& e) { return e.ClearCurrentBuffer(); },
       "T_x16"},
      {"voltage adjust refused", "voltage_fails = yes\n", [](CMPEngine& e) { return e.AdjustCardVoltage(3); }, "T_x05"},
      {"card gone while waiting for it", "drive = empty\n", [](CMPEngine& e) { return e.WaitCardPresent(); }, "P_x01"},
      {"old tester firmware", "tester_kind = 4\ntester_fw = 3.07\n",
       [](CMPEngine& e) { return e.CheckTesterVersion(false); }, ""},
      {"old tester firmware, kind 3", "tester_kind = 3\ntester_fw = 1.32\n",
       [](CMPEngine& e) { return e.CheckTesterVersion(false); }, ""},
      {"tester page refused", "fault = family=page -> oserror=1167\n", [](CMPEngine& e) { return e.ReadTesterPage(); },
       "T_A13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own line, so fault counters such as "times=4" and the state of the
    // boards start afresh.
    simtest::SimTestLine line(Line(2, "tester", std::string("[slot 1]\n") + c.slotKeys));
    auto e = SlotEngine(line, 1);
    EXPECT_FALSE(c.step(*e));
    EXPECT_EQ(e->Result().code, c.code);
    // The healthy neighbour passes the same step.
    auto healthy = SlotEngine(line, 2);
    // This guards against a step that fails on any board, which would otherwise pass for a
    // detected fault.
    EXPECT_TRUE(c.step(*healthy));
    EXPECT_TRUE(healthy->Result().code.empty());
  }
}

// The lowest accepted version depends on the tester kind: 3.08 passes where 3.07 is refused for
// kind 4, and 1.33 passes where 1.32 is refused for kind 3. Version 10.00 shows that the parts are
// compared as numbers, since as text "10.00" would sort before "3.08".
TEST_F(SimEngineTest, TesterFirmwareVersions) {
  simtest::SimTestLine line(Line(4, "tester",
                                 "[slot 1]\ntester_fw = 3.08\n[slot 2]\ntester_fw = 10.00\n"
                                 "[slot 3]\ntester_fw = 3.02\n[slot 4]\ntester_kind = 3\ntester_fw = 1.33\n"));
  bool expected[] = {true, true, false, true};
  for (int s = 1; s <= 4; ++s) {
    auto e = SlotEngine(line, s);
    EXPECT_EQ(e->CheckTesterVersion(false), expected[s - 1]) << e->Slot().board.fwVersion;
  }
}

TEST_F(SimEngineTest, ReadyAfterPowerResetWithTheErrorBitOnce) {
  simtest::SimTestLine line(Line(1, "tester", "start_51 = yes\n"));
  auto e = SlotEngine(line, 1);
  // Taken before the power reset, so the difference checked below covers the whole start of the
  // drive.
  uint64_t before = line.clock().NowMs();
  ASSERT_TRUE(e->m_Command->PowerResetCard(35, 0, 0, true));  // the drive starts: D0 for 1.5 s, then 51
  uint8_t state = 0;
  EXPECT_EQ(e->WaitCardReady(state, 10.0), 1);
  // 0x51 is 0x50 with the error bit 0x01 set. The wait must not stop at it, but go on until the
  // plain 0x50 is there.
  EXPECT_EQ(state, 0x50);
  EXPECT_GE(line.clock().NowMs() - before, 1500u);
  EXPECT_TRUE(line.slot(1).Drive().State().unlocked);  // the wait sent the key once

  // A start slower than the limit times out.
  line.slot(1).Drive().State().bootMs = 30'000;
  // The new start time applies from this power reset on. 30 s against a limit of 10 s leaves the
  // drive at 0xD0 when the wait gives up, and that last state is handed back.
  ASSERT_TRUE(e->m_Command->PowerResetCard(35, 0, 0, true));
  EXPECT_EQ(e->WaitCardReady(state, 10.0), 2);
  EXPECT_EQ(state, 0xD0);
}

TEST_F(SimEngineTest, DrivePulledWhileWaitingForReady) {
  // The drive leaves its socket at the third card detect: no answer, one card
  // reset, still no answer: the wait fails.
  simtest::SimTestLine line(Line(1, "tester", "fault = board=0x00 at=3 -> remove\n"));
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->m_Command->PowerResetCard(35, 0, 0, true));
  // A value the drive would not report, so the 0x00 checked below must have been written by the
  // wait.
  uint8_t state = 0xEE;
  EXPECT_EQ(e->WaitCardReady(state, 60.0), 0);
  EXPECT_EQ(state, 0x00);
  // The card-detect wait has results of its own: 1 is a card found, 0 a refused command, and 4 is
  // what it gives here with the socket empty.
  EXPECT_EQ(e->WaitCardDetect(2), 4);
}

TEST_F(SimEngineTest, PowerOnFailureReportCarriesTheTesterDebugBlock) {
  simtest::SimTestLine line(Line(2, "tester", "[slot 2]\ntester_kind = 3\ntester_fw = 3.02\n"));
  for (int s = 1; s <= 2; ++s) {
    auto e = SlotEngine(line, s);
    ASSERT_TRUE(e->CheckTesterVersion(true));
    // The drive has not failed; the error is set by hand so that the report has a power-on failure
    // to describe. It must be set before the report is written.
    e->SetError("I_I24", "Power On fail , Card State Is 0x00(Not detected Device)");
    e->WriteFailReport();
  }
  // The two lines are searched as one string, so the generations line must follow the tester line
  // directly.
  EXPECT_NE(Report(1).find("[ Debug Message ] \r\n     SATAIII V3.x, 5V+3.3V Tester \r\n"
                           "     USB Gen_3, SATA Gen_3, SATA Power_On: 1  \r\n"),
            std::string::npos);
  std::string r2 = Report(2);
  EXPECT_NE(r2.find("[ Debug Message ] \r\n     SATA V2.5, 5V+3.3V Tester \r\n"), std::string::npos);
  EXPECT_EQ(r2.find("USB Gen_"), std::string::npos);  // firmware 3.02 reports no generations
  // The register line shows the board's latch of the drive.
  EXPECT_NE(r2.find("             ATA Reg:["), std::string::npos);
}

// The shipped scenarios as bridge lines: every slot gives the same verdicts on
// bridges that read ATA PASS-THROUGH strictly as on lenient ones, through the steps
// that read the card state and the output registers.
TEST_F(SimEngineTest, ShippedScenariosGiveTheSameVerdictsOnBothKindsOfBridge) {
  auto verdicts = [this](const sim::Scenario& scenario, simtest::LineKind kind) {
    // A new line for each call keeps the first kind's run from changing the drives that the second
    // kind sees.
    simtest::SimTestLine line(scenario, kind);
    std::vector<std::string> out;
    for (int s = 1; s <= line.line().SlotCount(); ++s) {
      auto e = SlotEngine(line, s);
      uint8_t state = 0;
      uint32_t word = 0;
      // The step has already run when its result arrives here as an argument, so the engine's code
      // belongs to it. A failure is recorded, for example, as "slot 15 SMART status F_x26".
      auto step = [&](const char* name, bool ok) {
        out.push_back("slot " + std::to_string(s) + " " + name + (ok ? " ok" : " " + e->Result().code));
        // Without this, the code of a failed step would still stand and could be recorded for a
        // later step that fails without setting one.
        e->ClearError();
      };
      step("key", e->SetAPKeyWithRetry(1, 300));
      step("ready", e->WaitCardReady(state, 20.0) == 1);
      step("SMART status", e->CheckSmartReturnStatus());
      step("SMART reset", e->DoResetSmart());
      // Reading the state is not enough, it must also be 0x50. A wrong state after a good read
      // counts as a failure, possibly with an empty code.
      step("card state", e->GetCardState(state, word, true) && state == 0x50);
    }
    return out;
  };
  for (const char* file : {"healthy-8.ini", "line-32.ini", "mixed-failures.ini"}) {
    SCOPED_TRACE(file);
    sim::Scenario scenario;
    std::string error;
    ASSERT_TRUE(sim::LoadScenarioFile(std::string(FERRO_SOURCE_DIR) + "/data/scenarios/" + file, scenario, error))
        << error;
    const std::vector<std::string> lenient = verdicts(scenario, simtest::LineKind::Bridge);
    // The whole lists are compared, so a verdict that is different, absent or out of order fails
    // the test.
    EXPECT_EQ(verdicts(scenario, simtest::LineKind::StrictBridge), lenient);
    // Equal lists would also result if both kinds overlooked every fault. These two entries pin
    // one slot that must fail and its neighbour that must pass.
    if (std::string(file) == "mixed-failures.ini") {
      EXPECT_NE(std::find(lenient.begin(), lenient.end(), "slot 15 SMART status F_x26"), lenient.end());
      EXPECT_NE(std::find(lenient.begin(), lenient.end(), "slot 16 SMART status ok"), lenient.end());
    }
  }
}

TEST_F(SimEngineTest, TwentyFourSlotsFailAtOnceWithoutALostEntry) {
  constexpr int kSlots = 24;
  simtest::SimTestLine line(Line(kSlots, "tester", "[defaults]\nfault = key times=always -> oserror=1117\n"));
  std::vector<std::thread> threads;
  for (int s = 1; s <= kSlots; ++s) {
    // The slot number is captured by value because the loop changes it while the threads run. The
    // line is shared by reference and outlives them, as they are joined below.
    threads.emplace_back([&, s] {
      auto e = CMPEngine::CreateRunForm(line.slot(s).DriveNumber(), 1, s, enginetest::kRoot, nullptr);
      enginetest::UseTransport(*e, line.Mode());
      e->WriteReport("START", true);
      // Set by the test, so that each record and each fail log can be traced back to its slot.
      TestFacts::Drive(*e).serialNumber = "SIMSN-" + std::to_string(s);
      // A key that unexpectedly succeeds writes no fail report, which the counts below would show
      // as an absent entry.
      if (!e->SetAPKeyWithRetry(1, 300)) e->WriteFailReport();
    });
  }
  for (auto& t : threads) t.join();

  // The entries were written by many threads, so the files are read anew and not from cached
  // contents.
  plat::InvalidateProfileCache();
  std::vector<std::string> keys = plat::GetProfileKeys("Error List", ".\\Log\\Error_Init.log");
  std::set<std::string> slotsSeen;
  // Nine characters are "SlotNo:" and the two after it, enough to tell slots 1 to 24 apart.
  for (const std::string& k : keys) slotsSeen.insert(k.substr(k.find("SlotNo:"), 9));
  EXPECT_EQ(keys.size(), static_cast<size_t>(kSlots));
  // 24 keys alone could hide one slot logged twice and another lost; 24 distinct slots rule that
  // out.
  EXPECT_EQ(slotsSeen.size(), static_cast<size_t>(kSlots));

  std::vector<std::string> sections = plat::GetProfileSectionNames(".\\Log\\SATA_RecordSN.ini");
  EXPECT_EQ(sections.size(), static_cast<size_t>(kSlots));
  for (int s = 1; s <= kSlots; ++s) {
    std::string section = "Port-" + std::to_string(s) + " Error";
    std::vector<std::string> recordKeys = plat::GetProfileKeys(section, ".\\Log\\SATA_RecordSN.ini");
    // This has to stop the test, because taking the last key of an empty list is undefined.
    ASSERT_FALSE(recordKeys.empty()) << section;
    EXPECT_EQ(plat::GetProfileString(section, recordKeys.back(), "", ".\\Log\\SATA_RecordSN.ini"),
              "SIMSN-" + std::to_string(s));
    std::string report = Report(s);
    EXPECT_NE(report.find("[ Fail ]  Error Message : Issue Set AP key command Fail. \r\n"), std::string::npos) << s;
    // The fail log must equal the slot's report byte for byte, so text from another slot mixed
    // into either one would show. Slot 7's file is "SIMSN-7(fail)_7.txt".
    EXPECT_EQ(ReadFile("Log/Fail_Log/SIMSN-" + std::to_string(s) + "(fail)_" + std::to_string(s) + ".txt"), report);
  }
}

}  // namespace
