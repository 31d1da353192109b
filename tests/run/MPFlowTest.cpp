// The MP, QC and burn-in pre-test stations end to end on a simulated line, every
// slot through the real pool and workers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"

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
      EXPECT_EQ(slot.boxText.rfind("Pass*", 0), 0u) << Describe(slot);
      passTexts.insert(slot.boxText);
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

// 32 slots drawing serial numbers at once: every drive gets its own.
TEST_F(MPFlowTest, ThirtyTwoSlotsGetDistinctSerialNumbers) {
  Prepare("MP", kStationMP, false, 32);
  simtest::SimTestLine line(LineText(32, false, "boot"), false);
  std::set<std::string> serials;
  for (const auto& slot : RunPass(line)) {
    ASSERT_EQ(slot.verdict, "pass") << Describe(slot);
    serials.insert(slot.boxText.substr(slot.boxText.rfind('*', slot.boxText.rfind('*') - 1)));
  }
  EXPECT_EQ(serials.size(), 32u);
}

}  // namespace
