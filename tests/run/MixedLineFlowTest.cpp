// A mixed MP line end to end: healthy drives beside drives that fail at different
// steps, each slot with its own verdict and code, the same whether the line is
// worked by one pool thread per slot at once or in smaller passes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

constexpr int kSlots = 12;

const char* const kFaults =
    "[slot 2]\ndrive = empty\n"
    "[slot 3]\nkey_refused = yes\n"
    "[slot 4]\nce_map = 0B\nce_count = 3\n"  // CE 2 lost
    "[slot 5]\nshort = 5v\n"
    "[slot 7]\ndram_flip = 0x50004D2\n"  // a weak DRAM bit
    "[slot 8]\nerase_outcome = 51\n"
    "[slot 9]\nsmart_status = exceeded\n"
    "[slot 11]\nfault = vendor=0x13 at=2 -> disconnect\n"  // drops off the bus
    "[slot 12]\nflash_id.1 = AD DE 14 A7 42 4A 00\n";      // one CE of another flash

class MixedLineFlowTest : public LineFlowFixture {
 protected:
  // Verdict and code of every slot of a fresh line, worked in passes over the
  // given groups of slots (one pool thread per slot of the group).
  std::map<int, CStationPass::Outcome> Work(bool u2a, const std::vector<std::vector<int>>& groups) {
    simtest::SimTestLine line(LineText(kSlots, u2a, "boot", kFaults), u2a);
    std::map<int, CStationPass::Outcome> outcomes;
    for (const std::vector<int>& group : groups) {
      std::vector<PassSlot> slots;
      for (int n : group) slots.push_back({n, u2a ? n : line.slot(n).DriveNumber()});
      CStationPass pass(slots, laid_.logFolder);
      EXPECT_TRUE(pass.Run());
      for (const auto& o : pass.Outcomes()) outcomes[o.slotNo] = o;
    }
    return outcomes;
  }
};

TEST_F(MixedLineFlowTest, EachSlotGetsItsOwnVerdictWhateverTheThreads) {
  std::vector<int> all;
  std::vector<std::vector<int>> alone, quarters(3);
  for (int n = 1; n <= kSlots; ++n) {
    all.push_back(n);
    alone.push_back({n});
    quarters[(n - 1) % 3].push_back(n);
  }
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("MP", kStationMP, u2a, kSlots);
    // A bridge has no tester: an empty socket or a refused key fails the IC check,
    // and no board measures a short.
    const std::map<int, std::string> expected = {
        {1, "0_00"},
        {2, u2a ? "I_V01" : "P_A01"},
        {3, u2a ? "I_V01" : "I_A02"},
        {4, "F_D02"},
        {5, u2a ? "0_00" : "M_A01"},
        {6, "0_00"},
        {7, "D_S02"},
        {8, "F_E03"},
        {9, "F_x26"},
        {10, "0_00"},
        {11, "I_x08"},
        {12, "F_D02"},
    };
    const auto together = Work(u2a, {all});
    ASSERT_EQ(together.size(), expected.size());
    for (const auto& [slot, code] : expected) {
      const CStationPass::Outcome& o = together.at(slot);
      EXPECT_EQ(o.code, code) << Describe(o);
      const char* verdict = code == "0_00" ? "pass" : code == "P_A01" ? "idle" : "fail";
      EXPECT_EQ(o.verdict, verdict) << Describe(o);
      if (code == "0_00") { EXPECT_EQ(o.text.rfind("Pass*", 0), 0u) << Describe(o); }
    }
    EXPECT_NE(together.at(4).message.find("(System:3,Scan:3,INI:4)"), std::string::npos);
    EXPECT_NE(together.at(12).message.find("(System:4,Scan:3,INI:4)"), std::string::npos);

    for (const auto* groups : {&alone, &quarters}) {
      SCOPED_TRACE(groups == &alone ? "one slot a pass" : "four slots a pass");
      const auto apart = Work(u2a, *groups);
      for (const auto& [slot, o] : together) {
        EXPECT_EQ(apart.at(slot).verdict, o.verdict) << Describe(apart.at(slot));
        EXPECT_EQ(apart.at(slot).code, o.code) << Describe(apart.at(slot));
        EXPECT_EQ(apart.at(slot).message, o.message) << Describe(apart.at(slot));
      }
    }
  }
}

}  // namespace
