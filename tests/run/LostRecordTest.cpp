// A drive is never counted as passed when one of its records could not be
// written: the results file, the run logs, the report, the block-info file and
// the serial records, with the disk full (ENOSPC) or failing (EIO). The slot
// fails with "A_x08" and a message naming the file and the system error; a slot
// that failed already keeps its own code.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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
