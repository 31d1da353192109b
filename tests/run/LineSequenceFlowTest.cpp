// The line as a line runs it: the same drives, fresh from assembly on their boot
// code, go through every station in order (erase all, burn-in pre-test, the
// burn-in rack on virtual time, burn-in result, MP with the burn-in table check,
// QC, FQC), in tester and U2A mode, and every slot passes every station.
#include <gtest/gtest.h>

#include <mutex>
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

  // Every slot fails the station with `code`.
  void ExpectEverySlotFails(simtest::SimTestLine& line, const Station& station, bool u2a, const std::string& code) {
    SCOPED_TRACE(station.text);
    Prepare(station.text, station.number, u2a, 8);
    if (station.number == kStationMP) SetParam("04_MP", "Check_RDT_Table", "1");
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(line.line().SlotCount()));
    for (const auto& slot : outcomes) {
      EXPECT_EQ(slot.verdict, "fail") << Describe(slot);
      EXPECT_EQ(slot.code, code) << Describe(slot);
    }
  }

  // The drives leave the rack `ms` into their burn-in and go onto the stations'
  // boards or bridges: their power goes off and on again.
  void TakeOutOfTheRack(simtest::SimTestLine& line, uint64_t ms) {
    sim::PowerUpForBurnIn(line.line());
    line.clock().Advance(ms);
    for (int n = 1; n <= line.line().SlotCount(); ++n) {
      std::lock_guard<std::mutex> lock(line.slot(n).Mutex());
      sim::SimDrive& drive = line.slot(n).Drive();
      ASSERT_TRUE(drive.State().burnInRun.running) << "slot " << n;
      drive.PowerOff();
      drive.PowerOn();
    }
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

// Drives taken out of the rack halfway through their burn-in are not complete at
// the burn-in result (start mark without end mark) and cannot pass MP; the burn-in
// pre-test in rework writes the burn-in firmware again, the next burn-in runs to
// its end and the drives pass the burn-in result, MP and QC. Drives that passed MP
// go through rework (the pre-test again, a new burn-in) and pass MP again with the
// table the second burn-in built.
TEST_F(LineSequenceFlowTest, BurnInsCutShortAndReworkedDrivesBurnInAgain) {
  for (bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    simtest::SimTestLine line(LineText(8, u2a, "boot", "burnin = run\nburnin_ms = 14400000\nburnin_bad = 0/0/1/2\n"),
                              u2a);
    for (const Station& station : kBeforeRack) ExpectEverySlotPasses(line, station, u2a, 8, station.passText);
    TakeOutOfTheRack(line, 7'200'000);
    ExpectEverySlotFails(line, {"RDTResult", kStationRDTResult, ""}, u2a, "M_T24");
    ExpectEverySlotFails(line, {"MP", kStationMP, ""}, u2a, "M_T24");
    ExpectEverySlotPasses(line, {"ReRDT", kStationReRDT, ""}, u2a, 8, "Pass");
    BurnIn(line);
    ExpectEverySlotPasses(line, {"RDTResult", kStationRDTResult, ""}, u2a, 8, "Pass*CE:OB/RB*");
    ExpectEverySlotPasses(line, {"MP", kStationMP, ""}, u2a, 8, "Pass*");
    ExpectEverySlotPasses(line, {"QC", kStationQC, ""}, u2a, 8, "Pass");

    ExpectEverySlotPasses(line, {"ReRDT", kStationReRDT, ""}, u2a, 8, "Pass");
    BurnIn(line);
    ExpectEverySlotPasses(line, {"RDTResult", kStationRDTResult, ""}, u2a, 8, "Pass*CE:OB/RB*");
    ExpectEverySlotPasses(line, {"MP", kStationMP, ""}, u2a, 8, "Pass*");
    ExpectEverySlotPasses(line, {"QC", kStationQC, ""}, u2a, 8, "Pass");
  }
}

TEST_F(LineSequenceFlowTest, EightFreshDrivesPassEveryStationOnTesterBoards) { RunTheLine(8, false); }

TEST_F(LineSequenceFlowTest, EightFreshDrivesPassEveryStationOnBridges) { RunTheLine(8, true); }

TEST_F(LineSequenceFlowTest, ThirtyTwoFreshDrivesPassEveryStationOnTesterBoards) { RunTheLine(32, false); }

}  // namespace
