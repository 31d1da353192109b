// The MP, QC and burn-in pre-test stations end to end on a simulated line, every
// slot through the real pool and workers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"
#include "sim/DriveState.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class MPFlowTest : public LineFlowFixture {};

// Fresh drives on their boot code become finished drives, which then pass QC.
TEST_F(MPFlowTest, MpTakesBootCodeDrivesToFinishedDrivesThatPassQc) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("MP", kStationMP, u2a);
    simtest::SimTestLine line(LineText(8, u2a, "boot"), u2a);
    std::set<std::string> passTexts;
    for (const auto& slot : RunPass(line)) {
      EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
      EXPECT_EQ(slot.code, "0_00") << Describe(slot);
      EXPECT_EQ(slot.text.rfind("Pass*", 0), 0u) << Describe(slot);
      passTexts.insert(slot.text);
    }
    EXPECT_EQ(passTexts.size(), 8u) << "each drive shows its own serial number";
    Prepare("QC", kStationQC, u2a);
    for (const auto& slot : RunPass(line)) EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
  }
}

TEST_F(MPFlowTest, BurnInPreTestOfBootCodeDrives) {
  Prepare("RDT", kStationRDT, false);
  simtest::SimTestLine line(LineText(4, false, "boot"), false);
  for (const auto& slot : RunPass(line)) EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
}

// The pass text names the drive's own size (a 60 GB drive, 57,241 MB), and the
// capacity rules of the settings hold that size: Capacity in GB, MaxCapacity and
// MinCapacity.
TEST_F(MPFlowTest, MpCapacityIsTheDrivesOwnSizeAgainstTheCapacityRules) {
  const struct {
    const char* name;
    const char* capacity;
    const char* maxCapacity;
    const char* minCapacity;
    const char* code;
  } cases[] = {
      {"no rule", "", "0", "0", "0_00"},
      {"Capacity 60", "60", "0", "0", "0_00"},
      {"Capacity 64", "64", "0", "0", "M_T54"},
      {"limits 32 to 64", "", "64", "32", "0_00"},
      {"limits 61 to 64", "", "64", "61", "M_T54"},
      {"limits 32 to 59", "", "59", "32", "M_T54"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare("MP", kStationMP, false);
    SetTool("Capacity", c.capacity);
    SetParam("Options", "MaxCapacity", c.maxCapacity);
    SetParam("Options", "MinCapacity", c.minCapacity);
    simtest::SimTestLine line(LineText(2, false, "boot"), false);
    ASSERT_EQ(line.slot(1).Drive().State().geometry.UserSectors() >> 11, 57241u);
    for (const auto& slot : RunPass(line)) {
      EXPECT_EQ(slot.code, c.code) << Describe(slot);
      if (std::string(c.code) == "0_00") {
        EXPECT_EQ(slot.text.rfind("Pass*57241 MB*55(0) GB*", 0), 0u) << Describe(slot);
      } else {
        EXPECT_EQ(slot.verdict, "fail") << Describe(slot);
        EXPECT_EQ(slot.message, "Capacity is not match!!") << Describe(slot);
      }
    }
  }
}

// 32 slots drawing serial numbers at once: every drive gets its own.
TEST_F(MPFlowTest, ThirtyTwoSlotsGetDistinctSerialNumbers) {
  Prepare("MP", kStationMP, false, 32);
  simtest::SimTestLine line(LineText(32, false, "boot"), false);
  std::set<std::string> serials;
  for (const auto& slot : RunPass(line)) {
    ASSERT_EQ(slot.verdict, "pass") << Describe(slot);
    serials.insert(slot.text.substr(slot.text.rfind('*', slot.text.rfind('*') - 1)));
  }
  EXPECT_EQ(serials.size(), 32u);
}

}  // namespace
