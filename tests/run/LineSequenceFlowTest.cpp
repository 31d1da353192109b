// The line as a line runs it: the same drives, fresh from assembly on their boot
// code, go through every station in order (erase all, burn-in pre-test, the
// burn-in rack on virtual time, burn-in result, MP with the burn-in table check,
// QC, FQC), in tester and U2A mode, and every slot passes every station.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"
#include "sim/BurnInRack.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

struct Station {
  const char* text;
  int number;
  const char* passText;  // the start of each passing slot's box text
};

// The stations of the line after the burn-in rack.
constexpr Station kBeforeRack[] = {{"EraseAll", kStationEraseAll, "Pass"}, {"RDT", kStationRDT, "Pass"}};

class LineSequenceFlowTest : public LineFlowFixture {
 protected:
  void ExpectEverySlotPasses(simtest::SimTestLine& line, const Station& station, bool u2a, int slotNumber,
                             const std::string& passText) {
    SCOPED_TRACE(station.text);
    Prepare(station.text, station.number, u2a, slotNumber);
    // MP takes drives back from their burn-in: it checks that the burn-in built
    // the table, and keeps that table (erase type 1).
    if (station.number == kStationMP) SetParam("04_MP", "Check_RDT_Table", "1");
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(line.line().SlotCount()));
    for (const auto& slot : outcomes) {
      EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
      EXPECT_EQ(slot.code, "0_00") << Describe(slot);
      EXPECT_EQ(slot.text.rfind(passText, 0), 0u) << Describe(slot);
    }
  }

  // The burn-in rack: every drive starts its burn-in firmware and runs its burn-in
  // to the end on virtual time.
  void BurnIn(simtest::SimTestLine& line) {
    const uint64_t longest = sim::PowerUpForBurnIn(line.line());
    EXPECT_GT(longest, 0u) << "the drives began their burn-in";
    line.clock().Advance(longest + 1000);
    EXPECT_TRUE(sim::BurnInsOver(line.line()));
    for (int n = 1; n <= line.line().SlotCount(); ++n)
      EXPECT_EQ(line.slot(n).Drive().State().burnInMarks, 0x30) << "slot " << n << " has both marks";
  }

  void RunTheLine(int slots, bool u2a) {
    const int slotNumber = slots <= 8 ? 8 : slots <= 16 ? 16 : 32;
    simtest::SimTestLine line(LineText(slots, u2a, "boot", "burnin = run\n"), u2a);
    for (const Station& station : kBeforeRack) ExpectEverySlotPasses(line, station, u2a, slotNumber, station.passText);
    BurnIn(line);
    // The burn-in result reads the burn-in that just ran: the detailed text on an
    // 8-slot line, "Pass" on larger ones.
    ExpectEverySlotPasses(line, {"RDTResult", kStationRDTResult, ""}, u2a, slotNumber,
                          slotNumber == 8 ? "Pass*CE:OB/RB*" : "Pass");
    ExpectEverySlotPasses(line, {"MP", kStationMP, ""}, u2a, slotNumber, "Pass*");
    ExpectEverySlotPasses(line, {"QC", kStationQC, ""}, u2a, slotNumber, "Pass");
    ExpectEverySlotPasses(line, {"FQC", kStationQC, ""}, u2a, slotNumber, "Pass");
  }
};

TEST_F(LineSequenceFlowTest, EightFreshDrivesPassEveryStationOnTesterBoards) { RunTheLine(8, false); }

TEST_F(LineSequenceFlowTest, EightFreshDrivesPassEveryStationOnBridges) { RunTheLine(8, true); }

TEST_F(LineSequenceFlowTest, ThirtyTwoFreshDrivesPassEveryStationOnTesterBoards) { RunTheLine(32, false); }

}  // namespace
