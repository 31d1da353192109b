// ReMP, EraseMP and MP under TestInFinity end to end on a simulated line: drives
// that went through MP or burn-in are worked again through the real pool and
// workers, in both modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::FinishBurnIn;
using linetest::LineFlowFixture;
using linetest::LineText;

class MPStationsFlowTest : public LineFlowFixture {
 protected:
  static void ExpectAll(const std::vector<CStationPass::Outcome>& outcomes, const std::string& code) {
    ASSERT_FALSE(outcomes.empty());
    for (const auto& slot : outcomes) {
      EXPECT_EQ(slot.verdict, code == "0_00" ? "pass" : "fail") << Describe(slot);
      EXPECT_EQ(slot.code, code) << Describe(slot);
    }
  }
  static void ExpectLastErase(simtest::SimTestLine& line, int type) {
    for (int n = 1; n <= line.line().SlotCount(); ++n)
      EXPECT_EQ(line.slot(n).Drive().State().features.lastEraseType, type) << "slot " << n;
  }
};

// ReMP keeps the burn-in's table (erase type 1, as the sample recipe and the
// settings page set it) and checks that it is still the burn-in's ("CheckBBT", on
// unless set to 0): a burned-in drive re-worked with the burn-in table check passes,
// and so does a drive MP finished. A ReMP whose own erase builds the table anew
// (type 0x11) fails its check, and passes once the recipe no longer asks for it.
TEST_F(MPStationsFlowTest, ReMpChecksTheBurnInTableAsItsRecipeSays) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("ReMP", kStationReMP, u2a);
    SetParam("05_ReMP", "Check_RDT_Table", "1");
    {
      simtest::SimTestLine burnedIn(LineText(4, u2a, "burnin"), u2a);
      FinishBurnIn(burnedIn);
      ExpectAll(RunPass(burnedIn), "0_00");
      ExpectLastErase(burnedIn, 0x01);
    }

    Prepare("MP", kStationMP, u2a);
    simtest::SimTestLine finished(LineText(4, u2a, "boot"), u2a);
    ExpectAll(RunPass(finished), "0_00");
    Prepare("ReMP", kStationReMP, u2a);
    ExpectAll(RunPass(finished), "0_00");
    ExpectLastErase(finished, 0x01);
    SetParam("05_ReMP", "EraseType", "11");
    ExpectAll(RunPass(finished), "F_T34");
    SetParam("05_ReMP", "CheckBBT", "0");
    ExpectAll(RunPass(finished), "0_00");
    // A finished drive keeps no burn-in logs: asking for them stops the re-work,
    // and the pre-check names the drive's MP mark (M_T23, not an MP failure).
    SetParam("05_ReMP", "Check_RDT_Table", "1");
    ExpectAll(RunPass(finished), "M_T23");
  }
}

// EraseMP erases in full (ForceToErase of its section, type 9) and then works the
// drive as MP does, whether it comes finished or from burn-in; finished drives
// pass QC again afterwards.
TEST_F(MPStationsFlowTest, EraseMpErasesInFullAndFinishesTheDrive) {
  for (const bool u2a : {false, true}) {
    for (const bool fromBurnIn : {false, true}) {
      SCOPED_TRACE(std::string(u2a ? "u2a" : "tester") + (fromBurnIn ? ", from burn-in" : ", finished"));
      simtest::SimTestLine line(LineText(4, u2a, fromBurnIn ? "burnin" : "boot"), u2a);
      if (fromBurnIn) {
        FinishBurnIn(line);
      } else {
        Prepare("MP", kStationMP, u2a);
        ExpectAll(RunPass(line), "0_00");
      }
      Prepare("EraseMP", kStationEraseMP, u2a);
      ExpectAll(RunPass(line), "0_00");
      ExpectLastErase(line, 0x09);
      if (!fromBurnIn) {
        Prepare("QC", kStationQC, u2a);
        ExpectAll(RunPass(line), "0_00");
      }
    }
  }
}

// With TestInFinity the MP flow works the drive again and again and stops only at
// its first failure: each slot's drive refuses its erase-all from a different round
// on, and each slot ends failed on that round, never reported passing. (The erase
// keeps the table, so that every round before passes its table check.)
TEST_F(MPStationsFlowTest, TestInFinityWorksEachDriveUntilItFails) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("MP", kStationMP, u2a);
    SetParam("RD Debug", "TestInFinity", "1");
    SetParam("04_MP", "EraseType", "05");
    const int failingRound[] = {1, 2, 4};
    std::string faults;
    for (int n = 1; n <= 3; ++n)
      faults += "[slot " + std::to_string(n) + "]\nfault = vendor=0x26 at=" + std::to_string(failingRound[n - 1]) +
                " times=always -> oserror=121\n";
    simtest::SimTestLine line(LineText(3, u2a, "boot", faults), u2a);
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), 3u);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(outcomes[n].verdict, "fail") << Describe(outcomes[n]);
      EXPECT_EQ(outcomes[n].code, "F_E03") << Describe(outcomes[n]);
      EXPECT_EQ(line.slot(n + 1).Drive().State().features.erases, failingRound[n] - 1) << Describe(outcomes[n]);
    }
  }
}

}  // namespace
