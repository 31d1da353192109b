/*
 * Fixes the saved byte form of a block count record: fields set in memory are turned into bytes,
 * checked at hand-computed offsets and read back to the same bytes.
 */
#include "engine/formats/BlockInfoRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "device/ByteOrder.h"

namespace {

using byteorder::GetLe32;

TEST(BlockInfoRecordTest, FileFormIsLittleEndianAtTheFixedOffsets) {
  auto record = std::make_unique<BlockInfoRecord>();
  std::copy_n("SCA2", 4, record->tag);
  record->limitPerPlane = 0x11223344;
  record->limitPerCe = 0x55667788;
  record->early[0][0][0] = 1;
  record->early[31][3][3] = 0xA1B2C3D4;
  record->later[0][0][0] = {2, 3, 4, 5};
  record->later[31][3][3].readFail = 0x01020304;
  record->unused = 9;

  const auto bytes = record->ToBytes();
  ASSERT_EQ(bytes.size(), 10'256u);
  const uint8_t* b = bytes.data();
  EXPECT_EQ(std::string(b, b + 4), "SCA2");
  EXPECT_EQ(b[4], 0x44);
  EXPECT_EQ(GetLe32(b + 4), 0x11223344u);
  EXPECT_EQ(GetLe32(b + 8), 0x55667788u);
  EXPECT_EQ(GetLe32(b + 12), 1u);
  // The early counts are 32 x 4 x 4 words from offset 12; the last one sits at 12 + 1984 + 48 + 12
  // = 2056, so the later counts begin at 2060.
  EXPECT_EQ(GetLe32(b + 12 + 31 * 64 + 3 * 16 + 3 * 4), 0xA1B2C3D4u);
  EXPECT_EQ(GetLe32(b + 2060), 2u);
  EXPECT_EQ(GetLe32(b + 2064), 3u);
  EXPECT_EQ(GetLe32(b + 2068), 4u);
  EXPECT_EQ(GetLe32(b + 2072), 5u);
  // A later entry is four words, 16 bytes, which puts the last word at 10248, just before the
  // final field.
  EXPECT_EQ(GetLe32(b + 2060 + 31 * 256 + 3 * 64 + 3 * 16 + 12), 0x01020304u);
  EXPECT_EQ(GetLe32(b + 10'252), 9u);
  // tag 4, limits 4 + 4, early counts 1 + 4, later counts 4 + 4, last field 1.
  EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(), [](uint8_t v) { return v != 0; }), 26)
      << "nothing else is written";

  const auto back = std::make_unique<BlockInfoRecord>(BlockInfoRecord::FromBytes(bytes));
  EXPECT_EQ(back->ToBytes(), bytes);
}

TEST(BlockInfoRecordTest, BurnInTagLeavesTheFourthByte) {
  auto record = std::make_unique<BlockInfoRecord>();
  record->Clear();
  std::copy_n("RDT", 3, record->tag);
  const auto bytes = record->ToBytes();
  // The explicit length keeps the zero byte that a plain literal would drop.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("RDT\0", 4));
}

}  // namespace
