// The burn-in result station end to end on a simulated line, every slot through
// the real pool and workers, in tester mode and in U2A mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"
#include "sim/BurnInLogs.h"
#include "sim/DriveState.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class BurnInResultFlowTest : public LineFlowFixture {};

TEST_F(BurnInResultFlowTest, BurnInResultGivesEachSlotItsOwnVerdict) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("RDTResult", kStationRDTResult, u2a);
    simtest::SimTestLine line(LineText(6, u2a, "burnin", "[slot 6]\nstate = production\n"), u2a);
    for (int n = 1; n <= 5; ++n) {
      sim::BurnInPlan plan;
      plan.marks = n == 4 ? 0x20 : 0x30;
      plan.result = n == 3 ? 18 : 0;
      sim::DriveState& d = line.slot(n).Drive().State();
      d.burnIn = sim::BuildBurnInLogs(plan, d.geometry);
      d.burnInMarks = plan.marks;
    }
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), 6u);
    for (int n : {1, 2, 5}) {
      const auto& slot = outcomes[n - 1];
      EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
      EXPECT_EQ(slot.code, "0_00") << Describe(slot);
      EXPECT_EQ(slot.text.rfind("Pass*CE:OB/RB*CH0 00:", 0), 0u) << Describe(slot);
      EXPECT_NE(slot.text.find("*Loop(T/S):2/2*Time:01:02:"), std::string::npos) << Describe(slot);
    }
    EXPECT_EQ(outcomes[2].code, "I_T53") << Describe(outcomes[2]);
    EXPECT_EQ(outcomes[2].message, "RDT_RESULT_FLH_TEST_BB_OVER");
    EXPECT_EQ(outcomes[3].code, "M_T24") << Describe(outcomes[3]);
    // Normal firmware: the counts come from the drive's bad-block table (orange pass).
    EXPECT_EQ(outcomes[5].verdict, "pass") << Describe(outcomes[5]);
    EXPECT_EQ(outcomes[5].text.rfind("Pass*CE:OB+OLB/RB*CH0 00:", 0), 0u) << Describe(outcomes[5]);
    // The block-info file of a judged slot holds its record.
    EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/Configuration/Temp/#1.bin"));
  }
}

// Every burn-in result code the drive's record can carry, one slot each, read back
// at the burn-in result station and by MP when its recipe checks the burn-in: the
// five failing codes fail the drive with their own codes at both (a flash ID error
// or missing flash is never shipped as good), every other code passes.
TEST_F(BurnInResultFlowTest, EachBurnInResultCodeGivesTheSameVerdictAtRdtResultAndMp) {
  struct Expected {
    const char* code;
    const char* rdtResultMessage;
  };
  const std::map<int, Expected> failing = {
      {17, {"I_T52", "RDT_RESULT_FLH_TEST_TIME_OUT"}}, {18, {"I_T53", "RDT_RESULT_FLH_TEST_BB_OVER"}},
      {19, {"I_T55", "RDT_RESULT_FLH_ID_ERROR"}},      {20, {"I_T55", "RDT_RESULT_FLH_ID_MISS_ERROR"}},
      {21, {"I_T54", "RDT_RESULT_SYS_BlK_ERROR"}},
  };
  constexpr int kCodes = 22;  // result codes 0 to 21, slot n carries code n - 1
  for (const bool atMp : {false, true}) {
    SCOPED_TRACE(atMp ? "MP" : "RDTResult");
    if (atMp) {
      Prepare("MP", kStationMP, false, 32);
      SetParam("04_MP", "Check_RDT_Table", "1");
    } else {
      Prepare("RDTResult", kStationRDTResult, false, 32);
    }
    simtest::SimTestLine line(LineText(kCodes, false, "burnin"), false);
    for (int n = 1; n <= kCodes; ++n) {
      sim::BurnInPlan plan;
      plan.marks = 0x30;
      plan.result = static_cast<uint8_t>(n - 1);
      sim::DriveState& d = line.slot(n).Drive().State();
      d.burnIn = sim::BuildBurnInLogs(plan, d.geometry);
      d.burnInMarks = plan.marks;
    }
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(kCodes));
    for (int result = 0; result < kCodes; ++result) {
      const auto& slot = outcomes[result];
      SCOPED_TRACE("result code " + std::to_string(result));
      const auto it = failing.find(result);
      if (it == failing.end()) {
        EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
        EXPECT_EQ(slot.code, "0_00") << Describe(slot);
        continue;
      }
      EXPECT_EQ(slot.verdict, "fail") << Describe(slot);
      EXPECT_EQ(slot.code, it->second.code) << Describe(slot);
      if (!atMp) { EXPECT_EQ(slot.message, it->second.rdtResultMessage) << Describe(slot); }
    }
  }
}

}  // namespace
