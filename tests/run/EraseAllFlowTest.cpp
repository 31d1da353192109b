// The erase-all station end to end on a simulated line, every slot through the
// real pool and workers.
#include <gtest/gtest.h>

#include <string>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class EraseAllFlowTest : public LineFlowFixture {};

// Runs eight drives that are on their own firmware, once on tester boards and once on bridges;
// both modes must end with the same pass code.
TEST_F(EraseAllFlowTest, EraseAllTakesEveryDriveToANewTable) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("EraseAll", kStationEraseAll, u2a);
    simtest::SimTestLine line(LineText(8, u2a, "production"), u2a);
    for (const auto& slot : RunPass(line)) {
      EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
      EXPECT_EQ(slot.code, "0_00") << Describe(slot);
    }
  }
}

// Slots 1 and 6 keep the line's production state and slot 5 starts on its boot code, so all three
// should pass beside the faulty ones. The line uses tester boards, where an empty socket counts as
// idle and not as a failure.
TEST_F(EraseAllFlowTest, MixedLineGivesEachSlotItsOwnVerdict) {
  Prepare("EraseAll", kStationEraseAll, false);
  simtest::SimTestLine line(LineText(6, false, "production",
                                     "[slot 2]\ndrive = empty\n[slot 3]\nkey_refused = yes\n"
                                     "[slot 4]\nshort = 5v\n[slot 5]\nstate = boot\n"),
                            false);
  const auto outcomes = RunPass(line);
  // The checks below index up to slot 6, and slot n sits at index n - 1.
  ASSERT_EQ(outcomes.size(), 6u);
  for (int n : {1, 5, 6}) EXPECT_EQ(outcomes[n - 1].verdict, "pass") << Describe(outcomes[n - 1]);
  EXPECT_EQ(outcomes[1].verdict, "idle") << Describe(outcomes[1]);
  EXPECT_EQ(outcomes[1].code, "P_A01");
  EXPECT_EQ(outcomes[2].verdict, "fail") << Describe(outcomes[2]);
  EXPECT_EQ(outcomes[3].verdict, "fail") << Describe(outcomes[3]);
  // The refused key and the 5 V short need codes that tell them apart, whatever those codes are.
  EXPECT_NE(outcomes[2].code, outcomes[3].code);
}

// G is not a hexadecimal digit, so both slots must report the recipe error, with the key, value
// and section in the message.
TEST_F(EraseAllFlowTest, EraseAllRefusesAnEraseTypeThatIsNotHexadecimal) {
  Prepare("EraseAll", kStationEraseAll, false);
  SetParam("01_EraseAll", "EraseType", "G1");
  simtest::SimTestLine line(LineText(2, false, "production"), false);
  for (const auto& slot : RunPass(line)) {
    EXPECT_EQ(slot.code, "S_xME") << Describe(slot);
    EXPECT_EQ(slot.message, "EraseType=G1 of [01_EraseAll] is not a hexadecimal erase type");
  }
}

}  // namespace
