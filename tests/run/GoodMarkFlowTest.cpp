// The marks a station leaves on a drive hold only for drives that passed it: a
// drive failing MP's last checks carries no MP mark, so QC and FQC fail it; a
// drive failing the burn-in pre-test's capacity check gets no burn-in firmware,
// so it does not burn in and the burn-in result fails it. Both modes.
#include <gtest/gtest.h>

#include <string>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"
#include "sim/BurnInRack.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class GoodMarkFlowTest : public LineFlowFixture {
 protected:
  void ExpectEverySlot(simtest::SimTestLine& line, const char* verdict, const std::string& code,
                       const std::string& messagePart = "") {
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(line.line().SlotCount()));
    for (const auto& slot : outcomes) {
      EXPECT_EQ(slot.verdict, verdict) << Describe(slot);
      EXPECT_EQ(slot.code, code) << Describe(slot);
      EXPECT_NE(slot.message.find(messagePart), std::string::npos) << Describe(slot);
    }
  }
};

// 60 GB drives against Capacity=64: MP fails them on its capacity check, after
// the flash, info block and preformat are done; the drives carry no MP mark, so
// QC and FQC (the same station under its other name) fail them too.
TEST_F(GoodMarkFlowTest, DrivesFailingMpCapacityFailQcAndFqc) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    simtest::SimTestLine line(LineText(4, u2a, "boot"), u2a);
    Prepare("MP", kStationMP, u2a);
    SetTool("Capacity", "64");
    ExpectEverySlot(line, "fail", "M_T54", "Capacity is not match!!");
    for (const char* station : {"QC", "FQC"}) {
      SCOPED_TRACE(station);
      Prepare(station, kStationQC, u2a);
      ExpectEverySlot(line, "fail", "P_D02", "NOT pass PreTest-Init stage!!");
    }
  }
}

// Capacity=65 at the burn-in pre-test: the drives fail its capacity check before
// the burn-in firmware is written, so they do not start a burn-in at power-on on
// the rack, and the burn-in result fails them.
TEST_F(GoodMarkFlowTest, DrivesFailingTheBurnInPreTestCapacityDoNotBurnIn) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    simtest::SimTestLine line(LineText(4, u2a, "boot", "burnin = run\n"), u2a);
    Prepare("RDT", kStationRDT, u2a);
    SetTool("Capacity", "65");
    ExpectEverySlot(line, "fail", "M_T54", "Capacity is not match!!");
    EXPECT_EQ(sim::PowerUpForBurnIn(line.line()), 0u) << "no drive began a burn-in";
    line.clock().Advance(24ull * 3600 * 1000);
    Prepare("RDTResult", kStationRDTResult, u2a);
    for (const auto& slot : RunPass(line)) {
      EXPECT_EQ(slot.verdict, "fail") << Describe(slot);
      EXPECT_NE(slot.code, "0_00") << Describe(slot);
    }
  }
}

// MP run again on drives MP finished: its burn-in pre-check finds them on their
// production code with the MP mark (and the burn-in mark when MP took them from
// their burn-in) and says so; it does not call them MP failures.
TEST_F(GoodMarkFlowTest, MpAgainOnFinishedDrivesNamesTheirMarks) {
  const struct {
    const char* name;
    bool fromBurnIn;
    const char* code;
    const char* message;
  } cases[] = {
      {"finished from boot code", false, "M_T23", "Device run on Normal Code(MP OK), Can't get RDT Table.!!!"},
      {"finished from burn-in", true, "M_T49", "Device run on Normal Code(MP OK), And have RDT Good Card Mark!!!"},
  };
  for (const bool u2a : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + c.name);
      simtest::SimTestLine line(LineText(2, u2a, c.fromBurnIn ? "burnin" : "boot"), u2a);
      Prepare("MP", kStationMP, u2a);
      if (c.fromBurnIn) {
        SetParam("04_MP", "Check_RDT_Table", "1");
        linetest::FinishBurnIn(line);
      }
      ExpectEverySlot(line, "pass", "0_00");
      SetParam("04_MP", "Check_RDT_Table", "1");
      ExpectEverySlot(line, "fail", c.code, c.message);
    }
  }
}

}  // namespace
