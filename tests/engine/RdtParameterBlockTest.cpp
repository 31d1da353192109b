// The burn-in parameter block laid from a recipe, without an engine: bytes and
// report lines as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/formats/RdtParameterBlock.h"
#include "platform/MockTransport.h"

namespace {

using rdtblock::Recipe;

// Copies n bytes from offset at, so a failed comparison prints both byte runs. Nothing checks the
// range here: at + n must not pass the end of laid.bytes.
std::vector<uint8_t> At(const rdtblock::Laid& laid, size_t at, size_t n) {
  return std::vector<uint8_t>(laid.bytes.begin() + at, laid.bytes.begin() + at + n);
}

// Pins what a recipe with nothing set gives; the table test below starts each case from this same
// state, so a changed default can show up in both.
TEST(RdtParameterBlockTest, DefaultRecipeLaysTheFixedFieldsAndItsLines) {
  const rdtblock::Laid laid = rdtblock::Lay(Recipe{});
  EXPECT_EQ(plat::HexText(laid.bytes.data(), 32),
            "52 44 54 01 02 00 00 00 00 00 00 00 01 00 00 00 0F 00 00 00 00 00 FF FF 00 00 00 00 01 00 00 00");
  EXPECT_EQ(laid.bytes[rdtblock::kMultiPlane], 1);
  EXPECT_EQ(At(laid, rdtblock::kPatterns, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(At(laid, rdtblock::kTestFlags, 4), (std::vector<uint8_t>{0x40, 0, 0, 0}));  // read-retry test on
  EXPECT_EQ(At(laid, rdtblock::kPlaneMaxBad, 3), (std::vector<uint8_t>{100, 100, 100}));
  // Compares the whole list, so the order of the lines, their number and their leading blanks all
  // count.
  EXPECT_EQ(laid.lines,
            (std::vector<std::string>{"     Setting ECC threshold= 0xffff", "RDT Flash Interface: 0, Flash Clock: 0",
                                      "     Record SN on Log: ", "RDT Max Erase bad block ratio: 100",
                                      "RDT Max Program bad block ratio: 100", "RDT DynamicCE: 0", "RDT CacheTest: 0",
                                      "RDT Max bad block ratio per plane: 100", "RDT SLC test blocks ratio: 100"}));
  // planeRatioLine is an index into lines, 7 for this recipe. A report line added before that
  // entry has to move the index with it.
  EXPECT_EQ(laid.lines[laid.planeRatioLine], "RDT Max bad block ratio per plane: 100");
  EXPECT_FALSE(laid.logTooLarge);
}

TEST(RdtParameterBlockTest, FieldsFromTheirRecipeValues) {
  struct Case {
    const char* name;
    // Edits a fresh default recipe, so a case differs from the defaults only in the fields it
    // sets.
    std::function<void(Recipe&)> set;
    // Offset of the first byte compared; the length of the bytes text decides how many follow.
    size_t at;
    const char* bytes;
    const char* line;  // a line the laying must report ("" none)
  } cases[] = {
      {"odd cycles", [](Recipe& r) { r.cycle = 3; }, rdtblock::kCycle, "03 00 00 00 00 00 00 00 02 00 00 00", ""},
      {"no cycles", [](Recipe& r) { r.cycle = 0; }, rdtblock::kCycle, "00 00 00 00 00 00 00 00 00 00 00 00", ""},
      {"two cycles reverse the test", [](Recipe& r) { r.cycle = 2; }, rdtblock::kReverseTest, "01", ""},
      {"ECC threshold cut to 16 bits", [](Recipe& r) { r.eccThreshold = 0x1003C; }, rdtblock::kEccThreshold, "3C 00",
       "     Setting ECC threshold= 0x3c"},
      {"first/last block 0 is no value", [](Recipe& r) { r.firstLastBlock = 0; }, rdtblock::kFirstLastBlock, "00 00",
       ""},
      {"SLC ECC threshold", [](Recipe& r) { r.slcEccThreshold = 0x28; }, rdtblock::kSlcEccThreshold, "28 00",
       "     Setting SLC ECC threshold= 0x28"},
      {"serial number, odd length", [](Recipe& r) { r.serialNumber = "ABC"; }, rdtblock::kSerial, "42 41 00 43 20 20",
       "     Record SN on Log: ABC"},
      {"multi-plane command, then the enable", [](Recipe& r) { r.multiPlaneCmd = 4; }, rdtblock::kMultiPlane, "04", ""},
      {"multi-plane enable wins",
       [](Recipe& r) {
         // With the command alone the case above expects 04; setting the enable as well turns the
         // same byte into 01.
         r.multiPlaneCmd = 4;
         r.multiPlaneEnable = true;
       },
       rdtblock::kMultiPlane, "01", ""},
      {"pad value beyond a byte left 0",
       [](Recipe& r) {
         r.padValue0 = 0x21;
         r.padValue1 = 0x100;
       },
       316, "21 00", ""},
      {"timing values of two channels at most",
       [](Recipe& r) {
         // Four channels are asked for, but only two values are set and compared, each as two
         // bytes with the low one first: 0x8005 gives 05 80 and 0x12 gives 12 00.
         r.channels = 4;
         r.scanValueRe[0] = 0x8005;
         r.scanValueRe[1] = 0x12;
       },
       308, "05 80 12 00", ""},
      {"CE map", [](Recipe& r) { r.ceMap = 0xF0F; }, rdtblock::kCeMap, "0F 0F", "Set CE Map: F0F"},
      {"ratios outside 1-100 are 100",
       [](Recipe& r) {
         // One value lies below the range and one above; both are laid as 100 (0x64), and the
         // report line shows the replaced value, not 150.
         r.maxEraseBad = 0;
         r.maxProgramBad = 150;
       },
       rdtblock::kMaxEraseBad, "64 64", "RDT Max Program bad block ratio: 100"},
      {"pattern 3 only", [](Recipe& r) { r.patterns[3] = 0x12345678; }, rdtblock::kPatterns + 8,
       "FF FF FF FF 78 56 34 12 FF FF FF FF", ""},
      {"flags, dynamic CE, cache test, time-out",
       [](Recipe& r) {
         // The first flag byte becomes 84, without the 0x40 that the default recipe lays there.
         r.skipAndTestFlags = rdtblock::kSkipEraseTest;
         r.dynamicCe = 1;
         r.cacheTest = 1;
         r.timeOutLimit = 3;
       },
       rdtblock::kTestFlags, "84 31 00 00", "RDT DynamicCE: 1"},
      {"special tests only on TLC drives", [](Recipe& r) { r.tlcSpecial.cycle = 2; }, rdtblock::kTlcCycle, "00 00", ""},
      {"TLC special test with its range",
       [](Recipe& r) {
         r.tlc = true;
         r.eccBit = 40;
         // The range 100 to 199 includes both ends, so it makes 100 blocks: 64 00 is the count,
         // the next 64 00 the first block and C7 00 the last. The 28 behind them is eccBit 40.
         r.tlcSpecial = {10, 2, 0, 100, 199, 0, 5};
       },
       rdtblock::kTlcCycle, "0A 00 02 00 64 00 64 00 C7 00 28 00 05", ""},
      {"TLC special test with random blocks",
       [](Recipe& r) {
         r.tlc = true;
         // The third value, 1, selects random blocks: the count is then the given 7, and the range
         // 5 to 9 is laid as zeros.
         r.tlcSpecial = {2, 1, 1, 5, 9, 7, 0};
       },
       rdtblock::kTlcCycle, "02 00 01 00 07 00 00 00 00 00 00 01", ""},
      {"SLC special test alone",
       [](Recipe& r) {
         r.tlc = true;
         r.eccBit = 9;
         // Random blocks again, so the count 12 is laid as 0C 00 and the range 5 to 9 as zeros.
         // The compared run starts at the ECC bit, which is laid although no TLC test is set.
         r.slcSpecial = {6, 3, 1, 5, 9, 12, 4};
       },
       rdtblock::kEccBit, "09 01 00 00 04 00 06 03 0C 00 00 00 00 00", ""},
      {"port ID", [](Recipe& r) { r.portId = true; }, rdtblock::kPortId, "01", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recipe recipe;
    c.set(recipe);
    const rdtblock::Laid laid = rdtblock::Lay(recipe);
    const std::vector<uint8_t> want = plat::HexBytes(c.bytes);
    EXPECT_EQ(At(laid, c.at, want.size()), want);
    // An empty text means no line is checked; otherwise the exact line may stand anywhere in the
    // report.
    if (*c.line) { EXPECT_NE(std::find(laid.lines.begin(), laid.lines.end(), c.line), laid.lines.end()); }
  }
}

// The cost is blocks x factor x cycles, summed over both special tests. An amount of exactly
// 200000 still fits; only more than that is marked.
TEST(RdtParameterBlockTest, SpecialTestsCostingMoreThanTheLogHoldsAreMarked) {
  struct Case {
    int tlcQuantityEnd;  // TLC range 0..end
    int factor;
    int slcCycle;
    long amount;
    bool tooLarge;
  } cases[] = {
      {999, 20, 0, 200000, false},  // 1000 blocks x 20 x 10 cycles: exactly the limit
      {999, 20, 1, 200040, true},   // plus 2 SLC blocks x 20 x 1
      {999, 21, 0, 210000, true},
  };
  for (const Case& c : cases) {
    Recipe r;
    r.tlc = true;
    r.geometryFactor = c.factor;
    r.tlcSpecial = {10, 0, 0, 0, c.tlcQuantityEnd, 0, 0};  // interval 0 counts as 1
    // The range 0 to 1 is two blocks, so one cycle at factor 20 adds 2 x 20 x 1 = 40, while cycle
    // 0 adds nothing.
    r.slcSpecial = {c.slcCycle, 1, 0, 0, 1, 0, 0};
    const rdtblock::Laid laid = rdtblock::Lay(r);
    EXPECT_EQ(laid.logAmount, c.amount);
    EXPECT_EQ(laid.logTooLarge, c.tooLarge);
  }
  Recipe noTlc;
  noTlc.geometryFactor = 1000;
  // If counted, this would be 10000 blocks x 1000 x 10 cycles, far over the limit; tlc is left
  // unset, which keeps the test out of the sum.
  noTlc.tlcSpecial = {10, 1, 0, 0, 9999, 0, 0};
  EXPECT_FALSE(rdtblock::Lay(noTlc).logTooLarge);  // not run, so it costs nothing
}

}  // namespace
