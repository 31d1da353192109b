// The engine object: what each constructor reads and forms, log names by run
// mode, the out-of-memory path, waits cut short by a stop request.
#include <gtest/gtest.h>

#include <functional>

#include <thread>
#include <type_traits>
#include <vector>

#include "device/DriveCommand.h"
#include "engine/EngineFixture.h"
#include "engine/MPEngine.h"
#include "engine/PageArea.h"
#include "engine/rules/FlashIdMask.h"
#include "engine/rules/TesterVersion.h"
#include "platform/Clock.h"
#include "platform/SystemFacts.h"
#include "support/LateClock.h"
#include "support/ScopedMockTransport.h"
#include "support/TestFacts.h"

using enginetest::EngineFixture;

namespace {

// Builds engines directly in their two forms and checks what each constructor leaves behind, then
// how the object behaves in use. The settings files are read during construction, so a test writes
// them before it makes the engine. The run form takes paths, recipe values and the PC name; the
// probe form works from its arguments and leaves most of these empty. Later cases cover failed
// page memory, pauses, error helpers and the setters, and two free-standing tests check the flash
// ID mask and the tester version rules.
class EngineObjectTest : public EngineFixture {};

TEST_F(EngineObjectTest, RunFormFormsPathsAndReadsRecipe) {
  // Each value differs from what the engine holds without it, for instance 500 against the default
  // current of 400, so the checks prove that the recipe was read.
  WriteFile("param.ini",
            "[General Info]\r\nMaxCurrent=500\r\n"
            "[Device Info]\r\nControllerType=qx7310-ab\r\n"
            "[Options]\r\nDEVSLP_Control=1\r\nPowerOnDelayTime=35\r\n"
            "[Current Check]\r\nStatistics_StandBy=1\r\nStatistics_WR=0\r\n");
  // The arguments are port, run mode, slot number and log root, then a pointer left null and the
  // owner value. Port and slot differ here so that a mix-up of the two would be noticed.
  CMPEngine e(7, 1, 5, ".\\Log", nullptr, 0x1234);
  EXPECT_TRUE(e.IsUsable());
  EXPECT_EQ(e.GetPort(), 7);
  EXPECT_EQ(e.Slot().slotNo, 5);
  EXPECT_EQ(e.m_OwnerValue, 0x1234);
  EXPECT_EQ(e.Slot().stationCode, 3);  // TestStation=MP
  EXPECT_EQ(e.m_SettingIniPath, "C:\\SATA_Setting.ini");
  EXPECT_EQ(e.m_RootFolder, ".\\Log");
  EXPECT_EQ(e.m_ReportFolder, ".\\Log\\D_Reports\\");
  EXPECT_EQ(e.m_RecordSnIniPath, ".\\Log\\SATA_RecordSN.ini");
  EXPECT_EQ(e.m_BinInfoFolder, ".\\Log\\BINInfo\\");
  EXPECT_EQ(e.Slot().pcName, enginetest::kPcName);  // trimmed
  // The folder of the current log stays empty after construction; only the fixed paths under the
  // root are formed.
  EXPECT_EQ(e.m_CurrentLogFolder, "");
  EXPECT_EQ(e.m_MaxCurrent, 500);
  EXPECT_EQ(e.m_DevSlpControl, 1);
  // The controller text is qx7310-ab: lower case and a suffix do not keep the model from being
  // recognised.
  EXPECT_EQ(e.m_SupportedController, 1);
  // The recipe value is divided by ten as an integer, so 35 becomes 3.
  EXPECT_EQ(e.m_PowerOnDelay, 3);
  EXPECT_EQ(e.m_BoardPowerPath, 1);
  EXPECT_EQ(e.m_StatStandBy, 1);
  // A statistic that is switched on starts as "0000", one that is switched off as "NoRecord". The
  // two settings above cover one case each.
  EXPECT_EQ(e.Drive().standByCurrentText, "0000");
  EXPECT_EQ(e.m_StatWR, 0);
  EXPECT_EQ(e.Drive().wrCurrentText, "NoRecord");
  // Until the drive has been read: the running firmware name, the boot-code
  // version and the thermal-sensor flag.
  EXPECT_EQ(e.Drive().running.name, "NA");
  EXPECT_EQ(e.Drive().running.bootCodeVersion, "0.0");
  EXPECT_TRUE(e.Drive().running.burnerCodeVersion.empty());
  EXPECT_EQ(e.m_bThermalSensor, 1);
  // The run form has a command buffer of 1024 bytes, while the probe form below has 512. Code
  // shared by both can count on the smaller size only.
  EXPECT_EQ(e.m_CmdBuffer.size(), 1024u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(e.m_PageAreaBase[i].data(), nullptr);
    EXPECT_EQ(e.m_PageAreaBase[i].size(), CMPEngine::kPageAreaSize[i]);
    // The working pointer starts at the first byte of the memory owned by m_PageAreaBase, so it is
    // valid only as long as that owner lives.
    EXPECT_EQ(e.m_PageArea[i], e.m_PageAreaBase[i].data());
    // Reading the last byte checks that the area really has its full size and that it starts out
    // as zero.
    EXPECT_EQ(e.m_PageAreaBase[i].data()[CMPEngine::kPageAreaSize[i] - 1], 0);  // whole area usable
  }
  // The command object addresses the drive by the engine's port, not by its slot number, which is
  // 5 here.
  EXPECT_EQ(e.m_Command->m_DriveIndex, 7);
  EXPECT_TRUE(e.Result().code.empty());
}

TEST_F(EngineObjectTest, RecipeEdgeCases) {
  // Supported expects the model at the start of the trimmed text. Extra characters behind it are
  // accepted, but a leading X or a missing last digit gives 0.
  struct Case {
    const char* controller;
    int powerOnDelayTime;
    uint8_t supported;
    int delay;
  } cases[] = {
      {"QX7310", 35, 1, 3},
      {"  qx7310L  ", 9, 1, 0},  // model in lower case with more behind it; 9 / 10 = 0
      {"QX731", 0, 0, 0},        // the model less its last character
      {"XQX7310", 100, 0, 10},
  };
  for (const Case& c : cases) {
    // The whole file is rewritten for each row and has no MaxCurrent or DEVSLP_Control, which is
    // why the defaults 400 and 0 are expected every time.
    WriteFile("param.ini", std::string("[Device Info]\r\nControllerType=") + c.controller +
                               "\r\n[Options]\r\nPowerOnDelayTime=" + std::to_string(c.powerOnDelayTime) + "\r\n");
    CMPEngine e(1, 1, 1, ".\\Log", nullptr);
    EXPECT_EQ(e.m_SupportedController, c.supported) << c.controller;
    EXPECT_EQ(e.m_PowerOnDelay, c.delay) << c.powerOnDelayTime;
    EXPECT_EQ(e.m_MaxCurrent, 400);  // default
    EXPECT_EQ(e.m_DevSlpControl, 0);
  }
}

TEST_F(EngineObjectTest, SettingsComeFromTheParameterFileInUse) {
  WriteFile("recipes/other.ini", "[General Info]\r\nMaxCurrent=222\r\n");
  // The path is a global that the constructor reads, so it has to be set before the engine is
  // made. The value 222 can come only from this file.
  g_strParamIniPath = ".\\recipes\\other.ini";
  CMPEngine e(1, 1, 1, ".\\Log", nullptr);
  EXPECT_EQ(e.m_MaxCurrent, 222);
}

TEST_F(EngineObjectTest, PcNameFallsBackToComputerName) {
  // The entry exists but holds only blanks. It must count as missing after trimming, so the name
  // comes from the platform instead.
  WriteFile("PC_MAC_Address.txt", "[PC Info]\r\nMAC_Address=   \r\n");
  CMPEngine e(1, 1, 1, ".\\Log", nullptr);
  EXPECT_EQ(e.Slot().pcName, plat::ComputerName());
}

TEST_F(EngineObjectTest, LogNamesByRunMode) {
  // The run mode alone picks the suffix: 1 and 4 give Init, 10 and 0 give Debug.
  struct Case {
    int runMode;
    const char* total;
    const char* error;
  } cases[] = {
      {1, ".\\Log\\Total_Init.log", ".\\Log\\Error_Init.log"},
      {4, ".\\Log\\Total_Init.log", ".\\Log\\Error_Init.log"},
      {10, ".\\Log\\Total_Debug.log", ".\\Log\\Error_Debug.log"},
      {0, ".\\Log\\Total_Debug.log", ".\\Log\\Error_Debug.log"},
  };
  for (const Case& c : cases) {
    CMPEngine e(1, c.runMode, 1, ".\\Log", nullptr);
    EXPECT_EQ(e.m_TotalLogPath, c.total) << c.runMode;
    EXPECT_EQ(e.m_ErrorLogPath, c.error) << c.runMode;
    // The path is emptied so that the last check shows SetLogFileNames forming it anew. Its
    // argument becomes the station code, yet the name still follows the run mode given at
    // construction.
    e.m_TotalLogPath.clear();
    e.SetLogFileNames(7);
    EXPECT_EQ(e.Slot().stationCode, 7);
    EXPECT_EQ(e.m_TotalLogPath, c.total);
  }
}

TEST_F(EngineObjectTest, ProbeFormReadsNoRecipeAndFormsNoPath) {
  // A usable recipe is present on purpose. The zero current and empty paths below then show that
  // the probe form did not read it, rather than that there was nothing to read.
  WriteFile("param.ini", "[General Info]\r\nMaxCurrent=500\r\n[Device Info]\r\nControllerType=QX7310\r\n");
  // The arguments are port, probe kind, label, a flag and the board power path. The second engine
  // below gives the last one as 1 to show that it is passed through.
  CMPEngine supported(2, 11, "probe", 1, 0);
  EXPECT_TRUE(supported.IsUsable());
  EXPECT_EQ(supported.GetPort(), 2);
  EXPECT_EQ(supported.m_SupportedController, 1);
  EXPECT_EQ(supported.m_Label, "probe");
  EXPECT_EQ(supported.m_ProbeKind, 11);
  EXPECT_EQ(supported.m_ProbeFlagA, 1);
  EXPECT_EQ(supported.m_BoardPowerPath, 0);
  // The station code is set in this form too, although no path or recipe value is.
  EXPECT_EQ(supported.Slot().stationCode, 3);
  EXPECT_EQ(supported.m_MaxCurrent, 0);
  EXPECT_EQ(supported.m_CmdBuffer.size(), 512u);
  EXPECT_TRUE(supported.m_RootFolder.empty());
  EXPECT_TRUE(supported.m_ErrorLogPath.empty());
  EXPECT_TRUE(supported.m_SettingIniPath.empty());
  EXPECT_TRUE(supported.Slot().pcName.empty());
  EXPECT_TRUE(supported.Drive().standByCurrentText.empty());
  EXPECT_TRUE(supported.Drive().running.name.empty());
  EXPECT_TRUE(supported.Drive().running.bootCodeVersion.empty());
  EXPECT_EQ(supported.m_bThermalSensor, 0);
  EXPECT_EQ(supported.m_Command->m_DriveIndex, 2);

  // Only the arguments differ from the first engine, not the recipe. The supported flag turning 0
  // therefore shows that ControllerType has no part in it here.
  CMPEngine other(2, 1, "", 0, 1);
  EXPECT_EQ(other.m_SupportedController, 0);
  EXPECT_EQ(other.m_BoardPowerPath, 1);
}

TEST_F(EngineObjectTest, PageMemoryFailureGivesNoEngineAndAMessage) {
  testsupport::ScopedMockTransport mock;  // nothing may be sent
  // Arms exactly one failure. One failed area is enough to make the whole engine unusable, though
  // it has three.
  FailNextPageAreaAllocations(1);
  // The factory turns an unusable engine into a null pointer and shows the message, so its callers
  // need to test only the pointer.
  EXPECT_EQ(CMPEngine::CreateRunForm(1, 1, 1, ".\\Log", nullptr), nullptr);
  EXPECT_TRUE(messages_->Saw("Cannot allocate page memory !"));

  FailNextPageAreaAllocations(1);
  EXPECT_EQ(CMPEngine::CreateProbeForm(1, 11, "", 0, 0), nullptr);
  // The count covers both factories: one message each, with no second one for the same failure.
  EXPECT_EQ(messages_->Count(), 2u);

  // Made directly, such an engine refuses every vendor step with a clear code.
  FailNextPageAreaAllocations(1);
  // A constructor cannot return a failure, so the object exists and has to be asked through
  // IsUsable().
  CMPEngine e(1, 1, 1, ".\\Log", nullptr);
  EXPECT_FALSE(e.IsUsable());
  EXPECT_FALSE(e.SetAPKeyWithRetry(1, 300));
  EXPECT_EQ(e.Result().code, "Z_x01");
  EXPECT_EQ(e.Result().message, "Cannot allocate page memory !");

  // The armed failure has been used up, so the next engine gets its memory as usual.
  auto good = CMPEngine::CreateRunForm(1, 1, 1, ".\\Log", nullptr);
  ASSERT_NE(good, nullptr);
  EXPECT_TRUE(good->IsUsable());
}

// Every step that works in a page area before its first command refuses such an
// engine before it touches the area (no area, no command).
TEST_F(EngineObjectTest, EngineWithoutPageAreasRefusesEveryStepThatUsesThem) {
  WriteFile("param.ini", "[Options]\r\nDDRSize=64\r\n");
  testsupport::ScopedMockTransport mock;
  // Each step has its own code, but all of them share one message. A new step that uses a page
  // area before its first command belongs in this table.
  struct Case {
    const char* step;
    std::function<bool(CMPEngine&)> call;
    const char* code;
  } cases[] = {
      {"GetSystemInfo", [](CMPEngine& e) { return e.GetSystemInfo(); }, "Z_x01"},
      {"GetSystemInfoMapping", [](CMPEngine& e) { return e.GetSystemInfoMapping(); }, "Z_x01"},
      {"ReadUniqueID",
       [](CMPEngine& e) {
         // This fact is set by hand because no drive has been read in this test.
         TestFacts::Drive(e).systemInfo.interfaceB = true;
         return e.ReadUniqueID(0, 0);
       },
       "Z_J01"},
      {"CopyCompareTestDMA", [](CMPEngine& e) { return e.CopyCompareTestDMA(nullptr, 10); }, "Z_K01"},
      {"CopyCompareTestPIO", [](CMPEngine& e) { return e.CopyCompareTestPIO(nullptr, 10); }, "Z_K01"},
      {"WriteReadBurnInTest", [](CMPEngine& e) { return e.WriteReadBurnInTest(nullptr, 10, 1.0f, 0, 1); }, "Z_K01"},
      {"SDRTestOnBootCode", [](CMPEngine& e) { return e.SDRTestOnBootCode(nullptr, 10); }, "Z_C01"},
      {"LoadFirmwareImage",
       [](CMPEngine& e) {
         // Starts at a value other than zero so that the check can see the refused load resetting
         // it.
         uint32_t length = 7;
         CMPEngine::FirmwareLoadRequest request;
         request.path = ".\\MP.bin";
         request.letter = 'F';
         // Returns true, which fails the row, if the load succeeds or if the length is left other
         // than zero.
         return e.LoadFirmwareImage(request, length) || length != 0;
       },
       "Z_F01"},
      {"ReadBBT",
       [](CMPEngine& e) {
         uint8_t header[64] = {};
         return e.ReadBBT(header);
       },
       "Z_J01"},
      {"ReadRDTInfo",
       [](CMPEngine& e) {
         uint8_t record[64] = {};
         return e.ReadRDTInfo(record);
       },
       "Z_J01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Armed again for every row, since each failure is used up by the engine made right after it.
    FailNextPageAreaAllocations(1);
    CMPEngine e(1, 1, 1, ".\\Log", nullptr);
    // The row must stop here if the engine came out usable, because the steps would then run for
    // real with null buffers.
    ASSERT_FALSE(e.IsUsable());
    EXPECT_FALSE(c.call(e));
    EXPECT_EQ(e.Result().code, c.code);
    EXPECT_EQ(e.Result().message, "Cannot allocate page memory !");
  }
  // Checked once after all rows: the refusals come so early that no device was even opened, let
  // alone sent a command.
  EXPECT_TRUE(mock->Sent().empty());
  EXPECT_TRUE(mock->OpenAttempts().empty());
}

TEST_F(EngineObjectTest, PauseEndsEarlyOnStopRequest) {
  CMPEngine e(1, 1, 1, ".\\Log", nullptr);
  CStopRequest stop;
  e.SetStopRequest(stop);
  uint64_t before = plat::NowMs();
  EXPECT_TRUE(e.Pause(2000));
  // The exact equality needs a clock that moves only by the sleeps themselves; on a real clock
  // some extra time would pass.
  EXPECT_EQ(plat::NowMs() - before, 2000u);
  stop.Request();
  // The request is already pending when the pause begins, so it must return false before its first
  // slice. The unchanged clock proves that nothing was slept.
  before = plat::NowMs();
  EXPECT_FALSE(e.Pause(2000));
  EXPECT_EQ(plat::NowMs(), before);
}

// A pause waits in slices; on a clock whose sleeps wake late, only the last
// slice's lateness may remain, however many slices the pause takes.
TEST_F(EngineObjectTest, APauseEndsOnTimeWhenItsSlicesWakeLate) {
  CMPEngine e(1, 1, 1, ".\\Log", nullptr);
  CStopRequest stop;
  e.SetStopRequest(stop);
  // Every sleep now wakes 7 ms late. The engine is made before this, so its construction is not
  // affected.
  testsupport::ScopedLateClock late(7);
  for (uint32_t ms : {40u, 100u, 250u, 2000u}) {
    const uint64_t before = plat::NowMs();
    EXPECT_TRUE(e.Pause(ms));
    const uint64_t took = plat::NowMs() - before;
    EXPECT_GE(took, ms) << ms;
    // The pause must measure against its end time instead of adding up slices. With 100 ms slices,
    // for example, 2000 ms would take 20 sleeps, and summed lateness would reach 140 ms instead of
    // 7.
    EXPECT_LE(took, ms + 7) << ms;
  }
}

TEST_F(EngineObjectTest, ErrorHelpers) {
  CMPEngine e(1, 1, 1, ".\\Log", nullptr);
  e.SetError("I_x24", "msg");
  // Every small x in the code is replaced, not just the one in the step position: I_x24 becomes
  // I_A24, and I_x0x becomes I_C0C.
  e.ReplaceErrorStepLetter('A');
  EXPECT_EQ(e.Result().code, "I_A24");
  e.SetError("I_x0x", "msg");
  e.ReplaceErrorStepLetter('C');
  EXPECT_EQ(e.Result().code, "I_C0C");
}

// Other layers change the engine's facts only through its named operations: each
// one changes exactly the facts it names and leaves every other one as it was, in
// both forms of the engine and in no other engine.
TEST_F(EngineObjectTest, NamedOperationsChangeOnlyTheFactsTheyName) {
  // Pairs a name with a reader, so that a difference between two snapshots can be reported by
  // name. A fact missing from the list below is not watched, so a new one has to be added there.
  struct Fact {
    const char* name;
    std::function<std::string(const CMPEngine&)> value;
  };
  const Fact facts[] = {
      {"code", [](const CMPEngine& x) { return x.Result().code; }},
      {"message", [](const CMPEngine& x) { return x.Result().message; }},
      {"condition", [](const CMPEngine& x) { return x.Result().condition; }},
      {"port", [](const CMPEngine& x) { return std::to_string(x.Slot().port); }},
      {"slotNo", [](const CMPEngine& x) { return std::to_string(x.Slot().slotNo); }},
      {"stationCode", [](const CMPEngine& x) { return std::to_string(x.Slot().stationCode); }},
      {"pcName", [](const CMPEngine& x) { return x.Slot().pcName; }},
      {"board.type", [](const CMPEngine& x) { return std::to_string(x.Slot().board.type); }},
      {"board.fwVersion", [](const CMPEngine& x) { return x.Slot().board.fwVersion; }},
      {"serialNumber", [](const CMPEngine& x) { return x.Drive().serialNumber; }},
      {"ceMap", [](const CMPEngine& x) { return std::to_string(x.Drive().ceMap); }},
      {"ceCount", [](const CMPEngine& x) { return std::to_string(x.Drive().ceCount); }},
  };
  struct Row {
    const char* operation;
    std::function<void(CMPEngine&)> before;  // what the operation finds
    std::function<void(CMPEngine&)> apply;
    std::vector<std::string> changes;  // the facts it changes
  };
  const auto nothing = [](CMPEngine&) {};
  TesterBoardFacts board;
  board.type = 4;
  board.fwVersion = "3.10";
  // The names in a row must stand in the order of the facts table, because the list of changes is
  // collected in that order. ClearError names only the code: the message stays. AdoptCeMap names
  // only the map: the CE count is not recalculated.
  const Row rows[] = {
      {"SetError", nothing, [](CMPEngine& x) { x.SetError("I_x24", "Ready fail"); }, {"code", "message"}},
      {"ClearError",
       [](CMPEngine& x) { x.SetError("I_x24", "Ready fail"); },
       [](CMPEngine& x) { x.ClearError(); },
       {"code"}},
      {"SetStationCode", nothing, [](CMPEngine& x) { x.SetStationCode(44); }, {"stationCode"}},
      {"SetPcName", nothing, [](CMPEngine& x) { x.SetPcName("PC-5"); }, {"pcName"}},
      {"SetBoard", nothing, [board](CMPEngine& x) { x.SetBoard(board); }, {"board.type", "board.fwVersion"}},
      {"KeepSerialNumber", nothing, [](CMPEngine& x) { x.KeepSerialNumber("SN-7"); }, {"serialNumber"}},
      {"ForgetSerialNumber",
       [](CMPEngine& x) { x.KeepSerialNumber("SN-7"); },
       [](CMPEngine& x) { x.ForgetSerialNumber(); },
       {"serialNumber"}},
      {"AdoptCeMap", nothing, [](CMPEngine& x) { x.AdoptCeMap(0x71); }, {"ceMap"}},
  };
  // Captures the facts table by reference and returns plain strings, so a snapshot does not follow
  // later changes of the engine.
  const auto snapshot = [&facts](const CMPEngine& x) {
    std::vector<std::string> values;
    for (const Fact& f : facts) values.push_back(f.value(x));
    return values;
  };
  // Both constructors: each has its own initialiser list.
  const std::function<std::unique_ptr<CMPEngine>(int)> forms[] = {
      [](int n) { return std::make_unique<CMPEngine>(n, 1, n, ".\\Log", nullptr); },
      [](int n) { return std::make_unique<CMPEngine>(n, 11, "probe", 0, 0); },
  };
  for (const auto& make : forms) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.operation);
      auto e = make(1);
      // A second engine lives beside the first to catch an operation that writes to state shared
      // between engines.
      auto neighbour = make(2);
      row.before(*e);
      // Taken after the row's preparation, so that what the preparation changed is not counted.
      // ClearError, for example, needs a code to be there first.
      const std::vector<std::string> was = snapshot(*e);
      const std::vector<std::string> neighbourWas = snapshot(*neighbour);
      row.apply(*e);
      const std::vector<std::string> now = snapshot(*e);
      std::vector<std::string> changed;
      for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != was[i]) changed.push_back(facts[i].name);
      EXPECT_EQ(changed, row.changes);
      EXPECT_EQ(snapshot(*neighbour), neighbourWas);
    }
  }
}

// An engine owns its command object, its buffers and its page areas: it is never
// copied or moved.
static_assert(!std::is_move_constructible_v<CMPEngine> && !std::is_move_assignable_v<CMPEngine>);

// The label, the drive's IDENTIFY and its burn-in log all give the serial number
// through one place; the test-facing setters give
// whole values and leave the rest of the slot as it was.
TEST_F(EngineObjectTest, SerialAndSlotValuesAreSetWhole) {
  CMPEngine e(1, 1, 1, ".\\Log", nullptr);
  e.KeepSerialNumber("SN-7");
  EXPECT_EQ(e.Drive().serialNumber, "SN-7");

  // Fields that are not named here get their default values, and the whole record replaces the old
  // one. That is why outputVoltage is checked to be 0 below.
  e.SetBoard({.type = 4, .usbGeneration = 3, .infoValid = 1, .fwVersion = "3.08"});
  e.SetStationCode(6);
  EXPECT_EQ(e.Slot().board.type, 4);
  EXPECT_EQ(e.Slot().board.usbGeneration, 3);
  EXPECT_EQ(e.Slot().board.infoValid, 1);
  EXPECT_EQ(e.Slot().board.fwVersion, "3.08");
  EXPECT_EQ(e.Slot().board.outputVoltage, 0);
  EXPECT_EQ(e.Slot().stationCode, 6);
  // Slot number and port live in the same slot facts as the board and station code, and must
  // survive both setters.
  EXPECT_EQ(e.Slot().slotNo, 1);
  EXPECT_EQ(e.Slot().port, 1);
}

TEST(FlashIdMaskTest, CopyIsSharedAcrossThreads) {
  SetFlashIdMaskText("FFFFFFFF FF00FF");
  std::string seen;
  // The text is read on another thread; storage kept per thread would give that thread an empty
  // text. The join must come before the comparison, since it makes the write to seen visible here.
  std::thread reader([&] { seen = GetFlashIdMaskText(); });
  reader.join();
  EXPECT_EQ(seen, "FFFFFFFF FF00FF");
  // The mask text outlives the test, so it is emptied again for the tests that follow.
  SetFlashIdMaskText("");
  EXPECT_EQ(GetFlashIdMaskText(), "");
}

TEST(TesterVersionTest, ComparesNumerically) {
  // Versions compare as numbers, major part first. 10.00 is above 3.08 although it sorts lower as
  // text, and 2.ff stays below 3.08 whatever follows its dot. Blanks around a version are ignored.
  struct Case {
    const char* version;
    const char* minimum;
    bool atLeast;
  } cases[] = {
      {"3.08", "3.08", true},   {"3.07", "3.08", false}, {"3.10", "3.08", true},  {"3.1a", "3.08", true},
      {"10.00", "3.08", true},  {"1.33", "1.33", true},  {"1.32", "1.33", false}, {"0.00", "1.33", false},
      {" 4.00 ", "3.08", true}, {"2.ff", "3.08", false},
  };
  for (const Case& c : cases) {
    bool atLeast = CompareTesterFwVersions(ParseTesterFwVersion(c.version), ParseTesterFwVersion(c.minimum)) >= 0;
    EXPECT_EQ(atLeast, c.atLeast) << c.version << " vs " << c.minimum;
  }
  // The part after the dot is padded to two digits, so 0 is written as 00.
  EXPECT_EQ(FormatTesterFwVersion(3, 0x08), "3.08");
  EXPECT_EQ(FormatTesterFwVersion(10, 0), "10.00");
  // The answers place the limit above 3.02 and no higher than 3.10. A high minor number does not
  // help an older major one, as 2.10 shows, and 10.03 passes on its major number.
  EXPECT_TRUE(TesterFwReportsPageInfo("3.10"));
  EXPECT_FALSE(TesterFwReportsPageInfo("3.02"));
  EXPECT_FALSE(TesterFwReportsPageInfo("2.10"));
  EXPECT_TRUE(TesterFwReportsPageInfo("10.03"));
}

}  // namespace
