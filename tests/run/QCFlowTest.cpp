// QC end to end on a simulated line, on drives MP finished: the good-card marks
// the recipe asks for, and the security erase of the BGA devices.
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

class QCFlowTest : public LineFlowFixture {
 protected:
  // MP run on a fresh line of `slots` drives (from burn-in when asked), every
  // slot passing; then the QC station laid out.
  void FinishByMp(simtest::SimTestLine& line, bool u2a, bool fromBurnIn, const std::string& ssdSize = "") {
    Prepare("MP", kStationMP, u2a);
    if (!ssdSize.empty()) SetParam("Device Info", "SSD Size", ssdSize);
    if (fromBurnIn) {
      SetParam("04_MP", "Check_RDT_Table", "1");
      FinishBurnIn(line);
    }
    for (const auto& slot : RunPass(line)) ASSERT_EQ(slot.code, "0_00") << Describe(slot);
    Prepare("QC", kStationQC, u2a);
  }
  static std::vector<std::string> Codes(const std::vector<CStationPass::Outcome>& outcomes) {
    std::vector<std::string> codes;
    for (const auto& slot : outcomes) codes.push_back(slot.code + " " + slot.message);
    return codes;
  }
};

// QC asks for the MP mark always and, with DoBurnInTest, for the burn-in mark too:
// a drive MP took from its boot code lacks it and fails, unless the recipe skips
// the mark check; a drive MP took from burn-in, checking its table, carries it
// (at the QC station and at FQC, its other name).
TEST_F(QCFlowTest, GoodCardMarksTheRecipeAsksFor) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    simtest::SimTestLine line(LineText(2, u2a, "boot"), u2a);
    FinishByMp(line, u2a, false);
    SetParam("Options", "DoBurnInTest", "1");
    for (const auto& slot : RunPass(line)) {
      EXPECT_EQ(slot.code, "P_D02") << Describe(slot);
      EXPECT_NE(slot.message.find("NOT pass (Self_)BurnIn stage!!"), std::string::npos) << Describe(slot);
    }
    SetParam("Options", "SkipGoodMarkCheck", "1");
    for (const auto& slot : RunPass(line)) EXPECT_EQ(slot.code, "0_00") << Describe(slot);
  }
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a, from burn-in" : "tester, from burn-in");
    simtest::SimTestLine line(LineText(2, u2a, "burnin"), u2a);
    FinishByMp(line, u2a, true);
    for (const char* station : {"QC", "FQC"}) {
      SCOPED_TRACE(station);
      Prepare(station, kStationQC, u2a);
      SetParam("Options", "DoBurnInTest", "1");
      for (const auto& slot : RunPass(line)) EXPECT_EQ(slot.code, "0_00") << Describe(slot);
    }
  }
}

// The security erase runs only for a BGA device ("SSD Size" beginning
// "BGA_NAND_uSSD", any case) with SkipBuildFAT set and Skip_SecurityErase_QC
// clear; a drive whose erase ends in state 51 fails QC there. Each case on drives
// MP finished afresh: a failed check takes the drive's MP mark back.
TEST_F(QCFlowTest, SecurityEraseOfBgaDevices) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    struct Case {
      const char* ssdSize;
      const char* skipBuildFat;
      const char* skipErase;
      bool erase;
    };
    const Case cases[] = {
        {"BGA_NAND_uSSD", "1", "0", true},
        {"bga_nand_ussd", "1", "0", true},
        {"BGA_NAND_uSSD", "0", "0", false},
        {"BGA_NAND_uSSD", "1", "1", false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.ssdSize) + " SkipBuildFAT=" + c.skipBuildFat +
                   " Skip_SecurityErase_QC=" + c.skipErase);
      simtest::SimTestLine line(LineText(2, u2a, "boot", "[slot 2]\nsecurity_erase_status = 51\n"), u2a);
      FinishByMp(line, u2a, false, "BGA_NAND_uSSD");
      auto erases = [&](int n) { return line.slot(n).Drive().State().features.securityErases; };
      SetParam("Device Info", "SSD Size", c.ssdSize);
      SetParam("Options", "SkipBuildFAT", c.skipBuildFat);
      SetParam("Options", "Skip_SecurityErase_QC", c.skipErase);
      const int before = erases(1);
      const auto outcomes = RunPass(line);
      ASSERT_EQ(outcomes.size(), 2u);
      EXPECT_EQ(outcomes[0].code, "0_00") << Describe(outcomes[0]);
      EXPECT_EQ(erases(1) - before, c.erase ? 1 : 0);
      EXPECT_EQ(outcomes[1].code, c.erase ? "I_U76" : "0_00") << Describe(outcomes[1]);
    }
  }
}

}  // namespace
