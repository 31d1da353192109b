// The run bookkeeping: the folder tree of a work order, each station's folder and
// results file, the serial-number record, the total log's header, and the
// counters a run pass adds to.
#include "platform/Paths.h"
#include "ui/mainpage/RunBookkeeping.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device/Globals.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "run/RunState.h"
#include "support/WriteFaults.h"
#include "ui/mainpage/MainPageFixture.h"

using namespace mainpage;

namespace {

// Drives CRunBookkeeping through real settings files and reads back the folders, log files and
// counters it leaves. A typical test writes param.ini and the station settings, builds an object
// with Page(), runs a set-up or counting call, and checks the result through Get or the object's
// fields. The tool folder and results path are process-wide globals, so the fixture saves them
// first and restores them at the end. The later tests make chosen writes fail, or plant extreme
// counts, to check the returned message and the totals.
class RunBookkeepingTest : public mainpagetest::MainPageFixture {
 protected:
  // Both globals are copied in the initialiser list, before the body empties the tool folder, so
  // the destructor has the original values. The baseline for every test is work order A1 on
  // station MP with 16 slots.
  RunBookkeepingTest() : savedTool_(g_strToolFolder.Get()), savedResults_(g_ResultsFilePath.Get()) {
    g_strToolFolder = "";
    Station("MP");
    WriteFile("param.ini", "[General Info]\r\nWorkingNo=A1\r\n");
  }
  // A folder set-up overwrites g_ResultsFilePath; without this the next test would start with the
  // path of a work order that is not its own.
  ~RunBookkeepingTest() override {
    g_strToolFolder = savedTool_;
    g_ResultsFilePath = savedResults_;
  }
  // The whole settings file is rewritten, so keys from an earlier call are gone. Lines in `more`
  // follow SlotNumber and therefore belong to [General Info] unless they open a section
  // themselves.
  void Station(const std::string& station, const std::string& more = "") {
    WriteFile("Configuration/System/MPToolSetting.ini",
              "[General Info]\r\nTestStation=" + station + "\r\nSlotNumber=16\r\n" + more);
  }
  // Fixed callbacks stand in for the PC name and the MAC address, so expectations can spell out
  // A1_LINE3 and BEEF on any machine.
  CRunBookkeeping Page() {
    return CRunBookkeeping({[] { return std::string("LINE3"); }, [] { return std::string("02FC0A00BEEF"); }});
  }
  std::string Get(const std::string& file, const char* section, const char* key) {
    return plat::GetProfileString(section, key, "<none>", file);
  }

 private:
  std::string savedTool_;
  std::string savedResults_;
};

// Work order A1 and PC name LINE3 join into A1_LINE3, and the station adds the last level. One
// refresh lays out all five station folders, not just MP. The results file opens with the work
// order, the station and the last four characters of the MAC.
TEST_F(RunBookkeepingTest, WorkOrderAndPcNameGiveTheFolderTree) {
  CRunBookkeeping page = Page();
  page.RefreshPageState();
  EXPECT_EQ(page.m_strLogFolder, ".\\A1_LINE3\\MP");
  EXPECT_EQ(g_ResultsFilePath.Get(), ".\\A1_LINE3\\MP\\WO_A1_MP.txt");
  EXPECT_EQ(page.m_strTotalLog, ".\\A1_LINE3\\MP\\Total_Init.log");
  EXPECT_EQ(page.m_strStationModeText, "MP Mode");
  // A fresh PC: the MAC file is written before the results file names the MAC.
  EXPECT_EQ(ReadFile("A1_LINE3/MP/WO_A1_MP.txt").substr(0, 11), "A1\\MP\\BEEF\\");
  EXPECT_EQ(Get(".\\A1_LINE3\\MP\\WO_A1_MP.txt", "Base Info", "WorkOrder"), "A1");
  EXPECT_EQ(Get(kPcMacFilePath, "PC Info", "MAC_Address"), "02FC0A00BEEF");
  // The results file takes its folder's name in RDTtest, MP and EA, but is called WO_A1_Init.txt
  // in RDTlog and QC.
  const char* files[] = {"RDTtest/WO_A1_RDTtest.txt", "MP/WO_A1_MP.txt", "EA/WO_A1_EA.txt", "RDTlog/WO_A1_Init.txt",
                         "QC/WO_A1_Init.txt"};
  for (const char* file : files) {
    const std::string folder = std::string("A1_LINE3/") + file;
    // Cutting at the last slash leaves the station folder, for example A1_LINE3/MP.
    const std::string base = folder.substr(0, folder.rfind('/'));
    EXPECT_TRUE(Exists(folder)) << folder;
    for (const char* sub :
         {"D_Reports", "Fail_Log", "Pass_Log", "Total_Init.log", "Error_Init.log", "_Summary.log", "SATA_RecordSN.ini"})
      EXPECT_TRUE(Exists(base + "/" + sub)) << base << "/" << sub;
    EXPECT_FALSE(Exists(base + "/Current")) << "only when save_current is 1";
  }
  // The column titles are stored as an ordinary key and value, so a profile read finds them like
  // any other entry.
  EXPECT_EQ(Get(".\\A1_LINE3\\QC\\_Summary.log", "ErrorList", "ErrorCode"), "count");
  EXPECT_EQ(Get(".\\A1_LINE3\\QC\\_Summary.log", "Results", "Pass"), "0");
  EXPECT_EQ(
      Get(".\\A1_LINE3\\QC\\Error_Init.log", "Error List", "[Year-Month-Day Hour:Min:Sec]   SlotNo:No   SN:xxxxx"),
      "--Error_Code:Error_Msg");
  // Paths on C: land in the fixture's drive_c folder, so this is the settings file at the root of
  // that drive.
  EXPECT_TRUE(Exists("drive_c/SATA_Setting.ini"));
}

// Stations share folders: MP, ReMP and EraseMP use MP, RDT and ReRDT use RDTtest, QC and UpdateFW
// use QC. Only the mode text keeps them apart, so a folder name does not tell which station ran.
TEST_F(RunBookkeepingTest, EachStationWritesItsOwnFolder) {
  const struct {
    const char* station;
    const char* folder;
    const char* results;
    const char* mode;
  } cases[] = {
      {"EraseAll", ".\\A1_LINE3\\EA", "WO_A1_EA.txt", "EraseAll Mode"},
      {"RDT", ".\\A1_LINE3\\RDTtest", "WO_A1_RDTtest.txt", "RDT Mode"},
      {"RDTResult", ".\\A1_LINE3\\RDTlog", "WO_A1_Init.txt", "RDTResult Mode"},
      {"MP", ".\\A1_LINE3\\MP", "WO_A1_MP.txt", "MP Mode"},
      {"ReMP", ".\\A1_LINE3\\MP", "WO_A1_MP.txt", "ReMP Mode"},
      {"EraseMP", ".\\A1_LINE3\\MP", "WO_A1_MP.txt", "EraseMP Mode"},
      {"QC", ".\\A1_LINE3\\QC", "WO_A1_Init.txt", "QC Mode"},
      {"UpdateFW", ".\\A1_LINE3\\QC", "WO_A1_Init.txt", "UpdateFW Mode"},
      {"ReRDT", ".\\A1_LINE3\\RDTtest", "WO_A1_RDTtest.txt", "ReRDT Mode"},
  };
  for (const auto& c : cases) {
    // The station is written before the page object exists, so the case holds whether the setting
    // is read at construction or during set-up.
    Station(c.station);
    CRunBookkeeping page = Page();
    page.SetupRunLogFolders();
    EXPECT_EQ(page.m_strLogFolder, c.folder) << c.station;
    EXPECT_EQ(g_ResultsFilePath.Get(), std::string(c.folder) + "\\" + c.results) << c.station;
    EXPECT_EQ(page.m_strErrorLog, std::string(c.folder) + "\\Error_Init.log") << c.station;
    EXPECT_EQ(page.m_strStationModeText, c.mode);
  }
}

// The work order and the PC name both carry parent steps and separators here, and neither may move
// the log folder or add a level to it.
TEST_F(RunBookkeepingTest, FolderNamesFromSettingsStayInsideTheirRoot) {
  WriteFile("param.ini", "[General Info]\r\nWorkingNo=..\\..\\W/9\r\n[Log]\r\nsave_current=1\r\n");
  CRunBookkeeping unsafe({[] { return std::string("../PC"); }, [] { return std::string("02FC0A00BEEF"); }});
  unsafe.SetupRunLogFolders();
  EXPECT_EQ(unsafe.m_strLogFolder.find(".."), std::string::npos) << unsafe.m_strLogFolder;
  // One backslash follows the leading dot and one precedes the station folder. A third would mean
  // that a separator from the work order or PC name had survived.
  EXPECT_EQ(std::count(unsafe.m_strLogFolder.begin(), unsafe.m_strLogFolder.end(), '\\'), 2) << unsafe.m_strLogFolder;
  EXPECT_TRUE(std::filesystem::exists(plat::ToHostPath(unsafe.m_strLogFolder + "\\Current")));

  // A configured log path replaces the current folder as root, and the PC name drops out of the
  // tree: D:\Logs\A1\MP, not D:\Logs\A1_LINE3\MP.
  WriteFile("param.ini", "[General Info]\r\nWorkingNo=A1\r\n[Log Path]\r\nSetLogFolderPath=D:\\Logs\r\n");
  CRunBookkeeping rooted = Page();
  rooted.SetupRunLogFolders();
  EXPECT_EQ(rooted.m_strLogFolder, "D:\\Logs\\A1\\MP");
  EXPECT_TRUE(plat::FileExists("D:\\Logs\\A1\\QC\\WO_A1_Init.txt"));
}

// A directory under the file's own name makes the creation fail even for a privileged user, whom
// file permissions would not stop. RDTtest is laid out first, so the other folders show that
// set-up went on after the failure.
TEST_F(RunBookkeepingTest, ResultsFileThatCannotBeMadeStopsNoOtherFolder) {
  std::filesystem::create_directories(Host("A1_LINE3/RDTtest/WO_A1_RDTtest.txt"));  // in the file's way
  Station("QC");
  CRunBookkeeping page = Page();
  page.SetupRunLogFolders();
  for (const char* file : {"MP/WO_A1_MP.txt", "EA/WO_A1_EA.txt", "QC/WO_A1_Init.txt", "QC/Pass_Log"})
    EXPECT_TRUE(Exists(std::string("A1_LINE3/") + file)) << file;
  // The page must end on the folder of its own station, neither the blocked one nor whichever was
  // laid out last.
  EXPECT_EQ(page.m_strLogFolder, ".\\A1_LINE3\\QC");
  EXPECT_EQ(g_ResultsFilePath.Get(), ".\\A1_LINE3\\QC\\WO_A1_Init.txt");
}

// The last serial is fitted to the configured length: a short one gets zeros on the right (123 at
// length 5 gives 12300), a long one keeps its right-hand end (1234567 gives 34567).
TEST_F(RunBookkeepingTest, SerialNumberRecordStartsFromTheLastSerial) {
  const struct {
    const char* lastSn;
    const char* length;
    const char* start;
  } cases[] = {
      {"123", "5", "12300"},
      {"1234567", "5", "34567"},
      {"12345", "5", "12345"},
      {"ABC", "", "ABC00000000000000000"},  // length 20 by default
  };
  for (const auto& c : cases) {
    std::string settings = std::string("[Global_Setting]\r\nLast SN=") + c.lastSn + "\r\n";
    // An empty length leaves the key out of the file altogether, which is what brings in the
    // default.
    if (*c.length) settings += std::string("[General Info]\r\nSerialNumLength=") + c.length + "\r\n";
    WriteFile("drive_c/SATA_Setting.ini", settings);
    CRunBookkeeping page = Page();
    page.SetupRunLogFolders();
    // The folder tree stays in place between the cases, so this also shows that a set-up rewrites
    // the start serial in a record that already exists. EA is read although the station is MP,
    // because each station folder gets its own record.
    EXPECT_EQ(Get(".\\A1_LINE3\\EA\\SATA_RecordSN.ini", "Serial Number", "Start Serial Number"), c.start) << c.lastSn;
    EXPECT_EQ(Get(".\\A1_LINE3\\EA\\SATA_RecordSN.ini", "Serial Number", "Last Serial Number"), "");
  }
  EXPECT_EQ(Get(".\\A1_LINE3\\EA\\SATA_RecordSN.ini", "Tester-24 Error", "[Year-Month-Day-Hour-Minute-Second]"),
            "xxxxxxxxxxxxxxxxxxxx");

  // No last serial: the rule's start text, from the tool settings when UseLocalSN is set.
  WriteFile("drive_c/SATA_Setting.ini", "[General Info]\r\nSerialNum=FROMSHARED\r\n");
  // The two files hold different start texts, so reading the wrong one would show. The blanks
  // around LOCAL01 have to be trimmed.
  Station("MP", "UseLocalSN=1\r\nSerialNum= LOCAL01 \r\n");
  CRunBookkeeping local = Page();
  local.SetupRunLogFolders();
  EXPECT_EQ(Get(".\\A1_LINE3\\MP\\SATA_RecordSN.ini", "Serial Number", "Start Serial Number"), "LOCAL01");
  // Set-up also stores the chosen start serial in the shared settings file, which held only
  // SerialNum before.
  EXPECT_EQ(Get("C:\\SATA_Setting.ini", "Global_Setting", "Start SN"), "LOCAL01");
  // With the shared file emptied and the local keys dropped by Station, no start text is left and
  // the built-in one applies.
  WriteFile("drive_c/SATA_Setting.ini", "");
  Station("MP");
  CRunBookkeeping fresh = Page();
  fresh.SetupRunLogFolders();
  EXPECT_EQ(Get(".\\A1_LINE3\\MP\\SATA_RecordSN.ini", "Serial Number", "Start Serial Number"), "0000000000000000001");
}

// Most rows are copied from param.ini, but TestStation and SlotNumber come from the station
// settings the fixture wrote. Capacity under Card Info follows Flh_Capacity (256), not
// Flh_LogicalSize (240). The 13-digit AutoIncreseSerialNum is cut to its first nine digits.
TEST_F(RunBookkeepingTest, TotalLogHeaderCopiesTheRecipe) {
  WriteFile("param.ini",
            "[General Info]\r\nWorkingNo=A1\r\nModelName=QX-256\r\nMaxCurrent=900\r\n"
            "[Flash Info]\r\nFlh_Type=TLC\r\nFlh_MakeCode=98\r\nFlh_DeviceCode=3C\r\nFlh_Number=8\r\n"
            "Flh_Capacity=256\r\nFlh_LogicalSize=240\r\nFlh_ID=983C99A3\r\n"
            "[Device Info]\r\nControllerType=qx7310-B\r\nICFWVersion=F1\r\nISP_CodeVersion=I9\r\n"
            "ISP_MPBINCode=M3\r\nSATASpeed=3\r\n"
            "[Options]\r\nOnlyDoISP=0\r\nSkipBuildFAT=1\r\nAutoIncreseSerialNum=1234567890123\r\nDDRSize=512\r\n");
  CRunBookkeeping page = Page();
  // InitTotalLog is called directly, without the page refresh that would otherwise write the MAC
  // file, so that step is done by hand before the NetCardID row is checked.
  page.WriteMacFile();
  page.InitTotalLog(".\\t.log");
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } rows[] = {
      {"Total Results", "Total", "0"},
      {"Total Results", "Bad", "0"},
      {"General Info", "TestStation", "MP"},
      {"General Info", "WorkingNo", "A1"},
      {"General Info", "ModelName", "QX-256"},
      {"General Info", "MaxCurrent", "900"},
      {"General Info", "SlotNumber", "16"},
      {"Flash Info", "Flh_ID", "983C99A3"},
      {"Flash Info", "Flh_Capacity", "256"},
      {"Card Info", "Capacity", "256"},
      {"Device Info", "ControllerType", "qx7310-B"},
      {"Device Info", "ISP_CodeVersion", "I9"},
      {"Device Info", "ISP_MPBINCode", "M3"},
      {"Device Info", "SATASpeed", "3"},
      {"Options", "SkipBuildFAT", "1"},
      {"Options", "AutoIncreseSerialNum", "123456789"},
      {"General Info", "NetCardID", "02FC0A00BEEF"},
      {"General Info", "MPVersion", "2.05"},
  };
  for (const auto& r : rows) EXPECT_EQ(Get(".\\t.log", r.section, r.key), r.value) << r.section << "/" << r.key;
  // The time changes with each run, so only the length of the stamp can be checked.
  EXPECT_EQ(Get(".\\t.log", "Time", "Start Time").size(), 19u);

  WriteFile("param.ini", "[Device Info]\r\nControllerType=QX7300\r\nISP_CodeVersion=I9\r\n");
  page.InitTotalLog(".\\u.log");
  EXPECT_EQ(Get(".\\u.log", "Device Info", "ISP_CodeVersion"), "<none>") << "only for the QX7310";
}

TEST_F(RunBookkeepingTest, RunPassesAddToTheCountersAndTheSummary) {
  CRunBookkeeping page = Page();
  page.RefreshPageState();
  // Flag 1 makes the pass count into the Init logs; flag 0, used at the end of this test, selects
  // the Debug logs.
  page.m_nRunFlag = 1;
  // Of the codes a pass walks, two 0_00 count as good, and two A_x08 and one S_B07 as bad, which
  // makes 5. The H_F8 filler and the H_, T_ and P_ codes set below add to no counter.
  std::vector<std::string> codes(48, "H_F8");
  codes[0] = "0_00";
  codes[1] = "H_AF";
  codes[2] = "T_01";
  codes[3] = "P_A01";
  codes[4] = "P_x01";
  codes[5] = "A_x08";
  codes[6] = "A_x08";
  codes[7] = "0_00";
  codes[8] = "S_B07";
  codes[24] = "E_F00";  // beyond the slots a pass walks
  page.UpdateRunCounters(codes);
  EXPECT_EQ(page.m_counts.total, "5");
  EXPECT_EQ(page.m_counts.good, "2");
  EXPECT_EQ(page.m_counts.bad, "3");
  // The same codes again show that a pass adds to the stored values: the total goes from 5 to 10,
  // good from 2 to 4, and A_x08, found twice in each pass, reaches 4.
  page.UpdateRunCounters(codes);
  const std::string total = ".\\A1_LINE3\\MP\\Total_Init.log";
  const std::string summary = ".\\A1_LINE3\\MP\\_Summary.log";
  EXPECT_EQ(Get(total, "Total Results", "Total"), "10");
  EXPECT_EQ(Get(total, "Total Results", "Good"), "4");
  EXPECT_EQ(Get(summary, "Results", "Pass"), "4");
  EXPECT_EQ(Get(summary, "Results", "TotalErrorCount"), "6");
  EXPECT_EQ(Get(summary, "ErrorList", "A_x08"), "4");
  EXPECT_EQ(Get(summary, "ErrorList", "S_B07"), "2");
  EXPECT_EQ(Get(summary, "ErrorList", "E_F00"), "<none>");

  // Reset clears the total log but not the summary, so after the next pass Total is 5 again while
  // Pass goes from 4 to 6.
  page.Reset();
  EXPECT_EQ(page.m_counts.total, "0");
  EXPECT_EQ(Get(total, "Total Results", "Bad"), "0");
  page.UpdateRunCounters(codes);
  EXPECT_EQ(page.m_counts.total, "5") << "counting starts again from 0";
  EXPECT_EQ(Get(summary, "Results", "Pass"), "6") << "the summary keeps its totals";

  // Another run flag counts into the debug logs of the same folder.
  page.m_nRunFlag = 0;
  // The pass itself switches m_strTotalLog to match the flag. The Debug log had no counts yet, so
  // its total is this pass alone.
  page.UpdateRunCounters(codes);
  EXPECT_EQ(page.m_strTotalLog, ".\\A1_LINE3\\MP\\Total_Debug.log");
  EXPECT_EQ(Get(page.m_strTotalLog, "Total Results", "Total"), "5");
  CRunBookkeeping again = Page();
  again.RefreshPageState();
  EXPECT_EQ(again.m_counts.total, "5") << "the page shows the Init log first";
}

// A write that fails (a full or failing disk) is reported with the lost-record
// code, the file and the system error; the counts shown stay what the log holds.
TEST_F(RunBookkeepingTest, WritesThatFailNameTheirFile) {
  const std::string total = ".\\A1_LINE3\\MP\\Total_Init.log";
  const std::string summary = ".\\A1_LINE3\\MP\\_Summary.log";
  // Two good codes and one bad: a pass that is stored raises the total from the prepared 2 to 5.
  const std::vector<std::string> codes = {"0_00", "0_00", "S_B07"};
  const struct {
    const char* name;
    const char* failing;
    int error;
    // Each action returns its error text, and an empty string means that the writes succeeded.
    std::function<std::string(CRunBookkeeping&)> act;
    std::string message;
    const char* totalShown;  // the total shown afterwards ("2": as before the action)
  } cases[] = {
      {"pass counted", "Total_Init.log", ENOSPC, [&](CRunBookkeeping& p) { return p.UpdateRunCounters(codes); },
       "A_x08 Write total log file-" + plat::ToHostPath(total) + " Failed, ErrorCode : 28 (No space left on device)",
       "2"},
      {"summary of a pass", "_Summary.log", EIO, [&](CRunBookkeeping& p) { return p.UpdateRunCounters(codes); },
       "A_x08 Write run summary file-" + plat::ToHostPath(summary) + " Failed, ErrorCode : 5 (Input/output error)",
       "5"},
      {"reset", "Total_Init.log", EIO, [](CRunBookkeeping& p) { return p.Reset(); },
       "A_x08 Write total log file-" + plat::ToHostPath(total) + " Failed, ErrorCode : 5 (Input/output error)", "2"},
      {"MAC file", "PC_MAC_Address.txt", ENOSPC, [](CRunBookkeeping& p) { return p.RefreshPageState(); },
       "A_x08 Write MAC file-" + plat::ToHostPath(".\\PC_MAC_Address.txt") +
           " Failed, ErrorCode : 28 (No space left on device)",
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts are kept on disk, so without removing the tree each case would start from the totals
    // of the one before.
    std::filesystem::remove_all(Host("A1_LINE3"));
    CRunBookkeeping page = Page();
    ASSERT_EQ(page.RefreshPageState(), "");
    page.m_nRunFlag = 1;
    ASSERT_EQ(page.UpdateRunCounters({"0_00", "S_B07"}), "");
    ASSERT_EQ(page.m_counts.total, "2");
    {
      // The faults live only for this block, so the preparation above and the read-back below use
      // a working disk.
      testsupport::WriteFaults faults;
      faults.Fail(c.failing, c.error);
      EXPECT_EQ(c.act(page), c.message);
      // Confirms that a write was really made to fail.
      EXPECT_FALSE(faults.Failed().empty());
    }
    // When the total log fails, the shown total stays at 2. When only the summary fails, the total
    // log has already taken the pass, so 5 is shown.
    EXPECT_EQ(page.m_counts.total, c.totalShown);
    // Drops the cached profile text so that the next read shows what reached the disk.
    plat::InvalidateProfileCache();
    EXPECT_EQ(Get(total, "Total Results", "Total"), c.totalShown) << "the log holds what is shown";
  }
}

// A new log folder whose files cannot be made names the first of them; the other
// folders are still laid out.
TEST_F(RunBookkeepingTest, FolderSetupNamesTheFirstFileItCouldNotMake) {
  CRunBookkeeping page = Page();
  testsupport::WriteFaults faults;
  // The fault goes by file name and so hits the serial record of each folder. Only the first, in
  // RDTtest, is reported.
  faults.Fail("SATA_RecordSN.ini", ENOSPC);
  EXPECT_EQ(page.SetupRunLogFolders(), "A_x08 Write SN record file-" +
                                           plat::ToHostPath(".\\A1_LINE3\\RDTtest\\SATA_RecordSN.ini") +
                                           " Failed, ErrorCode : 28 "
                                           "(No space left on device)");
  EXPECT_TRUE(Exists("A1_LINE3/QC/Total_Init.log"));
}

// A count a hand edit (or a long-lived line) left at the top of the int range
// stays there.
TEST_F(RunBookkeepingTest, CountsAtTheTopOfTheRangeStayThere) {
  CRunBookkeeping page = Page();
  page.RefreshPageState();
  page.m_nRunFlag = 1;
  // Good lies beyond the int range and is read as its maximum. Total and Good then stay at
  // 2147483647 when the pass adds to them, while a negative Bad is counted on as it is: -5 plus 1
  // gives -4.
  WriteFile("A1_LINE3/MP/Total_Init.log", "[Total Results]\r\nTotal=2147483647\r\nGood=99999999999\r\nBad=-5\r\n");
  // Pass sits one below the maximum and two good codes arrive, so a plain addition would overflow.
  WriteFile("A1_LINE3/MP/_Summary.log", "[Results]\r\nPass=2147483646\r\n[ErrorList]\r\nS_B07=2147483647\r\n");
  // The files were replaced behind the profile functions, so cached text has to go before the pass
  // reads its counts.
  plat::InvalidateProfileCache();
  EXPECT_EQ(page.UpdateRunCounters({"0_00", "0_00", "S_B07"}), "");
  EXPECT_EQ(page.m_counts.total, "2147483647");
  EXPECT_EQ(page.m_counts.good, "2147483647");
  EXPECT_EQ(page.m_counts.bad, "-4");
  EXPECT_EQ(Get(".\\A1_LINE3\\MP\\_Summary.log", "Results", "Pass"), "2147483647");
  EXPECT_EQ(Get(".\\A1_LINE3\\MP\\_Summary.log", "ErrorList", "S_B07"), "2147483647");
}

// The result is the text before the last separator of either kind, with a backslash added. A name
// without a separator therefore gives a lone backslash.
TEST(RunBookkeepingNames, FolderOfPath) {
  EXPECT_EQ(FolderOfPath("C:\\a\\b.ini"), "C:\\a\\");
  EXPECT_EQ(FolderOfPath("/x/y"), "/x\\");
  EXPECT_EQ(FolderOfPath("name"), "\\");
}

}  // namespace
