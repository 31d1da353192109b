// The loop path (the legacy page's Auto Detect, which watches the tester boards'
// card detect) on a simulated line of tester boards: a drive that
// passed MP but whose run summary could not be written ends "A_x08", and every
// record says so as the single path's records say a lost record's failure: the
// error log (the failure's entry and the run log's), the Fail_Log copy of the
// slot's report, the serial record's error entry and no pass entry, and the total
// log counts it Bad.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "run/LineFlowFixture.h"
#include "support/WriteFaults.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;
using linetest::LoopEnd;

class LoopRecordsFlowTest : public LineFlowFixture {
 protected:
  std::filesystem::path StationFolder() const {
    return std::filesystem::path(dir_.path()) / ("WO0001_" + plat::ComputerName()) / "MP";
  }
  std::string HostFile(const std::string& name) const { return (StationFolder() / name).string(); }
  // "key=value" of every key of `section` in the station folder's `file`.
  std::vector<std::string> Entries(const std::string& file, const std::string& section) const {
    plat::InvalidateProfileCache();
    std::vector<std::string> entries;
    for (const std::string& key : plat::GetProfileKeys(section, HostFile(file)))
      entries.push_back(key + "=" + plat::GetProfileString(section, key, "", HostFile(file), 1024));
    return entries;
  }
  int Count(const char* section, const char* key, const std::string& file) const {
    plat::InvalidateProfileCache();
    return plat::GetPrivateProfileInt(section, key, -1, HostFile(file).c_str());
  }
};

TEST_F(LoopRecordsFlowTest, APassWhoseRunSummaryIsLostIsAFailureInEveryRecord) {
  constexpr int kSlots = 2;
  Prepare("MP", kStationMP, false);
  simtest::SimTestLine line(LineText(kSlots, false, "boot"), false);
  std::vector<PassSlot> slots;
  for (int n = 1; n <= kSlots; ++n) slots.push_back({n, line.slot(n).DriveNumber()});
  CStationPass pass(slots, laid_.logFolder);
  // Each slot tests its drive once: the check is cleared while it waits for the
  // drive's removal.
  LoopEnd loopEnd(line.clock(), kSlots, 600'000);
  pass.SetLoopCheck(loopEnd.Check());
  {
    testsupport::WriteFaults faults;
    faults.Fail("_Summary.log", EIO);
    EXPECT_TRUE(pass.Run());
  }
  EXPECT_FALSE(loopEnd.GaveUp());
  EXPECT_EQ(Count("Total Results", "Total", "Total_Init.log"), kSlots);
  EXPECT_EQ(Count("Total Results", "Good", "Total_Init.log"), 0);
  EXPECT_EQ(Count("Total Results", "Bad", "Total_Init.log"), kSlots);
  EXPECT_TRUE(Entries("SATA_RecordSN.ini", "Tester-1 PASS").empty());
  EXPECT_TRUE(Entries("SATA_RecordSN.ini", "Tester-2 PASS").empty());
  for (const auto& slot : pass.Outcomes()) {
    SCOPED_TRACE(Describe(slot));
    ASSERT_EQ(slot.code, "A_x08");
    EXPECT_NE(slot.message.find("_Summary.log"), std::string::npos);
    ASSERT_FALSE(slot.serial.empty());
    const std::string two = "0" + std::to_string(slot.slotNo);
    std::vector<std::string> errors;
    for (const std::string& entry : Entries("Error_Init.log", "Error List"))
      if (entry.find("SlotNo:" + two + "   SN:" + slot.serial) != std::string::npos) errors.push_back(entry);
    // The failure's entry and the run log's, side by side under one second.
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    const std::string both = errors[0] + "\n" + errors[1];
    EXPECT_NE(both.find("=--A_x08"), std::string::npos) << both;
    EXPECT_NE(both.find("=0x707:Write run summary file-"), std::string::npos) << both;
    const std::vector<std::string> recorded =
        Entries("SATA_RecordSN.ini", "Port-" + std::to_string(slot.slotNo) + " Error");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].substr(recorded[0].find('=') + 1), slot.serial);
    const std::filesystem::path copy =
        StationFolder() / "Fail_Log" / (slot.serial + "(fail)_" + std::to_string(slot.slotNo) + ".txt");
    ASSERT_TRUE(std::filesystem::exists(copy));
    std::ifstream in(copy, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("SlotNo:" + std::to_string(slot.slotNo)), std::string::npos);
  }
}

}  // namespace
