// The burn-in result station end to end on a simulated line, every slot through
// the real pool and workers, in tester mode and in U2A mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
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

class BurnInResultFlowTest : public LineFlowFixture {
 protected:
  // The burn-in result station, or MP judging the burn-in's table itself.
  void PrepareJudge(bool atMp, bool u2a) {
    if (atMp) {
      Prepare("MP", kStationMP, u2a);
      SetParam("04_MP", "Check_RDT_Table", "1");
    } else {
      Prepare("RDTResult", kStationRDTResult, u2a);
    }
  }
};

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

// Burn-in logs that read back with good status but blank (a firmware or bridge
// fault on the log reads) hold no verdict: each of the burn-ins below failed, and
// its blank log fails the drive with S_T13 at the burn-in result station and at
// MP, in both modes, instead of hiding the failure. The last slot reads clean.
TEST_F(BurnInResultFlowTest, BlankBurnInLogsFailRdtResultAndMp) {
  const struct {
    const char* keys;
    const char* code;
  } slots[] = {
      {"burnin_result = 17\nfault = vendor=0x51 times=always -> fill=0\n", "S_T13"},
      {"burnin_result = 18\nfault = vendor=0x51 times=always -> fill=0xFF\n", "S_T13"},
      {"burnin_result = 21\nfault = vendor=0x51 times=always -> fill=0\n", "S_T13"},
      {"burnin_dram = fail\nfault = vendor=0x52 times=always -> fill=0\n", "S_T13"},
      {"burnin_stl = 1/0/3/27\nfault = vendor=0x54 times=always -> fill=0\n", "S_T13"},
      {"burnin_stl = 1/0/2/28\nfault = vendor=0x54 times=always -> fill=0xFF\n", "S_T13"},
      {"fault = vendor=0x50 times=always -> fill=0\n", "S_T13"},
      {"burnin_result = 18\n", "I_T53"},
  };
  constexpr int kSlots = static_cast<int>(std::size(slots));
  std::string extra;
  for (int n = 1; n <= kSlots; ++n)
    extra += "[slot " + std::to_string(n) + "]\nburnin = finished\n" + slots[n - 1].keys;
  for (const bool u2a : {false, true}) {
    for (const bool atMp : {false, true}) {
      SCOPED_TRACE(std::string(u2a ? "u2a " : "tester ") + (atMp ? "MP" : "RDTResult"));
      PrepareJudge(atMp, u2a);
      simtest::SimTestLine line(LineText(kSlots, u2a, "burnin", extra), u2a);
      const auto outcomes = RunPass(line);
      ASSERT_EQ(outcomes.size(), static_cast<size_t>(kSlots));
      for (int n = 0; n < kSlots; ++n) {
        EXPECT_EQ(outcomes[n].verdict, "fail") << Describe(outcomes[n]);
        EXPECT_EQ(outcomes[n].code, slots[n].code) << Describe(outcomes[n]);
      }
    }
  }
}

// The burn-in's log and the drive's table count a plane's factory bad blocks
// alike, so a plane over the limit (143 a plane here: 4096 blocks a CE, 7 %, two
// planes) fails the burn-in result station and MP, and one at it passes both:
// slot 1 has 142 burn-in bad blocks and block 0x20 in plane 0 of CE 0 (143),
// slot 2 besides them four more factory bad blocks there (147).
TEST_F(BurnInResultFlowTest, APlanesFactoryBadBlocksCountAlikeAtRdtResultAndMp) {
  std::string bad;
  for (int n = 0; n < 142; ++n) bad += (n ? ", " : "") + std::string("0/0/0/2");
  const std::string extra = "[slot 1-2]\nburnin = finished\nburnin_bad = " + bad +
                            "\nbad_blocks = none\n[slot 2]\nbad_blocks = list:0/64,0/66,0/68,0/70\n";
  for (const bool u2a : {false, true}) {
    for (const bool atMp : {false, true}) {
      SCOPED_TRACE(std::string(u2a ? "u2a " : "tester ") + (atMp ? "MP" : "RDTResult"));
      PrepareJudge(atMp, u2a);
      simtest::SimTestLine line(LineText(2, u2a, "burnin", extra), u2a);
      const auto outcomes = RunPass(line);
      ASSERT_EQ(outcomes.size(), 2u);
      EXPECT_EQ(outcomes[0].verdict, "pass") << Describe(outcomes[0]);
      EXPECT_EQ(outcomes[1].verdict, "fail") << Describe(outcomes[1]);
      EXPECT_EQ(outcomes[1].code, atMp ? "F_J10" : "F_T31") << Describe(outcomes[1]);
    }
  }
}

// The burn-in result station counts a drive's bad blocks from its burn-in log on
// the burn-in firmware, and from its table once MP made it: one drive, one count
// per CE, both times (the drives have drawn factory bad blocks on every CE).
TEST_F(BurnInResultFlowTest, BothPathsOfTheBurnInResultCountOneDriveAlike) {
  // The per-CE counts of the status text: "CH0 00:7/0* ... 15:0/0".
  auto counts = [](const std::string& text) {
    const size_t from = text.find("*CH0 ");
    const size_t to = text.find("*All ");
    return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
  };
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    simtest::SimTestLine line(LineText(2, u2a, "burnin", "burnin = finished\n"), u2a);
    Prepare("RDTResult", kStationRDTResult, u2a);
    const auto onBurnInFirmware = RunPass(line);
    Prepare("MP", kStationMP, u2a);
    SetParam("04_MP", "Check_RDT_Table", "1");
    const auto made = RunPass(line);
    Prepare("RDTResult", kStationRDTResult, u2a);
    const auto onItsFirmware = RunPass(line);
    ASSERT_EQ(onBurnInFirmware.size(), 2u);
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(onItsFirmware.size(), 2u);
    for (size_t n = 0; n < 2; ++n) {
      ASSERT_EQ(made[n].verdict, "pass") << Describe(made[n]);
      EXPECT_EQ(onBurnInFirmware[n].text.rfind("Pass*CE:OB/RB*", 0), 0u) << Describe(onBurnInFirmware[n]);
      EXPECT_EQ(onItsFirmware[n].text.rfind("Pass*CE:OB+OLB/RB*", 0), 0u) << Describe(onItsFirmware[n]);
      EXPECT_FALSE(counts(onBurnInFirmware[n].text).empty());
      EXPECT_EQ(counts(onBurnInFirmware[n].text), counts(onItsFirmware[n].text));
    }
  }
}

}  // namespace
