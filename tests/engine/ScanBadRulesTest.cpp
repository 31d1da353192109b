// The scan's pure rules: which CE slots it visits and their physical CEs, the plane
// limit, the fail list, and the capacity pairing.
#include <gtest/gtest.h>

#include "engine/rules/ScanBadRules.h"

namespace {

TEST(ScanBadRulesTest, SlotsAndTheirPhysicalCes) {
  const uint64_t gapped = 0b110011;  // CEs 0, 1, 4, 5
  struct Case {
    int slot;
    bool ceSlotFlag;
    uint64_t present;
    uint16_t map;
    int ce;
  } cases[] = {
      {2, false, gapped, 0, 4},  // the third present CE
      {3, false, gapped, 0, 5},
      {4, false, gapped, 0, -1},  // no fifth CE
      {2, true, gapped, 0, -1},   // slot = CE, and CE 2 is absent
      {4, true, gapped, 0, 4},
      {1, false, gapped, 0b0101, -1},  // the map has no bit 1
      {2, false, gapped, 0b0101, 4},
      {20, true, 1ull << 20, 0, 20},  // slots above 15 with a map of 0 only
      {20, true, 1ull << 20, 0xFFFF, -1},
      {64, true, ~0ull, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scanbad::PhysicalCeOfSlot(c.slot, c.ceSlotFlag, c.present, c.map), c.ce)
        << c.slot << " flag " << c.ceSlotFlag << " map " << c.map;
  }
}

TEST(ScanBadRulesTest, PlaneLimitTruncatesAtEachDivision) {
  EXPECT_EQ(scanbad::PlaneLimit(1000, 4, 1, 2), 20u);
  EXPECT_EQ(scanbad::PlaneLimit(1001, 3, 3, 2), 5u);                 // 3003 / 100 = 30, / 3 = 10, / 2 = 5
  EXPECT_EQ(scanbad::PlaneLimit(100000000, 200, 1, 1), 200000000u);  // the product does not wrap
  EXPECT_EQ(scanbad::PlaneLimit(1000, 4, 0, 2), 0u);
  EXPECT_EQ(scanbad::PlaneLimit(1000, 4, 1, 0), 0u);
}

TEST(ScanBadRulesTest, FailListNamesEachFlashOnce) {
  std::string list;
  scanbad::AddToFailList(list, "F0", "0");
  scanbad::AddToFailList(list, "F0", "0");
  scanbad::AddToFailList(list, "F2", "2");
  scanbad::AddToFailList(list, "F2", "2");
  EXPECT_EQ(list, "[F0,2");
  std::string unmapped;
  scanbad::AddToFailList(unmapped, "", "");
  EXPECT_EQ(unmapped, "[");
}

TEST(ScanBadRulesTest, CapacitiesPairLargestWithSmallestPercent) {
  const scanbad::CapacityPairs p = scanbad::PairCapacities("120, 480 240,", " 5,3 1");
  ASSERT_EQ(p.Count(), 3u);
  EXPECT_EQ(p.sizes, (std::vector<uint32_t>{480, 240, 120}));
  EXPECT_EQ(p.percents, (std::vector<uint8_t>{1, 3, 5}));
  EXPECT_EQ(scanbad::StartIndex(p, 256), 1u);
  EXPECT_EQ(scanbad::StartIndex(p, 480), 0u);
  EXPECT_EQ(scanbad::StartIndex(p, 100), 0u);  // below every size: the largest
  EXPECT_EQ(scanbad::StartIndex(p, 120), 2u);

  const scanbad::CapacityPairs fewer = scanbad::PairCapacities("480 240 120", "1 3");
  EXPECT_EQ(fewer.Count(), 2u);
  EXPECT_EQ(scanbad::PairCapacities("", "1").Count(), 0u);
  // Tokens that do not start with a digit count as 0; percents are taken modulo 256.
  EXPECT_EQ(scanbad::NumberTokens("12GB,x7 +3"), (std::vector<uint32_t>{12, 0, 0}));
  EXPECT_EQ(scanbad::PairCapacities("1", "257").percents, (std::vector<uint8_t>{1}));
}

}  // namespace
