// Fault rules against engine steps: one rule fails the same step with the same
// code through the scripted mock and on the simulated line (the fault transport
// sits in front of either), and the drive-level effects fail the steps that meet
// them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/SimStepFixture.h"
#include "sim/FaultTransport.h"
#include "support/ScopedMockTransport.h"

namespace {

class FaultRuleStepTest : public enginetest::SimStepFixture {};

std::vector<uint8_t> TesterPage() {
  std::vector<uint8_t> page(528, 0);
  page[484] = 4;
  return page;
}

TEST_F(FaultRuleStepTest, SameRuleFailsTheSameStepOnTheMockAndOnTheLine) {
  struct Case {
    const char* rule;
    // What the mock answers of the step's commands that reach it.
    std::function<void(plat::MockTransport&)> script;
    const char* code;
  } cases[] = {
      {"board=0x24 -> fill=0xFF",
       [](plat::MockTransport& m) {
         m.Expect("08 F2 A0").Timeout(10).In(528).Reply(TesterPage());
         m.Expect("08 F2 50 24 00 00 00 00 00 00 00 01").Timeout(10).In(16).Reply(std::vector<uint8_t>(16, 0x10));
       },
       "T_x15"},
      {"board=0x24 -> oserror=1117",
       [](plat::MockTransport& m) { m.Expect("08 F2 A0").Timeout(10).In(528).Reply(TesterPage()); }, "T_x14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::string mockCode;
    {
      testsupport::ScopedMockTransport mock;
      c.script(*mock);
      auto site = std::make_shared<sim::FaultSite>();
      sim::FaultRule rule;
      std::string error;
      ASSERT_TRUE(sim::ParseFaultRule(c.rule, rule, error)) << error;
      site->Faults().Add(rule);
      auto previous = plat::SwapTransport(std::make_shared<sim::FaultTransport>(mock.shared(), site));
      auto e = RunEngine(3, 1, 3);
      double mA = 0;
      EXPECT_FALSE(e->GetMaxCurrent(mA));
      mockCode = e->Result().code;
      plat::SwapTransport(previous);
    }
    simtest::SimTestLine line(enginetest::SimLineText(1, "tester", std::string("[slot 1]\nfault = ") + c.rule + "\n"));
    auto e = SlotEngine(line, 1);
    double mA = 0;
    EXPECT_FALSE(e->GetMaxCurrent(mA));
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_EQ(mockCode, c.code);
  }
}

// The drive takes the SMART reset, stays busy, then reports failure: the polled
// step fails on the drive's state, not on the command.
TEST_F(FaultRuleStepTest, DriveOutcomeFailsThePolledStep) {
  simtest::SimTestLine line(
      enginetest::SimLineText(2, "tester", "[slot 1]\nfault = vendor=0x02 -> drive=51,busy=1500\n"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(e->DoResetSmart());
  EXPECT_EQ(e->Result().code, "I_U77");
  EXPECT_EQ(e->Result().message, "Reset_Smart Failed , Card State Is 0x51");
  EXPECT_EQ(line.slot(1).Drive().State().features.smartResets, 0) << "the drive did not reset its SMART data";
  auto healthy = SlotEngine(line, 2);
  EXPECT_TRUE(healthy->DoResetSmart()) << healthy->Result().message;
}

TEST_F(FaultRuleStepTest, UnreadableSectorFailsTheDataPathRead) {
  simtest::SimTestLine line(
      enginetest::SimLineText(1, "tester", "[slot 1]\nfault = any times=always -> unreadable=0x1234\n"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(e->CopyCompareTestDMA(nullptr, 10));
  EXPECT_EQ(e->Result().code, "F_K18");
}

}  // namespace
