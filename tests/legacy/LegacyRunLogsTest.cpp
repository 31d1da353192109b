/*
 * Covers the run logs: how slot codes are counted, how the counts are added to the total log and
 * the summary, how the log folder is set up, and the serial ranges, profile copies and slot
 * positions around them. Tests that touch files use a fixture with a scratch folder, a parameter
 * file and virtual time. They write files, call the function under test and read the entries back
 * through the profile functions. Those functions keep a cache, so a file written directly must be
 * followed by an invalidation before it is read as a profile. Counts live in the files, which is
 * why a second call adds to the first.
 */
#include "legacy/LegacyRunLogs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "device/StationHelpers.h"
#include "legacy/SlotLayout.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "support/ScopedVirtualClock.h"
#include "support/WriteFaults.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using namespace legacy;
using Codes = std::vector<std::string>;

// A scratch tool folder with a parameter file, the tool drive's root inside it
// and virtual time.
class RunLogsTest : public ::testing::Test {
 protected:
  // The drive root must exist before it is mapped, and folder R must exist before the tests write
  // logs into it.
  RunLogsTest() {
    std::filesystem::create_directories(tool_.dir().file("drive"));
    std::filesystem::create_directories(tool_.dir().file("R"));
    // The tool drive's root now lies inside the scratch folder, so paths built from the drive
    // letter do not reach the real disk.
    plat::SetDriveRoot(plat::ToolDriveLetter(), tool_.dir().file("drive"));
    WriteParam(
        "[General Info]\r\nWorkingNo=WO7\r\nModelName=M2\r\nSerialNum=120\r\n"
        "[Flash Info]\r\nFlh_Capacity=1024\r\n[Device Info]\r\nControllerType=QX7310\r\n");
  }
  // The drive mapping and the profile cache outlive the fixture, so both are reset or the next
  // test would see this one's paths and values.
  ~RunLogsTest() override {
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
  }
  // Writing goes past the profile functions, so the cache is dropped here; otherwise a later read
  // could return the earlier parameters.
  void WriteParam(const std::string& text) {
    tool_.dir().write("param.ini", text);
    plat::InvalidateProfileCache();
  }
  std::string Get(const std::string& file, const char* section, const char* key) {
    return plat::GetProfileString(section, key, "<none>", file);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(tool_.dir().file(name)); }

  uitest::ToolFolder tool_;
  // Time stands still for the tests unless it is moved, so the end time in a log can be compared
  // with a fixed text.
  testsupport::ScopedVirtualClock clock_;
};

TEST(SlotCodes, WhatEachCodeCountsFor) {
  // Only 0_00 counts as a pass here. The H_, T_ and P_ codes count on neither side, so four codes
  // in the first row give one pass and one fail. Repeated fail codes are listed once per slot, not
  // merged, and codes past slotCount are ignored: with a count of 2 the second I_x01 drops out.
  struct Case {
    Codes codes;
    int slotCount, passes, fails;
    Codes listed;
  } cases[] = {
      {{"0_00", "I_x01", "H_AF", "H_F8"}, 24, 1, 1, {"I_x01"}},
      {{"T_01", "P_A01", "P_x01", "H_F8"}, 24, 0, 0, {}},
      {{"0_00", "0_00", "S_C06", "S_C06"}, 24, 2, 2, {"S_C06", "S_C06"}},
      {{"0_00", "I_x01", "I_x01"}, 2, 1, 1, {"I_x01"}},  // beyond the slot count
  };
  for (const Case& c : cases) {
    const SlotCodeCounts counts = CountSlotCodes(c.codes, c.slotCount);
    EXPECT_EQ(counts.passes, c.passes);
    EXPECT_EQ(counts.fails, c.fails);
    EXPECT_EQ(counts.failCodes, c.listed);
  }
}

TEST(SlotCodes, LogNamesByKind) {
  EXPECT_EQ(LegacyRunLogPaths(".\\R", 1).total, ".\\R\\Total_Init.log");
  EXPECT_EQ(LegacyRunLogPaths(".\\R", 4).error, ".\\R\\Error_QC.log");
  EXPECT_EQ(LegacyRunLogPaths(".\\R", 0).total, ".\\R\\Total_Debug.log");
}

// Two passes add up; a slot without a drive or not run counts nowhere.
TEST_F(RunLogsTest, PassesAddToTotalsAndErrorList) {
  // H_AF and H_F8 are left out, so four slots make a total of 2.
  CardCounts cards = WriteRunLogs(".\\R", kLogKindQC, {"0_00", "I_x01", "H_AF", "H_F8"}, 24);
  EXPECT_EQ(cards.total, 2);
  EXPECT_EQ(cards.good, 1);
  EXPECT_EQ(cards.bad, 1);
  // Two passes and one fail join the first call's counts: total 2 + 3 = 5, good 1 + 2 = 3, bad 1 +
  // 1 = 2.
  cards = WriteRunLogs(".\\R", kLogKindQC, {"0_00", "0_00", "I_x01"}, 24);
  EXPECT_EQ(cards.total, 5);
  EXPECT_EQ(cards.good, 3);
  EXPECT_EQ(cards.bad, 2);
  const std::string total = ".\\R\\Total_QC.log";
  EXPECT_EQ(Get(total, "Total Results", "Total"), "5");
  EXPECT_EQ(Get(total, "Total Results", "Bad"), "2");
  EXPECT_EQ(Get(total, "General Info", "WorkingNo"), "WO7") << "made with its opening entries";
  EXPECT_EQ(Get(total, "General Info", "MPVersion"), "2.05");
  EXPECT_EQ(Get(total, "Time", "End Time"), "2026-12-12 10:00:00");
  const std::string summary = ".\\R\\_Summary.log";
  EXPECT_EQ(Get(summary, "Results", "Pass"), "3");
  EXPECT_EQ(Get(summary, "Results", "TotalErrorCount"), "2");
  EXPECT_EQ(Get(summary, "ErrorList", "I_x01"), "2");
  // The list holds one key per code with its count as the value, so I_x01 seen in both calls is
  // one entry with 2.
  EXPECT_EQ(plat::GetProfileKeys("ErrorList", summary), std::vector<std::string>{"I_x01"});
}

// Counts an earlier run (or a hand edit) left at the top of the int range stay
// there instead of wrapping negative; a value beyond the range reads as INT_MAX.
TEST_F(RunLogsTest, CountsAtTheTopOfTheRangeStayThere) {
  // Adding 3 to the total of 2147483646 would pass INT_MAX. 4294967297 is 2^32 + 1, which would
  // turn into 1 if it were cut to 32 bits instead of being held at the top.
  tool_.dir().write("R/Total_QC.log", "[Total Results]\r\nTotal=2147483646\r\nGood=2147483647\r\nBad=4294967297\r\n");
  tool_.dir().write("R/_Summary.log",
                    "[Results]\r\nPass=2147483647\r\nTotalErrorCount=2147483647\r\n"
                    "[ErrorList]\r\nI_x01=2147483647\r\n");
  // Both files were written directly, so cached values for them must go before the counts are
  // read.
  plat::InvalidateProfileCache();
  const CardCounts cards = WriteRunLogs(".\\R", kLogKindQC, {"0_00", "0_00", "I_x01"}, 24);
  EXPECT_EQ(cards.total, INT_MAX);
  EXPECT_EQ(cards.good, INT_MAX);
  EXPECT_EQ(cards.bad, INT_MAX);
  const struct {
    const char* file;
    const char* section;
    const char* key;
  } kept[] = {{".\\R\\Total_QC.log", "Total Results", "Total"},     {".\\R\\Total_QC.log", "Total Results", "Good"},
              {".\\R\\Total_QC.log", "Total Results", "Bad"},       {".\\R\\_Summary.log", "Results", "Pass"},
              {".\\R\\_Summary.log", "Results", "TotalErrorCount"}, {".\\R\\_Summary.log", "ErrorList", "I_x01"}};
  for (const auto& k : kept) EXPECT_EQ(Get(k.file, k.section, k.key), "2147483647") << k.file << " " << k.key;
}

TEST_F(RunLogsTest, OnlyPassesLeaveBadAndErrorListAlone) {
  WriteRunLogs(".\\R", kLogKindInit, {"0_00", "0_00"}, 24);
  EXPECT_EQ(Get(".\\R\\Total_Init.log", "Total Results", "Bad"), "0");
  // With no failing code the summary gets no entry in its error list, not even an empty one.
  EXPECT_TRUE(plat::GetProfileKeys("ErrorList", ".\\R\\_Summary.log").empty());
  EXPECT_EQ(ReadCardCounts(".\\R").good, "2");
  // Clearing sets the counts to zero, and a folder that does not exist also reads as "0", so
  // callers cannot tell the two apart by the count.
  ClearCardCounts(".\\R\\Total_Init.log");
  EXPECT_EQ(ReadCardCounts(".\\R").good, "0");
  EXPECT_EQ(ReadCardCounts(".\\Nowhere").total, "0");
}

// A write that fails (a full or failing disk) is reported with the lost-record
// code, the file and the system error; the writes after it are still made.
TEST_F(RunLogsTest, WritesThatFailNameTheirFile) {
  // The number is the errno value and the text is the system's own message for it, so these
  // strings hold for Linux.
  const std::string noSpace = " Failed, ErrorCode : 28 (No space left on device)";
  const std::string failing = " Failed, ErrorCode : 5 (Input/output error)";
  const struct {
    const char* failing;
    int error;
    int action;  // 0 count a pass, 1 clear the counts, 2 set up the folder
    std::string message;
  } cases[] = {
      {"Total_QC.log", ENOSPC, 0, "A_x08 Write total log file-" + plat::ToHostPath(".\\R\\Total_QC.log") + noSpace},
      {"_Summary.log", EIO, 0, "A_x08 Write run summary file-" + plat::ToHostPath(".\\R\\_Summary.log") + failing},
      {"Total_QC.log", EIO, 1, "A_x08 Write total log file-" + plat::ToHostPath(".\\R\\Total_QC.log") + failing},
      {"SATA_RecordSN.ini", ENOSPC, 2,
       "A_x08 Write SN record file-" + plat::ToHostPath(".\\R\\SATA_RecordSN.ini") + noSpace},
      {"Error_QC.log", ENOSPC, 2, "A_x08 Write error log file-" + plat::ToHostPath(".\\R\\Error_QC.log") + noSpace},
  };
  // The set-up takes its folder from the parameter file, so it is pointed at R, the same folder
  // the other two actions get as an argument.
  WriteParam("[General Info]\r\nWorkingNo=WO7\r\n[Log Path]\r\nSetLogFolderPath=.\\R\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case starts from an empty folder and one clean pass, so the total is known to be 1
    // before the fault is set.
    std::filesystem::remove_all(tool_.dir().file("R"));
    std::filesystem::create_directories(tool_.dir().file("R"));
    ASSERT_EQ(WriteRunLogs(".\\R", kLogKindQC, {"0_00"}, 24).failure, "");
    // The fault is armed only after the first write has succeeded, and it strikes writes to the
    // named file alone.
    testsupport::WriteFaults faults;
    faults.Fail(c.failing, c.error);
    std::string failure;
    if (c.action == 0) failure = WriteRunLogs(".\\R", kLogKindQC, {"0_00", "I_x01"}, 24).failure;
    if (c.action == 1) failure = ClearCardCounts(".\\R\\Total_QC.log");
    if (c.action == 2) {
      // With the error log gone the set-up has to make it again, which is the write that the last
      // case lets fail.
      std::filesystem::remove(tool_.dir().file("R/Error_QC.log"));
      failure = SetupLogFolders(kLogKindQC).failure;
    }
    EXPECT_EQ(failure, c.message);
    // The total log is written apart from the summary: if only the summary fails, the two new
    // cards are already counted and the total is 1 + 2 = 3. If the total log itself fails, or the
    // action is not a count, it stays at 1.
    EXPECT_EQ(ReadCardCounts(".\\R").total, c.action == 0 && c.failing[0] == '_' ? "3" : "1")
        << "the total log holds what it held, or the counts that were written";
  }
}

TEST_F(RunLogsTest, LogFolderRootFromTheParameterFile) {
  struct Case {
    const char* setting;
    std::string root;
  } cases[] = {
      {"", ".\\WO7_" + plat::ComputerName()},
      {"  .\\Logs\\Line2\\  ", ".\\Logs\\Line2"},
      {".\\Logs/", ".\\Logs"},
  };
  for (const Case& c : cases) {
    WriteParam(std::string("[General Info]\r\nWorkingNo=WO7\r\n[Log Path]\r\nSetLogFolderPath=") + c.setting + "\r\n");
    EXPECT_EQ(LogFolderRoot(), c.root) << c.setting;
  }
}

// The set-up names the logs before writing them and leaves no file named after
// the serial settings' Last SN.
TEST_F(RunLogsTest, SetupMakesTheRunFilesOnce) {
  WriteParam(
      "[General Info]\r\nWorkingNo=WO7\r\nSerialNum=120\r\n[Log Path]\r\nSetLogFolderPath=.\\L\r\n"
      "[Log]\r\nsave_current=1\r\n");
  const LogFolderSetup setup = SetupLogFolders(kLogKindQC);
  EXPECT_EQ(setup.root, ".\\L");
  for (const char* name : {"L/D_Reports", "L/Fail_Log", "L/Pass_Log", "L/Current", "L/Total_QC.log", "L/Error_QC.log",
                           "L/_Summary.log", "L/SATA_RecordSN.ini"})
    EXPECT_TRUE(Exists(name)) << name;
  // The fresh log carries a sample entry whose key and value show the layout of later entries. The
  // summary's error list gets a heading entry in the same way.
  EXPECT_EQ(Get(".\\L\\Error_QC.log", "Error List", "[Year-Month-Day Hour:Min:Sec]   SlotNo:No   SN:xxxxx"),
            "--Error_Code:Error_Msg");
  EXPECT_EQ(Get(".\\L\\_Summary.log", "ErrorList", "ErrorCode"), "count");
  // SerialNum=120 is written padded to eight digits.
  EXPECT_EQ(Get(setup.serialRecord, "Serial Number", "Start Serial Number"), "00000120");
  EXPECT_EQ(Get(setup.serialRecord, "Tester-24 Error", "[Year-Month-Day-Hour-Minute-Second]"), std::string(20, 'x'));
  EXPECT_EQ(Get(GetSataSettingPath(), "Global_Setting", "SN_Log_Path"), "");

  // Counts survive a second set-up; the start number follows Last SN.
  WriteRunLogs(setup.root, kLogKindQC, {"0_00"}, 24);
  // The start number comes from the last eight characters: SNPREFIX0000900000077 ends in 00000077,
  // which replaces the 00000120 of the parameter file.
  plat::WritePrivateProfileString("Global_Setting", "Last SN", "SNPREFIX0000900000077", GetSataSettingPath().c_str());
  SetupLogFolders(kLogKindQC);
  EXPECT_EQ(Get(".\\L\\Total_QC.log", "Total Results", "Good"), "1");
  EXPECT_EQ(Get(setup.serialRecord, "Serial Number", "Start Serial Number"), "00000077");
  EXPECT_FALSE(Exists("SNPREFIX0000900000077"));
  EXPECT_FALSE(Exists(" "));
}

TEST_F(RunLogsTest, SerialRangeFromTheRecord) {
  // The end shown is one less than the number in the last eight characters: 00000130 gives
  // 00000129. The start is the leading part of the last serial, up to twelve characters, followed
  // by the start number. AB00000010 has only ten characters, so all of it is put in front, digits
  // included. Without a last serial the range stays open.
  struct Case {
    const char *start, *last, *shown;
  } cases[] = {
      {"00000120", "", "00000120 ~ "},
      {"00000120", "SNPREFIX000100000130", "SNPREFIX000100000120 ~ 00000129"},
      {" 00000001 ", " AB00000010 ", "AB0000001000000001 ~ 00000009"},
  };
  for (const Case& c : cases) {
    tool_.dir().write("rec.ini", std::string("[Serial Number]\r\nStart Serial Number=") + c.start +
                                     "\r\nLast Serial Number=" + c.last + "\r\n");
    plat::InvalidateProfileCache();
    EXPECT_EQ(LoadSerialRange(".\\rec.ini"), c.shown) << c.last;
  }
}

TEST_F(RunLogsTest, ProfilesLeaveOutTheParameterFileInAnyCase) {
  // The first two names differ from param.ini only in case and must be left out like it. The files
  // are made with b.ini before A.INI, while the expected list is sorted, and notes.txt fails on
  // its extension.
  for (const char* name : {"PARAM.INI", "Param.Ini", "b.ini", "A.INI", "notes.txt"}) tool_.dir().write(name, "");
  EXPECT_EQ(ListParamProfiles("."), (std::vector<std::string>{"A.INI", "b.ini"}));
}

TEST_F(RunLogsTest, ProfileCopyKeepsTheOldFileOnFailure) {
  tool_.dir().write("p2.ini", "[General Info]\r\nWorkingNo=P2\r\n");
  // A folder with a profile's name exists but cannot be read as a file, so a check for existence
  // alone would let it through.
  std::filesystem::create_directories(tool_.dir().file("folder.ini"));
  // The two failing copies run first, while the target still holds WO7, so the check below shows
  // that neither of them emptied it.
  EXPECT_EQ(CopyProfileOver(".\\missing.ini", ".\\param.ini"), ProfileCopy::Failed);
  EXPECT_EQ(CopyProfileOver(".\\folder.ini", ".\\param.ini"), ProfileCopy::Failed);
  EXPECT_NE(tool_.dir().read("param.ini").find("WorkingNo=WO7"), std::string::npos) << "the old file survives";
  // Copying a file onto itself gets its own result; opening the target for writing first would
  // destroy the source.
  EXPECT_EQ(CopyProfileOver(".\\param.ini", ".\\param.ini"), ProfileCopy::SameFile);
  EXPECT_EQ(CopyProfileOver(".\\p2.ini", ".\\param.ini"), ProfileCopy::Copied);
  EXPECT_EQ(tool_.dir().read("param.ini"), "[General Info]\r\nWorkingNo=P2\r\n");
}

TEST(SlotRows, TwentyFourSlotsAtTheTablePixels) {
  EXPECT_EQ(SlotGroupSize(24), 4);
  EXPECT_EQ(SlotGroupSize(15), 2);
  EXPECT_EQ(SlotGroupSize(9), 2);
  EXPECT_EQ(SlotGroupSize(8), 1);
  // 24 and 12 slots give twice as many places as slots, while 6 slots give exactly 6.
  EXPECT_EQ(ArrangeSlotRows(24).size(), 48u);
  EXPECT_EQ(ArrangeSlotRows(12).size(), 24u);
  EXPECT_EQ(ArrangeSlotRows(6).size(), 6u);
  const std::vector<SlotRowPlace> rows = ArrangeSlotRows(24);
  struct Case {
    // Slots fill a column of four downwards, and the columns run from right to left, 130 pixels
    // apart. Slot 24 is in column (24 - 1) / 4 = 5, so x is 700 - 5 * 130 = 50, and in row 3, so
    // its status is at y 500. The info heights are not evenly spaced: slot 2 is at 277, not 278.
    int slot, x, statusY, progressY, infoY;
  } cases[] = {
      {1, 700, 200, 261, 178}, {2, 700, 300, 361, 277}, {3, 700, 400, 461, 378},
      {4, 700, 500, 561, 478}, {5, 570, 200, 261, 178}, {24, 50, 500, 561, 478},
  };
  for (const Case& c : cases) {
    // Slot numbers start at 1 and the vector at 0, so slot n is at n - 1.
    const SlotRowPlace& row = rows[c.slot - 1];
    EXPECT_EQ(row.slotNo, c.slot);
    EXPECT_EQ(row.status.x, c.x);
    EXPECT_EQ(row.status.y, c.statusY);
    EXPECT_EQ(row.status.width, 100);
    EXPECT_EQ(row.status.height, 60);
    EXPECT_EQ(row.progress.y, c.progressY);
    EXPECT_EQ(row.progress.height, 10);
    EXPECT_EQ(row.info.x, c.x);
    EXPECT_EQ(row.info.y, c.infoY);
    EXPECT_EQ(row.report.x, c.x + 80);
    EXPECT_EQ(row.report.y, c.infoY);
  }
}

}  // namespace
