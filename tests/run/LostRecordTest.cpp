// A drive is never counted as passed when one of its records could not be
// written: the results file, the run logs, the report, the block-info file and
// the serial records, with the disk full (ENOSPC) or failing (EIO). The slot
// fails with "A_x08" and a message naming the file and the system error; a slot
// that failed already keeps its own code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Files.h"
#include "run/LostRecordNotice.h"
#include "run/WorkerFixture.h"
#include "support/TestFacts.h"
#include "support/WriteFaults.h"

namespace runtest {
namespace {

class LostRecordTest : public WorkerFixture {
 protected:
  static std::string ErrorText(int error) { return plat::WriteErrorText(error); }
};

struct Record {
  const char* what;
  const char* pattern;  // the failing file names
  const char* named;    // what the message names
  bool loop;            // the loop path (run logs) or the single path (results file)
};

const Record kRecords[] = {
    {"results file", "WO_A1_MP.txt", "WO_A1_MP.txt", false},
    {"report", "*_Report.txt", "_Report.txt", false},
    {"serial record of the pass", "SATA_RecordSN.ini", "SATA_RecordSN.ini", false},
    {"total log", "Total_Init.log", "Total_Init.log", true},
    {"run summary", "_Summary.log", "_Summary.log", true},
    {"report, loop path", "*_Report.txt", "_Report.txt", true},
};

TEST_F(LostRecordTest, APassWhoseRecordIsLostFailsWithTheFileAndTheSystemError) {
  for (int error : {ENOSPC, EIO}) {
    for (const Record& r : kRecords) {
      SCOPED_TRACE(std::string(r.what) + ", " + ErrorText(error));
      SlotSide& side = Side(3);
      side.codeOut = "H_F8";
      side.script.detectReplies = {1};  // one drive; the loop ends after its test
      side.loop = r.loop;
      side.script.operation = [](TestWorker& w) {
        w.Begin();
        TestFacts::Drive(w.Engine()).serialNumber = "SN0003";
        return w.PassNow();
      };
      {
        testsupport::WriteFaults faults;
        faults.Fail(r.pattern, error);
        RunSlot(3);
        EXPECT_FALSE(faults.Failed().empty());
      }
      EXPECT_EQ(g_SlotResult.Get(3), kSlotResultFail);
      EXPECT_EQ(side.codeOut, "A_x08");
      ASSERT_TRUE(side.record.Get());
      const std::string message = side.record.Get()->message;
      EXPECT_EQ(side.record.Get()->code, "A_x08");
      EXPECT_NE(message.find(r.named), std::string::npos) << message;
      EXPECT_NE(message.find(ErrorText(error)), std::string::npos) << message;
      EXPECT_EQ(side.box.GetText(), "3*0x707") << "the slot and the number of A_x08";
      if (!r.loop && std::string(r.pattern) != "WO_A1_MP.txt") {
        // The results file took the drive's line as failed, with the lost record.
        const std::vector<std::string> keys = ResultKeys();
        ASSERT_FALSE(keys.empty());
        const std::string line = Results(keys.back());
        EXPECT_NE(line.find(",Fail,A_x08,Write "), std::string::npos) << line;
        EXPECT_EQ(line.find(",Pass"), std::string::npos) << line;
      }
    }
  }
}

TEST_F(LostRecordTest, AFailedDriveKeepsItsOwnCodeWhenItsRecordIsLost) {
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "loop path" : "single path");
    SlotSide& side = Side(5);
    side.script.detectReplies = {1};
    side.loop = loop;
    side.script.operation = [](TestWorker& w) { return w.End(Ending::Fail, "F_E03", "Erase fail"); };
    testsupport::WriteFaults faults;
    faults.Fail(loop ? "Error_Init.log" : "WO_A1_MP.txt", ENOSPC);
    // The lost record is said as any other, though the slot keeps its own code.
    std::vector<std::string> noted;
    SetLostRecordNotice(
        [&](int slot, const std::string& message) { noted.push_back(std::to_string(slot) + ": " + message); });
    RunSlot(5);
    SetLostRecordNotice({});
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].rfind("5: Write ", 0), 0u) << noted[0];
    EXPECT_NE(noted[0].find(loop ? "Error_Init.log" : "WO_A1_MP.txt"), std::string::npos) << noted[0];
    EXPECT_NE(noted[0].find("No space left"), std::string::npos) << noted[0];
    EXPECT_FALSE(faults.Failed().empty());
    EXPECT_EQ(g_SlotResult.Get(5), kSlotResultFail);
    EXPECT_EQ(side.codeOut, "F_E03");
    ASSERT_TRUE(side.record.Get());
    EXPECT_EQ(side.record.Get()->message, "Erase fail");
  }
}

// The loop path (the legacy page's Auto Detect): a pass whose run logs could not
// all be written fails as a pass whose results line was lost does on the single
// path, with a failure's records (the error-log entries, the Fail_Log copy, the
// serial record's error entry, no pass entry), and every count that was written
// tells the failure, not the pass it first counted.
TEST_F(LostRecordTest, ALoopPassWhoseRunLogIsLostIsRecordedAndCountedAsTheFailure) {
  for (const char* lost : {"_Summary.log", "Total_Init.log"}) {
    SCOPED_TRACE(lost);
    for (const char* file : {"Total_Init.log", "_Summary.log", "Error_Init.log", "SATA_RecordSN.ini"})
      std::filesystem::remove(std::filesystem::path(dir_.path()) / "Log" / file);
    std::filesystem::remove_all(std::filesystem::path(dir_.path()) / "Log" / "Fail_Log");
    std::filesystem::create_directories(std::filesystem::path(dir_.path()) / "Log" / "Fail_Log");
    WriteFile("Log/Total_Init.log", "[Serial Number]\r\nLast Serial Number=SN0002\r\n");
    SlotSide& side = Side(3);
    side.script.detectReplies = {1};
    side.loop = true;
    side.script.operation = [](TestWorker& w) {
      w.Begin();
      TestFacts::Drive(w.Engine()).serialNumber = "SN0003";
      return w.PassNow();
    };
    {
      testsupport::WriteFaults faults;
      faults.Fail(lost, EIO);
      RunSlot(3);
      EXPECT_FALSE(faults.Failed().empty());
    }
    plat::InvalidateProfileCache();
    ASSERT_TRUE(side.record.Get());
    EXPECT_EQ(side.record.Get()->code, "A_x08");
    EXPECT_EQ(side.record.Get()->serial, "SN0003");
    const std::string total = ".\\Log\\Total_Init.log";
    const std::string summary = ".\\Log\\_Summary.log";
    if (std::string(lost) != "Total_Init.log") {
      EXPECT_EQ(plat::GetPrivateProfileInt("Total Results", "Total", -1, total.c_str()), 1);
      EXPECT_EQ(plat::GetPrivateProfileInt("Total Results", "Good", -1, total.c_str()), 0);
      EXPECT_EQ(plat::GetPrivateProfileInt("Total Results", "Bad", -1, total.c_str()), 1);
      EXPECT_EQ(plat::GetProfileString("Serial Number", "Last Serial Number", "?", total), "SN0002");
      EXPECT_EQ(side.counts[1].GetText(), "0");
      EXPECT_EQ(side.counts[2].GetText(), "1");
    }
    if (std::string(lost) != "_Summary.log") {
      EXPECT_EQ(plat::GetPrivateProfileInt("Results", "Pass", -1, summary.c_str()), 0);
      EXPECT_EQ(plat::GetPrivateProfileInt("Results", "TotalErrorCount", -1, summary.c_str()), 1);
      EXPECT_EQ(plat::GetPrivateProfileInt("ErrorList", "A_x08", -1, summary.c_str()), 1);
    }
    // The engine's entry of the failure and the run log's, side by side.
    std::vector<std::string> entries;
    for (const std::string& key : plat::GetProfileKeys("Error List", ".\\Log\\Error_Init.log")) {
      EXPECT_NE(key.find("SlotNo:03   SN:SN0003"), std::string::npos) << key;
      entries.push_back(plat::GetProfileString("Error List", key, "", ".\\Log\\Error_Init.log", 1024));
    }
    ASSERT_EQ(entries.size(), 2u);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries[0], "--A_x08");
    EXPECT_EQ(entries[1].rfind("0x707:Write ", 0), 0u) << entries[1];
    EXPECT_NE(entries[1].find(lost), std::string::npos) << entries[1];
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(dir_.path()) / "Log" / "Fail_Log" / "SN0003(fail)_3.txt"));
    const std::string record = ".\\Log\\SATA_RecordSN.ini";
    EXPECT_EQ(plat::GetProfileKeys("Tester-3 PASS", record).size(), 0u);
    const std::vector<std::string> errors = plat::GetProfileKeys("Port-3 Error", record);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(plat::GetProfileString("Port-3 Error", errors[0], "", record), "SN0003");
  }
}

// Every write of the run logs is made even after one failed, and the worker
// names the first one that failed.
TEST_F(LostRecordTest, RunLogsWriteWhatTheyCanAndReportTheFirstFailure) {
  auto worker = KeptWorker(2);
  TestFacts::Drive(worker->Engine()).serialNumber = "SN0001";
  testsupport::WriteFaults faults;
  faults.Fail("Total_Init.log", EIO);
  EXPECT_FALSE(worker->WriteRunLogs(worker->Record(true)));
  EXPECT_NE(worker->LostRecord().find("Total_Init.log"), std::string::npos) << worker->LostRecord();
  plat::InvalidateProfileCache();
  EXPECT_EQ(plat::GetPrivateProfileInt("Results", "Pass", 0, ".\\Log\\_Summary.log"), 1);
}

TEST_F(LostRecordTest, ABlockInfoFileThatCannotBeWrittenIsALostRecord) {
  auto worker = KeptWorker(4);
  worker->SetBlockInfoFolder(".\\Blocks\\");
  worker->Engine().WriteReport("START", true);
  testsupport::WriteFaults faults;
  faults.Fail("#4.bin", ENOSPC);
  worker->WriteBlockInfoToFile(BlockInfoRecord{});
  const std::string lost = worker->LostRecord();
  EXPECT_NE(lost.find("#4.bin"), std::string::npos) << lost;
  EXPECT_NE(lost.find(ErrorText(ENOSPC)), std::string::npos) << lost;
}

}  // namespace
}  // namespace runtest
