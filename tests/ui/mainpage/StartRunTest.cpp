// Start end to end on simulated lines: which slots run and the code each slot
// ends with, the passes of TestLoop and TestInFinity with their counters and
// _Summary.log, the refusals before a run, the single-slot burn-in result and the
// guard against a second Start while a run is under way.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "device/StationHelpers.h"
#include "platform/FolderRunLock.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "run/LineFlowFixture.h"
#include "run/RunFileNames.h"
#include "run/RunState.h"
#include "support/WriteFaults.h"
#include "ui/mainpage/PassPlan.h"
#include "ui/mainpage/StartChecks.h"
#include "ui/mainpage/StartRun.h"

using namespace mainpage;

namespace {

using linetest::Describe;
using linetest::LineText;

class StartRunTest : public linetest::LineFlowFixture {
 protected:
  ~StartRunTest() override {
    start_.reset();
    page_.reset();
    g_SlotPort.Clear();
    g_bStopAll = 0;
  }

  // The page as it stands after opening and a Scan that found every drive of the
  // line (`withoutDrive` lists slots whose tester was not found).
  void OpenPage(simtest::SimTestLine& line, const std::vector<int>& withoutDrive = {}) {
    books_ = std::make_unique<CRunBookkeeping>(
        CRunBookkeeping::HostFacts{[] { return std::string("LINE3"); }, [] { return std::string("00112233AABB"); }});
    books_->RefreshPageState();
    page_ = std::make_unique<CMainPageSlots>();
    const bool u2a = line.line().U2AMode();
    page_->Configure(u2a, kMappingByHub, 8);
    SlotTable::Values drives{};
    for (int n = 1; n <= line.line().SlotCount(); ++n)
      drives[static_cast<size_t>(n)] = u2a ? n : line.slot(n).DriveNumber();
    for (int n : withoutDrive) drives[static_cast<size_t>(n)] = 0;
    page_->Slots().Publish(drives);
    start_ = std::make_unique<CStartRun>(*page_, *books_);
  }

  std::string LogFile(const std::string& name) const { return plat::ToHostPath(books_->m_strLogFolder + "\\" + name); }
  std::string Key(const std::string& file, const char* section, const char* key) {
    plat::InvalidateProfileCache();
    return plat::GetProfileString(section, key, "<none>", books_->m_strLogFolder + "\\" + file);
  }
  // The summary with its two time stamps masked.
  std::string SummaryText() const {
    const std::string text = dir_.read(LogFile("_Summary.log"));
    return std::regex_replace(text, std::regex(R"(Time=\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"), "Time=<stamp>");
  }

  std::unique_ptr<CRunBookkeeping> books_;
  std::unique_ptr<CMainPageSlots> page_;
  std::unique_ptr<CStartRun> start_;
};

// Eight slots of fresh drives on MP, four of them with faults of their own: each
// slot ends with its own code, colour and text; the slots the page walks but that
// hold no tester get "H_AF", the rest "H_F8"; only the slots that ran count.
TEST_F(StartRunTest, MixedFailuresEndWithEachSlotsOwnCodeAndCountOnce) {
  // Tester boards: a shorted supply and an unreadable board page; bridges: a drive
  // that reports an unsupported flash at start-up and one CE of foreign flash.
  const std::string common = "[slot 2]\nkey_refused = yes\n[slot 6]\nce_map = 0B\nce_count = 3\n";
  const std::string boardFaults = "[slot 4]\nshort = 5v\n[slot 7]\nfault = family=page times=always -> status=2\n";
  const std::string bridgeFaults =
      "[slot 4]\nerror_id = 0400\nerror_info = 1\n[slot 7]\nflash_id.1 = AD DE 14 A7 42 4A 00\n";
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("MP", kStationMP, u2a);
    simtest::SimTestLine line(LineText(8, u2a, "boot", common + (u2a ? bridgeFaults : boardFaults)), u2a);
    OpenPage(line, {5});
    const int totalBefore = std::stoi(Key("Total_Init.log", "Total Results", "Total"));
    const int goodBefore = std::stoi(Key("Total_Init.log", "Total Results", "Good"));
    const int badBefore = std::stoi(Key("Total_Init.log", "Total Results", "Bad"));
    const int passBefore = std::stoi(Key("_Summary.log", "Results", "Pass"));
    const int errorsBefore = std::stoi(Key("_Summary.log", "Results", "TotalErrorCount"));
    ASSERT_TRUE(start_->Start());
    EXPECT_TRUE(start_->Running());
    EXPECT_FALSE(start_->Start()) << "a second Start is ignored while the run is under way";
    start_->WaitForEnd();
    EXPECT_FALSE(start_->Running());
    EXPECT_EQ(start_->PassesDone(), 1);
    EXPECT_TRUE(messages_->Shown().empty()) << messages_->Shown().front().text;

    std::map<int, std::string> codes;
    for (const auto& slot : start_->LastPassOutcomes()) {
      codes[slot.slotNo] = slot.code;
      const plat::ColorEditModel& box = *page_->StatusBox(slot.slotNo);
      if (slot.Passed()) { EXPECT_EQ(box.GetText(), slot.text) << "the box shows the record's pass text"; }
      if (slot.code == "0_00") {
        EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
        EXPECT_EQ(box.GetText().rfind("Pass*", 0), 0u) << Describe(slot);
      } else {
        EXPECT_NE(slot.verdict, "pass") << Describe(slot);
      }
      EXPECT_GT(slot.seconds, 0.0) << Describe(slot);
    }
    EXPECT_EQ(codes.count(5), 0u) << "a slot without a tester gets no worker";
    ASSERT_EQ(codes.size(), 7u);
    for (int slot : {1, 3, 8}) EXPECT_EQ(codes[slot], "0_00") << slot;
    // The code each fault ends with, as the engine names it.
    const std::map<int, std::string> expected =
        u2a ? std::map<int, std::string>{{2, "I_V01"}, {4, "I_C08"}, {6, "F_D02"}, {7, "F_D02"}}
            : std::map<int, std::string>{{2, "I_A02"}, {4, "M_A01"}, {6, "F_D02"}, {7, "T_A13"}};
    for (const auto& [slot, code] : expected) EXPECT_EQ(codes[slot], code) << slot;

    const auto& all = start_->LastPassCodes();
    EXPECT_EQ(all[4], kSlotWithoutTesterCode);
    EXPECT_EQ(start_->CurrentPlan().runState[5], -1);
    for (int slot = 9; slot <= kStartMaxSlot; ++slot) EXPECT_EQ(all[static_cast<size_t>(slot - 1)], "H_AF") << slot;
    for (int slot = kStartMaxSlot + 1; slot <= kPageSlots; ++slot)
      EXPECT_EQ(all[static_cast<size_t>(slot - 1)], "H_F8") << slot;

    int passes = 0, failures = 0;
    std::map<std::string, int> perCode;
    for (const auto& [slot, code] : codes) {
      if (IsUncountedCode(code)) continue;
      if (code == "0_00") {
        ++passes;
      } else {
        ++failures;
        ++perCode[code];
      }
    }
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(failures, 4);
    EXPECT_EQ(Key("Total_Init.log", "Total Results", "Total"), std::to_string(totalBefore + passes + failures));
    EXPECT_EQ(Key("Total_Init.log", "Total Results", "Good"), std::to_string(goodBefore + passes));
    EXPECT_EQ(Key("Total_Init.log", "Total Results", "Bad"), std::to_string(badBefore + failures));
    EXPECT_EQ(books_->m_counts.total, std::to_string(totalBefore + passes + failures));
    EXPECT_EQ(Key("_Summary.log", "Results", "Pass"), std::to_string(passBefore + passes));
    EXPECT_EQ(Key("_Summary.log", "Results", "TotalErrorCount"), std::to_string(errorsBefore + failures));
    if (!u2a) {  // the bridge line adds to the same summary
      for (const auto& [code, count] : perCode)
        EXPECT_EQ(Key("_Summary.log", "ErrorList", code.c_str()), std::to_string(count)) << code;
    }
    EXPECT_EQ(g_bRunActive.load(), 0);
    EXPECT_FALSE(page_->TimerArmed(kTimerRunClock));
    start_.reset();
    page_.reset();
  }
}

// TestLoop 3: three passes over the same drives, each counted; the summary holds
// the run's totals and one count a failure code.
TEST_F(StartRunTest, TestLoopRunsItsPassesAndTheSummaryAddsEachPass) {
  Prepare("EraseAll", kStationEraseAll, false);
  SetParam("RD Debug", "TestLoop", "3");
  simtest::SimTestLine line(LineText(3, false, "boot", "[slot 2]\nshort = 5v\n"), false);
  OpenPage(line);
  ASSERT_TRUE(start_->Start());
  start_->WaitForEnd();
  EXPECT_EQ(start_->PassesDone(), 3);
  const std::string failCode = start_->LastPassCodes()[1];
  ASSERT_NE(failCode, "0_00");
  EXPECT_EQ(start_->LastPassCodes()[0], "0_00");
  EXPECT_EQ(start_->LastPassCodes()[2], "0_00");
  EXPECT_EQ(Key("Total_Init.log", "Total Results", "Total"), "9");
  EXPECT_EQ(Key("Total_Init.log", "Total Results", "Good"), "6");
  EXPECT_EQ(Key("Total_Init.log", "Total Results", "Bad"), "3");
  EXPECT_EQ(SummaryText(),
            "[Time]\r\nStart Time=<stamp>\r\nEnd Time=<stamp>\r\n"
            "[Results]\r\nPass=6\r\nTotalErrorCount=3\r\n"
            "[ErrorList]\r\nErrorCode=count\r\n" +
                failCode + "=3\r\n");
  EXPECT_EQ(books_->m_counts.good, "6");
}

// Page counts that cannot be saved: the slots keep their verdicts, the counts
// shown stay what the total log holds, and one message at the run's end (not one
// per pass) names the file.
TEST_F(StartRunTest, CountsThatCannotBeSavedAreShownOnceAtTheEnd) {
  Prepare("EraseAll", kStationEraseAll, false);
  SetParam("RD Debug", "TestLoop", "2");
  simtest::SimTestLine line(LineText(3, false, "boot", "[slot 2]\nshort = 5v\n"), false);
  OpenPage(line);
  const std::string totalBefore = books_->m_counts.total;
  {
    testsupport::WriteFaults faults;
    faults.Fail("Total_Init.log", ENOSPC);
    ASSERT_TRUE(start_->Start());
    start_->WaitForEnd();
  }
  EXPECT_EQ(start_->PassesDone(), 2);
  const auto& codes = start_->LastPassCodes();
  EXPECT_EQ(codes[0], "0_00");
  EXPECT_NE(codes[1], "0_00");
  EXPECT_NE(codes[1], "A_x08") << "the drive's own fault stands";
  EXPECT_EQ(codes[2], "0_00");
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_EQ(messages_->Shown()[0].text, "A_x08 Write total log file-" + plat::ToHostPath(books_->m_strTotalLog) +
                                            " Failed, ErrorCode : 28 (No space left on device)");
  EXPECT_EQ(Key("Total_Init.log", "Total Results", "Total"), totalBefore);
  EXPECT_EQ(books_->m_counts.total, totalBefore);
  EXPECT_EQ(Key("_Summary.log", "Results", "Pass"), "4") << "the summary was written";
}

// TestInFinity 1: passes go on until a failing worker sets g_bStopAll (StopIfFail);
// the pass it failed in is still counted, and no pass follows it.
TEST_F(StartRunTest, TestInFinityRepeatsUntilAWorkerStopsAll) {
  Prepare("EraseAll", kStationEraseAll, false);
  SetParam("RD Debug", "TestInFinity", "1");
  SetParam("RD Debug", "StopIfFail", "1");
  // Slot 2's drive stops taking the access key from its fortieth key on (in a
  // later pass: a pass sends it fewer).
  simtest::SimTestLine line(LineText(2, false, "boot", "[slot 2]\nfault = key at=40 times=always -> oserror=5\n"),
                            false);
  OpenPage(line);
  ASSERT_TRUE(start_->Start());
  start_->WaitForEnd();
  EXPECT_GE(start_->PassesDone(), 2) << "an endless run goes on after a clean pass";
  EXPECT_EQ(g_bStopAll.load(), 1);
  const std::string failCode = start_->LastPassCodes()[1];
  EXPECT_NE(failCode, "0_00");
  EXPECT_EQ(start_->LastPassCodes()[0], "0_00");
  const int passes = start_->PassesDone();
  EXPECT_EQ(Key("_Summary.log", "Results", "Pass"), std::to_string(2 * passes - 1));
  EXPECT_EQ(Key("_Summary.log", "Results", "TotalErrorCount"), "1");
  EXPECT_EQ(Key("_Summary.log", "ErrorList", failCode.c_str()), "1");
}

// Changing TestInFinity to 0 while an endless run is under way ends it after one
// more pass: the setting is read again before every repetition.
TEST_F(StartRunTest, TestInFinityIsReadAgainBeforeEveryRepetition) {
  Prepare("EraseAll", kStationEraseAll, false);
  SetParam("RD Debug", "TestInFinity", "1");
  simtest::SimTestLine line(LineText(1, false, "boot"), false);
  OpenPage(line);
  ASSERT_TRUE(start_->Start());
  SetParam("RD Debug", "TestInFinity", "0");
  start_->WaitForEnd();
  EXPECT_EQ(start_->PassesDone(), 2);
  EXPECT_EQ(Key("_Summary.log", "Results", "Pass"), "2");
}

// Each refusal shows its message and runs nothing: no pass, no counter, no
// change of the serial number, Start can be pressed again.
TEST_F(StartRunTest, RefusalsShowTheirMessageAndRunNothing) {
  enum Refusal {
    kNoParamFile,
    kDamagedRecipe,
    kWrongController,
    kBarCodeMissing,
    kBarCodeTesterSlot,
    kBarCodeTooLong,
    kBarCodeTwice,
    kBarCodePaddedTwice,
    kBarCodeComma,
    kCutRecipe,
    kWithoutStationSection,
    kUndefinedValue,
    kCounterUnsaved
  };
  const struct {
    const char* name;
    Refusal refusal;
    std::string message;
  } cases[] = {
      {"no param.ini", kNoParamFile, "Don't found param.ini file !!!"},
      {"flash database without a section", kDamagedRecipe,
       "Recipe file " + plat::ToHostPath(".\\Configuration\\System\\FlashInfo.ini") +
           " is not a settings file: it holds no section header "
           "(\"[name]\")"},
      // A copy stopped half way through [Options]: the DDR size and all after it gone.
      {"param.ini cut short", kCutRecipe,
       "Recipe file " + plat::ToHostPath(".\\param.ini") + " lacks [Options] DDRSize, which station MP needs"},
      // A copy stopped before the station's own section: its erase choice gone.
      {"param.ini without [04_MP]", kWithoutStationSection,
       "Recipe file " + plat::ToHostPath(".\\param.ini") + " lacks [04_MP] EraseType, which station MP needs"},
      // A value no rule of the scan reads: every drive would fail as too bad.
      {"AutoCapacity_Enable=2", kUndefinedValue,
       "Recipe file " + plat::ToHostPath(".\\param.ini") +
           " holds [Options] AutoCapacity_Enable=2, which station MP cannot run with: the key takes 0 or 1"},
      {"controller", kWrongController, "[Device Info]\r\nControllerType=QX7300\r\non param.ini file NOT correctly !!!"},
      {"bar code", kBarCodeMissing, "Serial Numbers Empty \r\n Port:3 17 "},
      // Tester boards leave the port table empty: the slots with a drive need theirs.
      {"bar code, tester slot", kBarCodeTesterSlot, "Serial Numbers Empty \r\n Port:2 "},
      // A hand-edited file: a serial too long for the drive, one two drives would take.
      {"bar code too long", kBarCodeTooLong,
       "SN BarCode length is not correct (more than 20 characters), Please double check!!\r\n Port:2 "},
      {"bar code twice", kBarCodeTwice, "SN BarCode is Duplicate , Please double check!!\r\n Port:1 2 "},
      // "123" goes to its drive as SN Setting (Bar Code) stores it: 000000000123.
      {"bar code twice once padded", kBarCodePaddedTwice,
       "SN BarCode is Duplicate , Please double check!!\r\n Port:1 2 "},
      {"bar code with a comma", kBarCodeComma,
       "SN BarCode holds a character no serial number record can carry, Please double check!!\r\n Port:2 (',') "},
      {"serial counter not saved", kCounterUnsaved,
       "Write SN file-" + plat::ToHostPath(GetSataSettingPath()) + " Failed, ErrorCode : 28 (No space left on device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare("MP", kStationMP, false);
    simtest::SimTestLine line(LineText(2, false, "boot"), false);
    OpenPage(line);
    const std::string total = Key("Total_Init.log", "Total Results", "Total");
    switch (c.refusal) {
      case kNoParamFile: std::filesystem::remove(dir_.file("param.ini")); break;
      case kCounterUnsaved:  // no bar-code run left over from the cases before
        plat::WritePrivateProfileString("Options", "UseBarCode", "0", GetSataSettingPath().c_str());
        plat::InvalidateProfileCache();
        break;
      case kDamagedRecipe: dir_.write("Configuration/System/FlashInfo.ini", "TotalCount=3\r\n"); break;
      case kCutRecipe: {
        const std::string param = dir_.read("param.ini");
        dir_.write("param.ini", param.substr(0, param.find("DDRSize=")));
        plat::InvalidateProfileCache();
        break;
      }
      case kWithoutStationSection: {
        const std::string param = dir_.read("param.ini");
        dir_.write("param.ini", param.substr(0, param.find("[04_MP]")));
        plat::InvalidateProfileCache();
        break;
      }
      case kUndefinedValue: SetParam("Options", "AutoCapacity_Enable", "2"); break;
      case kWrongController: SetParam("Device Info", "ControllerType", " QX7300 "); break;
      case kBarCodeTesterSlot: {
        const std::string sn = GetSataSettingPath();
        plat::WritePrivateProfileString("Options", "UseBarCode", "1", sn.c_str());
        plat::WritePrivateProfileString("General Info", "Port_No1", "SN1", sn.c_str());
        plat::WritePrivateProfileString("General Info", "Port_No2", "", sn.c_str());
        plat::InvalidateProfileCache();
        break;
      }
      case kBarCodeTooLong:
      case kBarCodeTwice:
      case kBarCodePaddedTwice:
      case kBarCodeComma: {
        const std::string sn = GetSataSettingPath();
        const std::map<Refusal, std::pair<const char*, const char*>> serials = {
            {kBarCodeTooLong, {"QXSIM000000000000001", "QXSIM0000000000000012"}},
            {kBarCodeTwice, {"QXSIM000000000000001", "QXSIM000000000000001"}},
            {kBarCodePaddedTwice, {"123", "000000000123"}},
            {kBarCodeComma, {"QXSIM000000000000001", "QX,0002"}},
        };
        plat::WritePrivateProfileString("Options", "UseBarCode", "1", sn.c_str());
        plat::WritePrivateProfileString("General Info", "Port_No1", serials.at(c.refusal).first, sn.c_str());
        plat::WritePrivateProfileString("General Info", "Port_No2", serials.at(c.refusal).second, sn.c_str());
        plat::InvalidateProfileCache();
        break;
      }
      case kBarCodeMissing: {
        // Ports 3, 5 and 17 hold drives; only port 5 has its serial number (the
        // tester slots 1 and 2 have theirs).
        const std::string sn = GetSataSettingPath();
        plat::WritePrivateProfileString("Options", "UseBarCode", "1", sn.c_str());
        plat::WritePrivateProfileString("General Info", "Port_No5", "SN5", sn.c_str());
        plat::WritePrivateProfileString("General Info", "Port_No1", "SN1", sn.c_str());
        plat::WritePrivateProfileString("General Info", "Port_No2", "SN2", sn.c_str());
        plat::InvalidateProfileCache();
        SlotPortTable::Values ports{};
        ports[3] = 1;
        ports[5] = 2;
        ports[17] = 3;
        g_SlotPort.Publish(ports);
        break;
      }
    }
    std::optional<testsupport::WriteFaults> faults;
    if (c.refusal == kCounterUnsaved) faults.emplace().Fail("SATA_Setting.ini", ENOSPC);
    messages_->Clear();
    EXPECT_FALSE(start_->Start());
    faults.reset();
    EXPECT_FALSE(start_->Running());
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(messages_->Shown()[0].text, c.message);
    EXPECT_EQ(start_->PassesDone(), 0);
    EXPECT_EQ(Key("Total_Init.log", "Total Results", "Total"), total);
    EXPECT_EQ(g_bRunActive.load(), 0);
    EXPECT_EQ(page_->StatusBox(1)->GetText(), "") << "no worker ran";
    g_SlotPort.Clear();
    start_.reset();
    page_.reset();
  }
}

// The start accelerator in station RDTResult runs the first slot with a drive
// alone and names it for its result dialog; the second pass of the run posts no
// slot at all.
TEST_F(StartRunTest, SingleSlotResultRunsOneSlotOnceAcrossPasses) {
  Prepare("RDTResult", kStationRDTResult, false);
  SetParam("RD Debug", "TestLoop", "2");
  simtest::SimTestLine line(LineText(3, false, "burnin"), false);
  OpenPage(line, {1});
  ASSERT_TRUE(start_->Start(true));
  EXPECT_EQ(start_->TakeSingleSlotReport(), 2);
  EXPECT_EQ(start_->TakeSingleSlotReport(), 0);
  start_->WaitForEnd();
  EXPECT_EQ(start_->PassesDone(), 2);
  EXPECT_TRUE(start_->LastPassOutcomes().empty());
  EXPECT_NE(page_->StatusBox(2)->GetText(), "") << "slot 2 ran in the first pass";
  EXPECT_EQ(page_->StatusBox(3)->GetText(), "");
  const std::string good = Key("Total_Init.log", "Total Results", "Good");
  const std::string bad = Key("Total_Init.log", "Total Results", "Bad");
  EXPECT_EQ(std::stoi(good) + std::stoi(bad), 1) << "one slot, counted once";
}

// Start copies the first serial number to Last SN and shows Last SN when the run
// is over; the run's temporary folder starts empty.
TEST_F(StartRunTest, SerialNumberAndTemporaryFolderBeforeTheRun) {
  Prepare("QC", kStationQC, false);
  simtest::SimTestLine line(LineText(1, false, "production"), false);
  OpenPage(line);
  const std::string sn = GetSataSettingPath();
  // Under the sample rule's mask (QXSIM###...), as SN Setting writes it.
  plat::WritePrivateProfileString("General Info", "SerialNum", "  QXSIM000123  ", sn.c_str());
  plat::WritePrivateProfileString("Global_Setting", "Last SN", "OLD", sn.c_str());
  plat::InvalidateProfileCache();
  const std::string stale = plat::ToHostPath(BlockInfoFolder() + "#9.bin");
  std::filesystem::create_directories(std::filesystem::path(stale).parent_path());
  std::ofstream(stale) << "stale";
  ASSERT_TRUE(start_->Start());
  EXPECT_FALSE(std::filesystem::exists(stale));
  start_->WaitForEnd();
  EXPECT_EQ(start_->SerialBoxText(), "QXSIM000123");
  plat::InvalidateProfileCache();
  EXPECT_EQ(plat::GetProfileString("Global_Setting", "Last SN", "", sn), "QXSIM000123");
}

// A station that draws no serial (EraseAll) leaves Last SN as Start copied it:
// under the rule's mask, so the SN box after the run shows the serial it showed
// before (not the bare counter "00000000000000000001").
TEST_F(StartRunTest, LastSnKeepsTheMaskOfTheRule) {
  const struct {
    const char *mask, *serialNum, *lastSn;
  } cases[] = {
      {"QXSIM###############", "00000000000000000001", "QXSIM000000000000001"},
      {"QXSIM###############", "QXSIM000000000000009", "QXSIM000000000000009"},
      {"####################", "00000000000000000042", "00000000000000000042"},
      {"AB######", "0001", "AB01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask + std::string(" ") + c.serialNum);
    Prepare("EraseAll", kStationEraseAll, false);
    simtest::SimTestLine line(LineText(1, false, "boot"), false);
    OpenPage(line);
    const std::string sn = GetSataSettingPath();
    plat::WritePrivateProfileString("General Info", "SerialNumMask", c.mask, sn.c_str());
    plat::WritePrivateProfileString("General Info", "SerialNum", c.serialNum, sn.c_str());
    plat::InvalidateProfileCache();
    ASSERT_TRUE(start_->Start());
    start_->WaitForEnd();
    EXPECT_EQ(start_->SerialBoxText(), c.lastSn);
    plat::InvalidateProfileCache();
    EXPECT_EQ(plat::GetProfileString("Global_Setting", "Last SN", "", sn), c.lastSn);
    start_.reset();
    page_.reset();
  }
}

// Timer 2 sees every slot finished while the pool is still draining: the run
// clock stops, but Start stays ignored until the pass has ended and been counted.
TEST_F(StartRunTest, StartIsIgnoredUntilThePassIsDrainedAndCounted) {
  Prepare("EraseAll", kStationEraseAll, false);
  simtest::SimTestLine line(LineText(2, false, "boot"), false);
  OpenPage(line);
  ASSERT_TRUE(start_->Start());
  auto finished = [](int slot) {
    const int state = g_SlotState.Get(slot);
    return state == 0 || state == 1 || state == 4;
  };
  while (!finished(1) || !finished(2)) std::this_thread::yield();
  page_->OnTimer(kTimerRunClock);
  EXPECT_EQ(g_bRunActive.load(), 0);
  EXPECT_FALSE(page_->TimerArmed(kTimerRunClock));
  EXPECT_TRUE(start_->Running());
  EXPECT_FALSE(start_->Start());
  EXPECT_EQ(books_->m_counts.total, "0") << "the counts change on the UI thread, when the pass is counted";
  start_->WaitForEnd();
  EXPECT_EQ(start_->PassesDone(), 1);
  EXPECT_EQ(Key("Total_Init.log", "Total Results", "Total"), "2");
  EXPECT_TRUE(messages_->Shown().empty());
  ASSERT_TRUE(start_->Start()) << "the ended run lets Start in again";
  start_->WaitForEnd();
  EXPECT_EQ(Key("Total_Init.log", "Total Results", "Total"), "4");
}

// Coming back to the page during a run (a tab switch) rebuilds nothing under the
// running workers: the refresh waits for the end of the run, then follows the
// work order the parameter file names by then.
TEST_F(StartRunTest, PageRefreshDuringARunWaitsForItsEnd) {
  Prepare("EraseAll", kStationEraseAll, false);
  simtest::SimTestLine line(LineText(2, false, "boot"), false);
  OpenPage(line);
  const std::string folder = books_->m_strLogFolder;
  ASSERT_TRUE(start_->Start());
  SetParam("General Info", "WorkingNo", "WO-NEXT");
  EXPECT_FALSE(start_->RefreshPageOrDefer());
  EXPECT_EQ(books_->m_strLogFolder, folder);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("WO-NEXT_LINE3")));
  start_->WaitForEnd();
  EXPECT_EQ(Key("Total_Init.log", "Total Results", "Total"), "0") << "the new work order's counters start at 0";
  EXPECT_NE(books_->m_strLogFolder, folder);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("WO-NEXT_LINE3")));
  plat::InvalidateProfileCache();
  EXPECT_EQ(plat::GetProfileString("Total Results", "Total", "", folder + "\\Total_Init.log"), "2")
      << "the pass was counted in the folder it ran in";
  EXPECT_TRUE(start_->RefreshPageOrDefer());
}

// A pass in which no slot has a drive still runs its (empty) pool and counts:
// nothing is added but the summary's end time.
TEST_F(StartRunTest, PassWithoutDrivesCountsNothing) {
  Prepare("EraseAll", kStationEraseAll, false);
  simtest::SimTestLine line(LineText(2, false, "boot"), false);
  OpenPage(line, {1, 2});
  ASSERT_TRUE(start_->Start());
  start_->WaitForEnd();
  EXPECT_EQ(start_->PassesDone(), 1);
  EXPECT_TRUE(start_->LastPassOutcomes().empty());
  EXPECT_EQ(Key("Total_Init.log", "Total Results", "Total"), "0");
  EXPECT_EQ(Key("_Summary.log", "Results", "Pass"), "0");
  EXPECT_NE(Key("_Summary.log", "Time", "End Time"), "");
  EXPECT_EQ(page_->StatusBox(1)->GetText(), "");
}

// TestLoop 0 runs no pass; the end is still reported once, so the window enables
// Start and Scan again.
TEST_F(StartRunTest, TestLoopZeroRunsNoPassAndReportsTheEnd) {
  Prepare("EraseAll", kStationEraseAll, false);
  SetParam("RD Debug", "TestLoop", "0");
  simtest::SimTestLine line(LineText(1, false, "boot"), false);
  OpenPage(line);
  ASSERT_TRUE(start_->Start());
  EXPECT_FALSE(start_->Running());
  EXPECT_TRUE(start_->Poll());
  EXPECT_FALSE(start_->Poll());
  EXPECT_EQ(start_->PassesDone(), 0);
  EXPECT_EQ(page_->StatusBox(1)->GetText(), "");
}

// Closing the program during an endless run: the current pass's workers stop at
// their next wait, the pass is counted, and no pass follows.
TEST_F(StartRunTest, ClosingDuringAnEndlessRunEndsItAfterTheCurrentPass) {
  Prepare("EraseAll", kStationEraseAll, false);
  SetParam("RD Debug", "TestInFinity", "1");
  simtest::SimTestLine line(LineText(2, false, "boot"), false);
  OpenPage(line);
  ASSERT_TRUE(start_->Start());
  start_.reset();
  EXPECT_EQ(g_bStopAll.load(), 1);
  EXPECT_EQ(g_bRunActive.load(), 0);
  EXPECT_LE(std::stoi(Key("Total_Init.log", "Total Results", "Total")), 2) << "one pass of two slots at most";
  EXPECT_NE(Key("_Summary.log", "Time", "End Time"), "") << "the stopped pass was counted";
}

// The window and a line runner on one tool folder: a Start while another run
// holds the folder is refused at once naming it, and a pass whose drives could not
// be saved ends the run with the message (no further pass works on them).
TEST_F(StartRunTest, AFolderInUseRefusesStartAndAnUnsavedLineEndsTheRun) {
  Prepare("EraseAll", kStationEraseAll, false);
  SetParam("RD Debug", "TestLoop", "3");
  simtest::SimTestLine line(LineText(2, false, "boot"), false);
  OpenPage(line);
  {
    plat::FolderRunLock runner;
    std::string refusal;
    ASSERT_TRUE(runner.Take(plat::CurrentFolder(), "ferrodan-line", refusal)) << refusal;
    EXPECT_FALSE(start_->Start());
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(messages_->Shown()[0].text, "the tool folder " + plat::CurrentFolder() + " is in use by pid " +
                                              std::to_string(::getpid()) +
                                              " (ferrodan-line); one run at a time works on a folder");
    EXPECT_EQ(start_->PassesDone(), 0);
  }
  messages_->Clear();
  const std::string unsaved =
      "the simulated line could not be saved to " + dir_.file("sim-line.state") + ": 28 (No space left on device)";
  line.line().SetPassEndAction([&] { return unsaved; });
  ASSERT_TRUE(start_->Start());
  start_->WaitForEnd();
  line.line().SetPassEndAction({});
  EXPECT_EQ(start_->PassesDone(), 1) << "no pass after the one whose drives were lost";
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_EQ(messages_->Shown()[0].text, unsaved);
  // The run released the folder.
  plat::FolderRunLock next;
  std::string refusal;
  EXPECT_TRUE(next.Take(plat::CurrentFolder(), "ferrodan-line", refusal)) << refusal;
}

}  // namespace
