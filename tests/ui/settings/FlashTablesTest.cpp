// The flash record's byte layout and the name/code tables it stores.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "ui/settings/FlashTables.h"
#include "ui/settings/SettingsFixture.h"

using namespace settings;

TEST(FlashTables, RecordBytesAtTheirPlaces) {
  const FlashRecord r = settingstest::MicronMlc();
  const std::array<uint8_t, 64> bytes = EncodeFlashRecord(r);
  std::array<uint8_t, 64> expected{};
  expected[0] = 3;
  expected[1] = 8;
  expected[2] = 3;
  expected[3] = 4;
  std::memcpy(&expected[4], "MM08", 4);
  const uint8_t id[] = {0x2c, 0x84, 0x64, 0x3c, 0xa5, 0x00, 0x00};
  std::memcpy(&expected[8], id, 7);
  std::memcpy(&expected[16], "MT29F256G08", 11);
  std::memcpy(&expected[44], "MR08", 4);
  const uint8_t id2[] = {0x2c, 0x88, 0x44, 0x4b, 0xa9, 0x00, 0x00};
  std::memcpy(&expected[48], id2, 7);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(DecodeFlashRecord(bytes.data()), r);

  // Byte values 55 to 60 and a part number that fills its 28 bytes without a zero.
  FlashRecord full = settingstest::ToshibaTlc();
  full.partNo = std::string(28, 'P');
  const std::array<uint8_t, 64> fullBytes = EncodeFlashRecord(full);
  EXPECT_EQ(fullBytes[43], 'P');
  EXPECT_EQ(fullBytes[44], 'T');  // the burn-in bin type is not overwritten
  EXPECT_EQ((std::array<uint8_t, 6>{fullBytes[55], fullBytes[56], fullBytes[57], fullBytes[58], fullBytes[59],
                                    fullBytes[60]}),
            (std::array<uint8_t, 6>{0x28, 0x10, 3, 5, 5, 4}));
  EXPECT_EQ(DecodeFlashRecord(fullBytes.data()), full);
}

TEST(FlashTables, NamesAndCodes) {
  EXPECT_EQ(CellTypeCode("tlc_16k"), 0);
  EXPECT_EQ(CellTypeCode("SLC"), 11);
  EXPECT_EQ(CellTypeCode("QLC_16K"), 2);  // unknown name
  EXPECT_EQ(CellTypeName(6), "MLC");
  EXPECT_EQ(CellTypeName(12), "");
  for (uint8_t code = 0; code < 12; ++code) EXPECT_EQ(CellTypeCode(CellTypeName(code)), code);

  EXPECT_EQ(MakerCode("TOSHIBA"), 1);
  EXPECT_EQ(MakerCode("SpecTech"), 11);  // as the maker list spells it
  EXPECT_EQ(MakerCode("SPECTECH"), 11);
  EXPECT_EQ(MakerCode("Kioxia"), 8);  // unknown: Micron
  EXPECT_EQ(MakerName(0), "SamSung");
  EXPECT_EQ(MakerName(12), "");
  EXPECT_EQ(MakerNameOfJedecByte(0x98), "Toshiba");
  EXPECT_EQ(MakerNameOfJedecByte(0xB5), "SpecTech");
  EXPECT_EQ(MakerNameOfJedecByte(0x01), std::nullopt);

  EXPECT_EQ(CapacityCode(true, 262144), 8u);
  EXPECT_EQ(CapacityCode(false, 8), 262144u);
  EXPECT_EQ(CapacityCode(true, 1179648), 29u);
  EXPECT_EQ(CapacityCode(true, 100000), 0u);  // unknown size: code 0, which reads back as 16384
  EXPECT_EQ(CapacityCode(false, 0), 16384u);
  EXPECT_EQ(CapacityCode(false, 30), 0u);
  for (uint32_t code = 0; code < 30; ++code) EXPECT_EQ(CapacityCode(true, CapacityCode(false, code)), code);

  EXPECT_EQ(UsableSizeGb(540672), 480);
  EXPECT_EQ(UsableSizeGb(524288), 480);
  EXPECT_EQ(UsableSizeGb(8192), 7);
  EXPECT_EQ(UsableSizeGb(1048576), 960);
  EXPECT_EQ(UsableSizeGb(655360), std::nullopt);
}

TEST(FlashTables, IdTextBothWays) {
  const FlashId id{0x98, 0x3c, 0x99, 0xa3, 0x7a, 0x51, 0x08};
  EXPECT_EQ(FlashIdText(id), "98 3c 99 a3 7a 51 08");
  struct Case {
    const char* text;
    size_t stored;
    std::array<uint8_t, 7> bytes;
  } cases[] = {
      {"98 3c 99 a3 7a 51 08", 7, {0x98, 0x3c, 0x99, 0xa3, 0x7a, 0x51, 0x08}},
      {"98 3C 99", 3, {0x98, 0x3c, 0x99, 0xEE, 0xEE, 0xEE, 0xEE}},  // ends with the text
      {"98 3c 99 a3 7a 51 08 77 66", 7, {0x98, 0x3c, 0x99, 0xa3, 0x7a, 0x51, 0x08}},
      {"983c99", 2, {0x99, 0x99, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},  // "983c99" then "c99": low bytes
      {"xx 3c", 2, {0x00, 0x3c, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},   // no digit: 0
      {"", 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 7> out;
    out.fill(0xEE);
    EXPECT_EQ(ParseHexBytes(c.text, out.data(), 7), c.stored) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}
