// A drive whose burn-in found too many bad blocks on one plane fails at every
// station that counts them: the burn-in result reads its log, MP counts its
// bad-block table, and both name the same blocks on the same CE and plane. In
// tester and U2A mode, on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"
#include "sim/DriveState.h"
#include "sim/LineState.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class BurnInRecordsFlowTest : public LineFlowFixture {};

// `count` burn-in bad blocks "<ce>/<channel>/<plane>/2".
std::string Bad(int count, int ce, int channel, int plane) {
  std::string text = "burnin_bad = ";
  for (int n = 0; n < count; ++n)
    text += (n ? ", " : "") + std::to_string(ce) + "/" + std::to_string(channel) + "/" + std::to_string(plane) + "/2";
  return text + "\n";
}

// The sample recipe allows 143 bad blocks a plane (4096 blocks a CE, 2 planes, 7 %);
// each CE's log opens with a factory bad block on plane 0, which both count.
TEST_F(BurnInRecordsFlowTest, BurnInBadBlocksFailTheBurnInResultAndMpAlike) {
  const struct {
    int slot;
    std::string bad;
    const char* rdtCode;  // 0_00: pass
    const char* mpCode;
  } cases[] = {
      {1, Bad(143, 0, 0, 0), "F_T31", "F_J10"},  // with the factory block 144 on plane 0
      {2, Bad(142, 0, 0, 0), "0_00", "0_00"},    // 143 on plane 0: at the limit
      {3, Bad(143, 0, 0, 1), "0_00", "0_00"},    // 143 on plane 1
      {4, Bad(144, 3, 0, 1), "F_T31", "F_J10"},  // the fourth CE
  };
  std::string slots;
  for (const auto& c : cases) slots += "[slot " + std::to_string(c.slot) + "]\n" + c.bad;
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    simtest::SimTestLine line(LineText(4, u2a, "burnin", "bad_blocks = none\nburnin = finished\n" + slots), u2a);
    for (const char* station : {"RDTResult", "MP"}) {
      SCOPED_TRACE(station);
      const bool mp = std::string(station) == "MP";
      Prepare(station, mp ? kStationMP : kStationRDTResult, u2a);
      // MP takes the drives back from the burn-in: it reads their logs and keeps
      // the table the burn-in built.
      if (mp) SetParam("04_MP", "Check_RDT_Table", "1");
      const auto outcomes = RunPass(line);
      ASSERT_EQ(outcomes.size(), 4u);
      for (const auto& c : cases) {
        const auto& slot = outcomes[static_cast<size_t>(c.slot - 1)];
        const std::string code = mp ? c.mpCode : c.rdtCode;
        EXPECT_EQ(slot.verdict, code == "0_00" ? "pass" : "fail") << Describe(slot);
        EXPECT_EQ(slot.code, code) << Describe(slot);
      }
    }
  }
}

}  // namespace

namespace {

// Drives carried from the burn-in pre-test straight to the burn-in result, without
// the rack: each program of the line keeps the drives in its folder, and the next
// station's program puts them on its boards or bridges. A drive on its burn-in
// firmware begins its burn-in when it gets power there: a board powers it at the
// station's start, a bridge when the drive is put on it. So the burn-in result
// finds the burn-in under way in both modes, and the drive's burn-in goes on.
TEST_F(BurnInRecordsFlowTest, ABurnInBeginsAtTheNextStationsPowerInBothModes) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    const std::string text = LineText(4, u2a, "boot", "burnin = run\nburnin_ms = 14400000\n");
    std::vector<uint8_t> kept;
    {
      simtest::SimTestLine line(text, u2a);
      for (const auto& [station, number] : {std::pair{"EraseAll", kStationEraseAll}, std::pair{"RDT", kStationRDT}}) {
        Prepare(station, number, u2a);
        for (const auto& slot : RunPass(line)) EXPECT_EQ(slot.verdict, "pass") << station << " " << Describe(slot);
      }
      kept = sim::SaveLineState(line.line());
    }
    simtest::SimTestLine line(text, u2a);
    std::string error;
    ASSERT_TRUE(sim::RestoreLineState(line.line(), kept, error)) << error;
    Prepare("RDTResult", kStationRDTResult, u2a);
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), 4u);
    for (const auto& slot : outcomes) {
      EXPECT_EQ(slot.verdict, "fail") << Describe(slot);
      // The board waits for the drive to come ready; on a bridge the first command
      // finds it busy.
      EXPECT_EQ(slot.code, u2a ? "I_V01" : "I_A87") << Describe(slot);
      const sim::DriveState& d = line.slot(slot.slotNo).Drive().State();
      EXPECT_EQ(d.burnInMarks, 0x20) << Describe(slot);
      EXPECT_EQ(d.burnInRun.running, u2a) << Describe(slot);
      EXPECT_EQ(d.burnInRun.interrupted, !u2a) << Describe(slot);
    }
  }
}

}  // namespace
