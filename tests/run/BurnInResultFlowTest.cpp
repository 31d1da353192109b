// The burn-in result station end to end on a simulated line, every slot through
// the real pool and workers, in tester mode and in U2A mode.
#include <gtest/gtest.h>

#include <filesystem>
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
      EXPECT_EQ(slot.boxText.rfind("Pass*CE:OB/RB*CH0 00:", 0), 0u) << Describe(slot);
      EXPECT_NE(slot.boxText.find("*Loop(T/S):2/2*Time:01:02:"), std::string::npos) << Describe(slot);
    }
    EXPECT_EQ(outcomes[2].code, "I_T53") << Describe(outcomes[2]);
    EXPECT_EQ(outcomes[2].message, "RDT_RESULT_FLH_TEST_BB_OVER");
    EXPECT_EQ(outcomes[3].code, "M_T24") << Describe(outcomes[3]);
    // Normal firmware: the counts come from the drive's bad-block table (orange pass).
    EXPECT_EQ(outcomes[5].verdict, "pass") << Describe(outcomes[5]);
    EXPECT_EQ(outcomes[5].boxText.rfind("Pass*CE:OB+OLB/RB*CH0 00:", 0), 0u) << Describe(outcomes[5]);
    // The block-info file of a judged slot holds its record.
    EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/Configuration/Temp/#1.bin"));
  }
}

}  // namespace
