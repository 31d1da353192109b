/*
 * Checks how a worker records a failed drive's serial number and error code. Each failure gets a
 * numbered entry in a local profile file, is queued there for upload, and leaves the queue once it
 * is copied to the server's file. The tests follow an entry through a reachable server, and
 * through an unreachable one followed by a later failure that delivers the backlog.
 */
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "run/WorkerFixture.h"

namespace runtest {
namespace {

class FailSNRecordTest : public WorkerFixture {
 protected:
  // Undoes the drive root that a test sets with SetDriveRoot, so it does not carry over into later
  // tests.
  void TearDown() override {
    plat::ResetPathConfig();
    WorkerFixture::TearDown();
  }
  static std::string Text(const char* section, const std::string& key, const std::string& file) {
    // Without this the read could return cached values instead of what the worker left in the
    // file.
    plat::InvalidateProfileCache();
    return plat::GetProfileString(section, key, "", file);
  }
  static constexpr const char* kRecord = ".\\Log\\F1_FailSNRecord.log";
};

// The PC identification of the fixture ends in "BBCC".
TEST_F(FailSNRecordTest, FailureIsNumberedQueuedAndUploaded) {
  SetParam("General Info", "WorkingNo", "WO77");
  auto worker = KeptWorker(3);
  // The record names the outcome's serial and code, not what the engine holds now.
  worker->Engine().KeepSerialNumber("SN9999");
  worker->Engine().SetError("F_E03", "Erase Failed");
  SlotOutcome failed = SlotOutcome::Fail("I_x24", "Issue Identify Failed");
  failed.serial = "SN0042";
  worker->WriteFailSNRecord(failed);

  // The stored value is the number the next failure will take: this entry used 0000, so 0001
  // remains.
  EXPECT_EQ(Text("Serial Number", "Last Serial Number", kRecord), "0001");
  EXPECT_EQ(Text("Fail_SN_Mapping_Table", "0000BBCC", kRecord), "SN0042,I_x24");
  EXPECT_EQ(Side(3).box.GetText(), "*SN0042,I_x24");
  const std::string upload = "P:\\FailSNLog\\WO77_BBCC_F1.log";
  EXPECT_EQ(Text("Fail_SN_Mapping_Table", "0000BBCC", upload), "SN0042,I_x24");
  plat::InvalidateProfileCache();
  EXPECT_TRUE(plat::GetProfileKeys("WaitForUpload", kRecord).empty()) << "uploaded entries leave the queue";
}

TEST_F(FailSNRecordTest, UnreachableServerKeepsTheQueueForTheNextFailure) {
  plat::SetDriveRoot('Q', "/proc/ferrodan-no-such-root");
  SetParam("Options", "SetServerPath", "Q");
  // Starts the counter at its highest four-digit value, so this failure takes 9999 and the next
  // one 0000.
  WriteFile("Log/F1_FailSNRecord.log", "[Serial Number]\r\nLast Serial Number=9999\r\n");
  auto worker = KeptWorker(3);
  worker->Engine().SetPcName("");
  SlotOutcome failed = SlotOutcome::Fail("F_E03", "Erase Failed");
  failed.serial = "SNA";
  worker->WriteFailSNRecord(failed);

  EXPECT_EQ(Text("Serial Number", "Last Serial Number", kRecord), "0000") << "9999 wraps";
  EXPECT_EQ(Text("Fail_SN_Mapping_Table", "9999xxxx", kRecord), "SNA,F_E03");
  // The queue entry holds the mapping key, not the serial and code.
  EXPECT_EQ(Text("WaitForUpload", "Wait_0000", kRecord), "9999xxxx");

  SetParam("Options", "SetServerPath", "");
  failed.serial = "SNB";
  worker->WriteFailSNRecord(failed);
  const std::string upload = "P:\\FailSNLog\\_xxxx_F1.log";
  // The second failure delivers the waiting entry 9999 together with its own entry 0000.
  EXPECT_EQ(Text("Fail_SN_Mapping_Table", "9999xxxx", upload), "SNA,F_E03");
  EXPECT_EQ(Text("Fail_SN_Mapping_Table", "0000xxxx", upload), "SNB,F_E03");
  plat::InvalidateProfileCache();
  EXPECT_TRUE(plat::GetProfileKeys("WaitForUpload", kRecord).empty());
}

}  // namespace
}  // namespace runtest
