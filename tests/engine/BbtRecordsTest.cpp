// The bad-block table records without a drive: mark index and block address
// arithmetic against hand-made headers (CE address modes, die folding, values that
// do not fit), the mark filters of the counting and listing steps, and the BBT.txt
// line format with its wrapping and its tolerant parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/formats/BbtRecords.h"
#include "engine/formats/BbtTextFormat.h"

namespace {

// By default a row holds 4 units x 2 dies x 2 planes = 16 marks, and a test names just the fields
// it changes. Designated initialisers must follow declaration order, so moving a field breaks
// calls such as {.unitDivisor = 8, .units = 8}.
struct HeaderSpec {
  uint32_t rows = 100;
  uint8_t unitDivisor = 4;
  uint8_t fold = 0;
  uint8_t foldDivisor = 1;
  uint8_t units = 4;
  uint8_t dies = 2;
  uint8_t planes = 2;
  uint16_t sectors = 4;
  uint16_t stride = 100;
};

// Writes the 64-byte header at fixed offsets: the CE map in bytes 4 to 35, the row count at 36,
// single bytes from 40 to 45 and two 16-bit values at 46 and 48. The wider values are
// little-endian and the remaining bytes stay zero.
std::vector<uint8_t> Header(const HeaderSpec& h, std::vector<uint8_t> map = {0, 1, 2, 3}) {
  std::vector<uint8_t> b(64, 0);
  std::memcpy(b.data(), "DBTP", 4);
  // Slots past the given map get the no-CE value instead of the buffer's zero, because 0 is a real
  // CE code.
  for (int s = 0; s < 32; ++s) b[4 + s] = s < static_cast<int>(map.size()) ? map[s] : bbt::kNoCe;
  byteorder::PutLe32(&b[36], h.rows);
  b[40] = h.unitDivisor;
  b[41] = h.fold;
  b[42] = h.foldDivisor;
  b[43] = h.units;
  b[44] = h.dies;
  b[45] = h.planes;
  byteorder::PutLe16(&b[46], h.sectors);
  byteorder::PutLe16(&b[48], h.stride);
  return b;
}

// Worked for slot 1, die 1, row 3, plane 1: index 3 x 16 + 1 x 8 + 1 x 2 + 1 = 59, address (100 +
// 3) x 2 + 1 = 207. The unit enters the index alone, so the same block on two CEs has one address
// but two marks.
TEST(BbtLayoutTest, MarkIndexAndBlockAddress) {
  auto header = Header({});
  bbt::BbtLayout layout(header.data(), 1);
  ASSERT_TRUE(layout.Usable());
  struct Case {
    int slot, die;
    uint64_t row;
    uint32_t plane;
    uint64_t index;
    uint16_t address;
  };
  // index = row x (4 x 2 x 2) + die x (4 x 2) + unit x 2 + plane;
  // address = (100 x die + row) x 2 + plane.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1}, {1, 1, 3, 1, 59, 207}, {3, 1, 99, 0, 1598, 398}, {2, 0, 10, 1, 165, 21},
  };
  for (const Case& c : cases) {
    bbt::DieTarget t;
    std::string why;
    ASSERT_TRUE(layout.Resolve(c.slot, c.die, t, why)) << why;
    EXPECT_EQ(layout.MarkIndex(t, c.row, c.plane), c.index) << c.slot << "/" << c.die;
    EXPECT_EQ(layout.BlockAddress(t, c.row, c.plane), c.address) << c.slot << "/" << c.die;
  }
}

// The expected codes fit byte div 8 plus twice the low three bits: 0x09 gives 1 + 2 = 3 and 0x01
// gives 0 + 2 = 2. Mode 1 returns the map byte as it is, even 9 where the row has eight units; the
// range is checked in Resolve.
TEST(BbtLayoutTest, CeAddressModeTwoDecodesTheMapByte) {
  auto header = Header({.unitDivisor = 8, .units = 8}, {0x09, 0x01, 0x10});
  bbt::BbtLayout mode2(header.data(), 2);
  EXPECT_EQ(mode2.CeCode(0), 3);
  EXPECT_EQ(mode2.CeCode(1), 2);
  EXPECT_EQ(mode2.CeCode(2), 2);  // 0x10: 2 + 0
  bbt::BbtLayout mode1(header.data(), 1);
  EXPECT_EQ(mode1.CeCode(0), 9);
}

TEST(BbtLayoutTest, FoldedDiesMoveToHigherUnits) {
  // One die per row, four units; folded dies step 4 / 2 = 2 units per die group.
  auto header = Header({.unitDivisor = 4, .fold = 1, .foldDivisor = 2, .units = 4, .dies = 1}, {0, 1});
  bbt::BbtLayout layout(header.data(), 1);
  bbt::DieTarget t;
  std::string why;
  ASSERT_TRUE(layout.Resolve(1, 1, t, why)) << why;
  // Die 1 lies outside the row's single die, so it becomes die 0 of a higher unit. The die group
  // then takes the die's place in the block address; with die 0 there, both dies would share their
  // addresses.
  EXPECT_EQ(t.die, 0u);
  EXPECT_EQ(t.unit, 3u);      // code 1 + 1 x 2
  EXPECT_EQ(t.dieGroup, 1u);  // unit 3 div 2
  EXPECT_EQ(layout.MarkIndex(t, 2, 1), 2u * 8 + 3 * 2 + 1);
  EXPECT_EQ(layout.BlockAddress(t, 2, 1), (100 * 1 + 2) * 2 + 1);
}

TEST(BbtLayoutTest, ValuesThatDoNotFitAreRefused) {
  struct Case {
    const char* what;
    HeaderSpec spec;
    std::vector<uint8_t> map;
    int slot, die;
  };
  // The zero-divisor fold case asks for die 3, beyond the row's two dies, the kind of die that has
  // to be folded. The last two entries pass the limit by one row: 32769 x 2 = 65538 and 65537 x 1
  // blocks against 65536 possible addresses.
  const Case cases[] = {
      {"slot without a CE", {}, {0, bbt::kNoCe}, 1, 0},
      {"slot beyond the header's map", {}, {0}, 40, 0},
      {"die outside the row", {}, {0}, 0, 2},
      {"negative die", {}, {0}, 0, -1},
      {"unit outside the row", {.unitDivisor = 8, .units = 4}, {6}, 0, 0},
      {"zero unit divisor", {.unitDivisor = 0}, {0}, 0, 0},
      {"zero planes", {.planes = 0}, {0}, 0, 0},
      {"folding with zero fold divisor", {.fold = 1, .foldDivisor = 0}, {0}, 0, 3},
      // 16-bit block addresses: more blocks a die would share addresses.
      {"more blocks a die than 16-bit addresses", {.rows = 32769, .planes = 2}, {0}, 0, 0},
      {"more rows than 16-bit addresses", {.rows = 65537, .planes = 1}, {0}, 0, 0},
  };
  for (const Case& c : cases) {
    auto header = Header(c.spec, c.map);
    bbt::BbtLayout layout(header.data(), 1);
    bbt::DieTarget t;
    std::string why;
    EXPECT_FALSE(layout.Resolve(c.slot, c.die, t, why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// Both shapes give exactly 65536 blocks, numbered 0 to 65535; one more row is refused in the test
// above.
TEST(BbtLayoutTest, SixteenBitAddressesOfADieAreTheLimit) {
  for (const HeaderSpec& spec : {HeaderSpec{.rows = 32768, .planes = 2}, HeaderSpec{.rows = 65536, .planes = 1}}) {
    auto header = Header(spec);
    bbt::BbtLayout layout(header.data(), 1);
    EXPECT_TRUE(layout.Usable()) << layout.Problem();
  }
}

TEST(BbtLayoutTest, RowsStopAtTheEndOfTheTable) {
  auto header = Header({.rows = 1000});  // 16 bytes a row, 16000 bytes described
  bbt::BbtLayout layout(header.data(), 1);
  bbt::DieTarget t;
  std::string why;
  ASSERT_TRUE(layout.Resolve(3, 1, t, why));  // its marks sit at 14 and 15 of each row
  // A row counts just when both plane marks lie inside the table. Row 127 has them at bytes 2046
  // and 2047, so 2048 bytes hold 128 rows and 2047 hold 127; with 15 bytes even row 0 lacks its
  // second mark. A larger table is capped at the header's 1000 rows.
  EXPECT_EQ(layout.RowsWithin(2048, t), 128u);
  EXPECT_EQ(layout.RowsWithin(2047, t), 127u);
  EXPECT_EQ(layout.RowsWithin(15, t), 0u);
  EXPECT_EQ(layout.RowsWithin(1u << 30, t), 1000u);
}

// Counting and listing read the same type numbers differently, so neither filter can replace the
// other: with (1, 0) the mark 0x84 is counted but not listed, and the same holds for 0x41 with (2,
// 5).
TEST(BbtFilterTest, CountAndListSelections) {
  struct Case {
    const char* what;
    bbt::MarkFilter filter;
    uint8_t mark;
    bool taken;
  };
  const Case cases[] = {
      {"count nothing without flags", bbt::CountFilter(0, 1), 0x84, false},
      {"count early", bbt::CountFilter(1, 0), 0x84, true},
      {"count early takes burn-in bad", bbt::CountFilter(1, 0), 0x40, true},
      {"count erase-fail later", bbt::CountFilter(2, 1), 0x34, true},
      {"count erase-fail later, not early", bbt::CountFilter(2, 1), 0x84, false},
      {"count raid only", bbt::CountFilter(2, 4), 0x38, true},
      {"count raid with erase", bbt::CountFilter(2, 4), 0x3C, false},
      {"count burn-in", bbt::CountFilter(2, 5), 0x41, true},
      {"count burn-in erase", bbt::CountFilter(2, 6), 0x44, true},
      {"count burn-in erase, later excluded", bbt::CountFilter(2, 6), 0x74, false},
      {"count later any", bbt::CountFilter(2, 255), 0x10, true},
      {"list early without cause", bbt::ListFilter(1, 0), 0x80, true},
      {"list early with cause", bbt::ListFilter(1, 0), 0x84, false},
      {"list raid: only 0x38", bbt::ListFilter(2, 4), 0x38, true},
      {"list raid: not 0x18", bbt::ListFilter(2, 4), 0x18, false},
      {"list burn-in without cause", bbt::ListFilter(2, 5), 0x40, true},
      {"list burn-in with cause", bbt::ListFilter(2, 5), 0x41, false},
      {"list early raid: only 0x88", bbt::ListFilter(2, 12), 0x88, true},
      {"list early raid: not 0x08", bbt::ListFilter(2, 12), 0x08, false},
      {"list 255 without cause", bbt::ListFilter(2, 255), 0x30, true},
      {"list 255 with cause", bbt::ListFilter(2, 255), 0x31, false},
      {"list other type with cause", bbt::ListFilter(2, 99), 0x31, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.filter.Takes(c.mark), c.taken) << c.what;
}

// Ten addresses go on a line, and the comma keeps its blank even at a line end. The continuation
// indent of 23 is the 8 leading blanks plus the 15 characters up to the first address, which lines
// the columns up.
TEST(BbtTextFormatTest, EntryOfTwentyThreeBlocksTakesFourLines) {
  std::vector<uint16_t> blocks;
  for (uint16_t i = 0; i < 23; ++i) blocks.push_back(static_cast<uint16_t>(0x100 + i));
  std::string text = bbt::WrapText(bbt::FormatEntry(0, 1, blocks), bbt::kEntryWidth, bbt::kEntryIndent);
  const std::string blanks(23, ' ');
  std::string expected = "        CE_00/Die_01 = 0100, 0101, 0102, 0103, 0104, 0105, 0106, 0107, 0108, 0109, \r\n" +
                         blanks + "010a, 010b, 010c, 010d, 010e, 010f, 0110, 0111, 0112, 0113, \r\n" + blanks +
                         "0114, 0115, 0116;\r\n" + blanks + " // Count = 23\r\n";
  EXPECT_EQ(text, expected);
}

TEST(BbtTextFormatTest, ShortEntriesAndRawRecords) {
  EXPECT_EQ(bbt::WrapText(bbt::FormatEntry(3, 0, {0x2a}), bbt::kEntryWidth, bbt::kEntryIndent),
            "        CE_03/Die_00 = 002a; // Count = 1\r\n");
  EXPECT_EQ(bbt::WrapText(bbt::FormatEntry(12, 2, {}), bbt::kEntryWidth, bbt::kEntryIndent),
            "        CE_12/Die_02 = ; // Count = 0\r\n");

  uint8_t record[64];
  for (int i = 0; i < 64; ++i) record[i] = static_cast<uint8_t>(0xA0 + i);
  std::string raw = bbt::WrapText(bbt::FormatRawEntry(record), bbt::kRawWidth, bbt::kRawIndent);
  std::vector<std::string> lines = bbt::SplitLines(raw);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "        RAW = A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ");
  EXPECT_EQ(lines[1], "              B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF ");
  EXPECT_EQ(lines[3], "              D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF;");
  EXPECT_EQ(lines[4], std::string(14, ' '));

  // Read back the way the loader collects it: trimmed lines joined by one blank.
  std::string collected;
  for (const std::string& l : lines) {
    size_t a = l.find_first_not_of(' ');
    // The fifth line is all blanks and gives npos; without this test substr would throw
    // out_of_range.
    if (a != std::string::npos) collected += l.substr(a) + " ";
  }
  uint8_t back[64];
  size_t rejected = 0;
  bbt::ParseRawEntry(collected, back, rejected);
  EXPECT_EQ(std::memcmp(back, record, 64), 0);
  EXPECT_EQ(rejected, 0u);
}

TEST(BbtTextFormatTest, RawEntriesShortLongAndForeign) {
  uint8_t record[64];
  size_t rejected = 0;
  bbt::ParseRawEntry("RAW = 51 58 52 54 01;", record, rejected);
  EXPECT_EQ(std::memcmp(record, "QXRT\x01", 5), 0);
  for (int i = 5; i < 64; ++i) ASSERT_EQ(record[i], 0) << i;

  std::string many = "RAW =";
  for (int i = 0; i < 70; ++i) many += " 11";
  // Six of the 70 values lie past the 64-byte record and must be dropped, not written behind it.
  // Byte 63 was zero after the short entry, so 0x11 there shows that the fill reached the end.
  bbt::ParseRawEntry(many + ";", record, rejected);
  EXPECT_EQ(record[63], 0x11);

  rejected = 0;
  // zz is not hex and 152 is too large for a byte; each counts as rejected and leaves a zero, so
  // 54 still lands in byte 3.
  bbt::ParseRawEntry("RAW = 51 zz 152 54;", record, rejected);
  EXPECT_EQ(rejected, 2u);
  EXPECT_EQ(record[0], 0x51);
  EXPECT_EQ(record[1], 0);  // keeps its place
  EXPECT_EQ(record[2], 0);
  EXPECT_EQ(record[3], 0x54);
}

TEST(BbtTextFormatTest, EntryParsingToleratesHostileText) {
  int slot = -1;
  int die = -1;
  EXPECT_TRUE(bbt::ParseEntryHead("CE_07/Die_01 = 0001; // Count = 1 ", slot, die));
  EXPECT_EQ(slot, 7);
  EXPECT_EQ(die, 1);
  EXPECT_TRUE(bbt::ParseEntryHead("CE_99/Die_00 = ;", slot, die));
  EXPECT_EQ(slot, 99);  // parsed; the layout refuses it later
  EXPECT_FALSE(bbt::ParseEntryHead("CE_x1/Die_00 = 0001;", slot, die));
  EXPECT_FALSE(bbt::ParseEntryHead("CE_01 Die_00 = 0001;", slot, die));
  EXPECT_FALSE(bbt::ParseEntryHead("CE_01/Die_00 =", slot, die));
  EXPECT_FALSE(bbt::ParseEntryHead("CE_99999999999/Die_00 = 1;", slot, die));

  std::vector<uint16_t> blocks;
  std::vector<std::string> rejected;
  // The list ends at the semicolon, so the x is ignored. A 0x prefix and a comma without a blank
  // are accepted, an empty place between commas is skipped without a rejection, and 12345 is
  // refused because it does not fit 16 bits.
  EXPECT_TRUE(bbt::ParseEntryAddresses("CE_00/Die_00 = 0001, zz12, 0x00ff,12345,,ffff; x", blocks, rejected));
  EXPECT_EQ(blocks, (std::vector<uint16_t>{0x0001, 0x00FF, 0xFFFF}));
  EXPECT_EQ(rejected, (std::vector<std::string>{"zz12", "12345"}));

  blocks.clear();
  // A failed parse leaves the list empty although 0001 could be read, so no part of a broken entry
  // reaches the caller.
  EXPECT_FALSE(bbt::ParseEntryAddresses("CE_00/Die_00 = 0001, 0002", blocks, rejected));  // no ';'
  EXPECT_FALSE(bbt::ParseEntryAddresses("CE_00/Die_00 =1;", blocks, rejected));           // too close
  EXPECT_TRUE(blocks.empty());

  std::string huge = "CE_00/Die_00 = ";
  // Repeated addresses are kept one by one: 200000 times 0001 plus the final 0002 gives 200001
  // entries, from a line of about 1.2 million characters.
  for (int i = 0; i < 200000; ++i) huge += "0001, ";
  huge += "0002;";
  EXPECT_TRUE(bbt::ParseEntryAddresses(huge, blocks, rejected));
  EXPECT_EQ(blocks.size(), 200001u);
}

}  // namespace
