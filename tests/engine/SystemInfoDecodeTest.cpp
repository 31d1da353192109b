// Decoding of the system information record and the flash ID rules, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/ByteOrder.h"
#include "device/layouts/SystemInfoLayout.h"
#include "engine/formats/SystemInfoDecode.h"
#include "engine/rules/FlashIdRules.h"

namespace {

using Bytes = std::initializer_list<std::pair<int, uint8_t>>;

// Drives the pure decoding and matching rules with tables of input bytes and expected results,
// with no device involved. The record tests start from a 512-byte record of zeros, set only the
// offsets a row names, decode it and compare the resulting values, so a row shows exactly which
// bits cause its result. Size rounding and error messages are checked both as plain functions and,
// for sizes, through a decoded record. The flash ID tests pass ID bytes or hexadecimal text
// straight to the rule functions and need no record. The tests share no state, so their order does
// not matter.
std::vector<uint8_t> Record(Bytes bytes) {
  std::vector<uint8_t> r(512, 0);
  for (const auto& [at, value] : bytes) r[at] = value;
  return r;
}

// The plane count and the type name are decoded independently: a record can report 2 or 4 planes
// while its type stays empty. The name joins a cell type from byte 229 with a page size whose bits
// are spread over bytes 228, 229 and 231.
TEST(SystemInfoDecodeTest, PlanesPageSizesAndCellTypes) {
  struct Case {
    Bytes bytes;
    int planes;
    const char* type;
  };
  // Byte 228 carries both planes and page size: 0x0A is 0x02 (two planes) plus 0x08 (8K), hence 2
  // and SLC_8K. Page sizes are ranked 16K, 8K, 4K, 2K. With no page bit, SLC and MLC keep their
  // bare names, while TLC yields an empty name.
  const Case cases[] = {
      {{}, 1, ""},
      {{{228, 0x02}, {229, 0x20}, {231, 0x20}}, 2, "TLC_16K"},
      {{{228, 0x02}, {232, 0x80}, {229, 0x20}, {231, 0x20}}, 4, "TLC_16K"},  // four planes win
      {{{232, 0x80}, {229, 0x20}, {228, 0x08}}, 4, "TLC_8K"},
      {{{229, 0x20}, {228, 0x04}}, 1, ""},  // TLC has no 4K type
      {{{229, 0x20}}, 1, ""},
      {{{229, 0x10}}, 1, "MLC"},
      {{{229, 0x10 | 0x40}}, 1, "MLC_2K"},
      {{{229, 0x10}, {228, 0x04 | 0x08}}, 1, "MLC_8K"},  // the largest page counts
      {{{229, 0x10 | 0x40}, {231, 0x20}, {228, 0x04}}, 1, "MLC_16K"},
      {{{229, 0x08}}, 1, "SLC"},
      {{{229, 0x08 | 0x10 | 0x20}, {228, 0x04}}, 1, "SLC_4K"},  // SLC is tested first
      {{{229, 0x08 | 0x40}}, 1, "SLC_2K"},
      {{{229, 0x08}, {228, 0x0A}}, 2, "SLC_8K"},
      {{{229, 0x08}, {231, 0x20}}, 1, "SLC_16K"},
  };
  for (const Case& c : cases) {
    // The temporary record is destroyed at the end of this statement, so the decoded values must
    // be copies and hold no pointer into it.
    SystemInfoValues v = DecodeSystemInfo(Record(c.bytes).data());
    EXPECT_EQ(v.planesPerDie, c.planes) << c.type;
    EXPECT_STREQ(FlashTypeName(v.type), c.type);
  }
  // 0x38 sets the SLC, MLC and TLC bits together. Only slc may come out true, yet eraseFlag still
  // follows bit 0x20, the bit that also marks TLC. The next two records confirm this: 0x18 lacks
  // the bit, 0x20 has it.
  SystemInfoValues tlc = DecodeSystemInfo(Record({{229, 0x38}}).data());
  EXPECT_TRUE(tlc.slc);
  EXPECT_FALSE(tlc.mlc);
  EXPECT_FALSE(tlc.tlc);
  EXPECT_TRUE(tlc.eraseFlag) << "the erase flag is the bit as it stands";
  EXPECT_FALSE(DecodeSystemInfo(Record({{229, 0x18}}).data()).eraseFlag);
  EXPECT_TRUE(DecodeSystemInfo(Record({{229, 0x20}}).data()).eraseFlag);
}

// Byte 225 bit 7 is tested first, then byte 221 bit 2, then byte 222 bit 2, so at most one
// interface flag is true.
TEST(SystemInfoDecodeTest, InterfaceFlagsFirstSetBitDecides) {
  struct Case {
    Bytes bytes;
    bool b, c, d;
  };
  // The last row is the inverse of the tested bits: 0xFB is everything but 0x04 and 0x7F
  // everything but 0x80. It fails if the decoder tests a whole byte instead of a single bit.
  const Case cases[] = {
      {{}, false, false, false},
      {{{222, 0x04}}, true, false, false},
      {{{221, 0x04}, {222, 0x04}}, false, true, false},
      {{{225, 0x80}, {221, 0x04}, {222, 0x04}}, false, false, true},
      {{{222, 0xFB}, {221, 0xFB}, {225, 0x7F}}, false, false, false},
  };
  for (const Case& c : cases) {
    SystemInfoValues v = DecodeSystemInfo(Record(c.bytes).data());
    EXPECT_EQ(v.interfaceB, c.b);
    EXPECT_EQ(v.interfaceC, c.c);
    EXPECT_EQ(v.interfaceD, c.d);
    // The companion flag has no input of its own in this table; it has to equal interface D in
    // each row.
    EXPECT_EQ(v.badBlockCompanion, c.d);
  }
}

// Nearly every field gets a different value, so a decoder reading a neighbouring offset shows up
// as a mismatch. Numbers wider than a byte are stored low byte first: 0x34 at 464 and 0x12 at 465
// give 0x1234.
TEST(SystemInfoDecodeTest, FieldsAndOwnPlaces) {
  std::vector<uint8_t> r = Record({{0, 8},
                                   {2, 2},
                                   {3, 9},
                                   {6, 2},
                                   {201, '0'},
                                   {202, '7'},
                                   {230, 0x10},
                                   {233, 0x01},
                                   {310, 0x00},
                                   {361, 0x21},
                                   {362, 1},
                                   {365, 4},
                                   {366, 2},
                                   {464, 0x34},
                                   {465, 0x12},
                                   {sysinfo::kChannelCount, 2},
                                   {sysinfo::kDieCapacityCode, 4},
                                   {sysinfo::kCapacityExponent, 5},
                                   {sysinfo::kDpsTableFlag, 1},
                                   {sysinfo::kGeometryFactor, 4}});
  byteorder::PutLe32(&r[28], 4096);
  byteorder::PutLe32(&r[40], 32);
  byteorder::PutLe32(&r[312], 0x80000);
  // The CE bitmap is two 32-bit halves, low half at 328 and high half at 332. Setting the top bit
  // of the high half catches a shift done in 32 bits or a sign extension.
  byteorder::PutLe32(&r[328], 0x0000F00F);
  byteorder::PutLe32(&r[332], 0x80000000);
  SystemInfoValues v = DecodeSystemInfo(r.data());
  EXPECT_EQ(v.ceCount, 8);
  EXPECT_EQ(v.ceAddressMode, 2);
  // The record holds an exponent, not a size: byte 3 is 9, and 2 to the 9th is 512.
  EXPECT_EQ(v.dramSizeMB, 512);
  EXPECT_EQ(v.diesPerFlash, 2);
  EXPECT_EQ(v.blocksPerCe, 4096u);
  EXPECT_EQ(v.sectorsPerPage, 32u);
  EXPECT_EQ(v.dashVersion, 7);
  EXPECT_TRUE(v.flashUnsupported);
  EXPECT_TRUE(v.featureFlag);
  // This flag is inverted: byte 310 being 0 makes it true, so a record of zeros has it set. The
  // 0x01 record below gives false.
  EXPECT_TRUE(v.flashDetectFlag);
  EXPECT_EQ(v.dramTestStart, 0x80000u);
  EXPECT_EQ(v.ceBitmap, 0x800000000000F00Full);
  EXPECT_EQ(v.flashFamily, 0x21);
  EXPECT_TRUE(v.dynamicCe);
  EXPECT_EQ(v.rdtLoops, 4);
  EXPECT_EQ(v.rdtFastPageLoops, 2);
  EXPECT_EQ(v.stlLogLength, 0x1234);
  EXPECT_EQ(v.channelCount, 2);
  EXPECT_EQ(v.dieCapacityCode, 4);
  EXPECT_EQ(v.capacityExponent, 5);
  EXPECT_TRUE(v.dpsTable);
  EXPECT_EQ(v.geometryFactor, 4);

  EXPECT_FALSE(DecodeSystemInfo(Record({{310, 0x01}}).data()).flashDetectFlag);
  // The version is read as decimal text from bytes 201 and 202 and ends at the first non-digit:
  // "07" gives 7, "1x" gives 1.
  EXPECT_EQ(DecodeSystemInfo(Record({{201, '1'}, {202, 'x'}}).data()).dashVersion, 1);
}

// Guards the offsets in kOwnFields against three mistakes: landing on a byte in the firmware list,
// overlapping each other, and reaching offset 476 or beyond.
TEST(SystemInfoDecodeTest, OwnPlacesLieOutsideTheFirmwaresFields) {
  // Written out by hand, one entry per byte, so a 32-bit field takes four entries. Nothing derives
  // it from the decoder: an offset newly read there must be added here too, or a clash goes
  // unnoticed.
  const std::set<int> firmware = {0,   2,   3,   6,   28,  29,  30,  31,  40,  41,  42,  43,  201, 202, 208, 209,
                                  210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 221, 222, 225, 226, 228, 229,
                                  230, 231, 232, 233, 244, 245, 252, 253, 254, 255, 256, 257, 310, 312, 313, 314,
                                  315, 328, 329, 330, 331, 332, 333, 334, 335, 361, 362, 365, 366, 464, 465};
  std::set<int> own;
  for (const auto& field : sysinfo::kOwnFields) {
    for (int i = 0; i < field.width; ++i) {
      int at = field.offset + i;
      EXPECT_EQ(firmware.count(at), 0u) << field.name;
      // insert reports false in second when the offset is already in the set, which is how an
      // overlap between two fields is found.
      EXPECT_TRUE(own.insert(at).second) << field.name << " overlaps another own field";
      EXPECT_LT(at, 476) << field.name;
    }
  }
}

TEST(SystemInfoDecodeTest, SizesSnapUnlessExactAndComputeIn64Bits) {
  EXPECT_EQ(SnapToPowerOfTwo(1000), 1024u);
  EXPECT_EQ(SnapToPowerOfTwo(1300), 1300u);  // 1.2 x 1024 < 1300 < 0.8 x 2048
  EXPECT_EQ(SnapToPowerOfTwo(819), 819u);    // 0.8 x 1024 is 819.2
  EXPECT_EQ(SnapToPowerOfTwo(820), 1024u);
  EXPECT_EQ(SnapToPowerOfTwo(1228), 1024u);
  EXPECT_EQ(SnapToPowerOfTwo(1229), 1229u);
  EXPECT_EQ(SnapToPowerOfTwo(0), 0u);
  // Small values follow the same limits: 3 lies between 2.4 (1.2 x 2) and 3.2 (0.8 x 4) and stays,
  // while 7 is above 6.4 (0.8 x 8) and becomes 8.
  EXPECT_EQ(SnapToPowerOfTwo(3), 3u);
  EXPECT_EQ(SnapToPowerOfTwo(7), 8u);

  // 1000 blocks of 1 MiB (2048 sectors).
  EXPECT_EQ(PhysicalSizeMB(1000, 2048, false), 1024u);
  EXPECT_EQ(PhysicalSizeMB(1000, 2048, true), 512u);  // rounded down to 512 blocks, not snapped
  EXPECT_EQ(PhysicalSizeMB(500, 2048, true), 500u);   // fewer than 512 blocks: as counted
  EXPECT_EQ(PhysicalSizeMB(1300, 2048, false), 1300u);
  // 4 TiB of flash: the block x sector product no longer fits 32 bits.
  EXPECT_EQ(PhysicalSizeMB(524288, 8192, false), 2097152u);
  // 2097152 blocks x 4096 sectors is 2 to the 33rd, so the exact path needs the 64-bit product as
  // well. Divided by 2048 sectors per MiB it gives 4194304.
  EXPECT_EQ(PhysicalSizeMB(0x00200000u, 4096, true), 4194304u);

  // The same 1000 x 2048 geometry, now read from the record at 208 and 212. The user size of 900
  // at 216 would snap to 1024, so getting 900 back shows that the exact rule leaves it alone.
  std::vector<uint8_t> r = Record({{226, 0x40}});
  byteorder::PutLe32(&r[208], 1000);
  byteorder::PutLe32(&r[212], 2048);
  byteorder::PutLe32(&r[216], 900);
  SystemInfoValues exact = DecodeSystemInfo(r.data());
  EXPECT_TRUE(exact.exactSize);
  EXPECT_EQ(exact.physicalSizeMB, 512u);
  EXPECT_EQ(exact.userSizeMB, 900u);
  r[226] = 0x44;  // bit 2 as well: not the exact-size rule
  EXPECT_EQ(DecodeSystemInfo(r.data()).physicalSizeMB, 1024u);
  // 0x50 adds bit 4 to 0x40; like bit 2, it turns the exact rule off and the 1000 MiB snap to 1024
  // again.
  r[226] = 0x50;
  EXPECT_EQ(DecodeSystemInfo(r.data()).physicalSizeMB, 1024u);
}

// The info value is matched whole, not bit by bit: for 0x4001, info 3 adds no zone although 1 and
// 2 each do. For 0x4001 a known info extends the message, for 0x8000 it replaces it. Unlisted IDs
// such as 6 get the general text and still name CEs.
TEST(SystemInfoDecodeTest, EveryErrorIdMessage) {
  struct Case {
    uint16_t id;
    uint32_t info;
    const char* message;
    bool namesCes;
  };
  const Case cases[] = {
      {1, 0, "     Code block program with out error, but read empty.", true},
      {2, 0, "     Code block miss.", true},
      {3, 0, "     ID page read uncorrectable.", true},
      {4, 0, "     HW_SET_FLASH_OVERDRIVE_FAIL.", true},
      {5, 0, "     ID page spare mismatch.", true},
      {7, 0, "     Firmware revision incorrect.", true},
      {8, 0, "     ID page CRC error.", true},
      {11, 0, "     Code block read abnormal.", true},
      {0x10, 0, "     HW_INIT_ERR_PLL_NOT_LOCK", false},
      {0x20, 0, "     HW_INIT_ERR_FLASH_IO_POWER_FAIL", false},
      {0x100, 0, "     HW_INIT_ERR_FLASH_READY_BUSY", false},
      {0x200, 0, "     HW_INIT_ERR_CE0_NOT_EXIST", false},
      {0x400, 0, "     HW_INIT_ERR_FLASH_NOT_SUPPORT", false},
      {0x1001, 0, "     Erase operation time out.", true},
      {0x1002, 0, "     Program operation time out.", true},
      {0x1004, 0, "     Read operation time out.", true},
      {0x4000, 0, "     HW_INIT_ERR_DDR_COMPARE_FAIL", false},
      {0x4001, 0, "     DDR ECC/CRC/UNC error.", false},
      {0x4001, 1, "     DDR ECC/CRC/UNC error.-ZONE1_DDR_ECC", false},
      {0x4001, 2, "     DDR ECC/CRC/UNC error.-ZONE2_DDR_ECC", false},
      {0x4001, 3, "     DDR ECC/CRC/UNC error.", false},
      {0x4001, 4, "     DDR ECC/CRC/UNC error.-ZONE3_DDR_ECC", false},
      {0x4001, 8, "     DDR ECC/CRC/UNC error.-ZONE3_INVALID", false},
      {0x8000, 0, "     HW_INIT_ERR_DDR_INIT_FAIL.", false},
      {0x8000, 1, "     DDR_SIZE_NO_SUPPORT", false},
      {0x8000, 2, "     DDR_WRITE_TEST_FAIL", false},
      {0x8000, 255, "     DDR_TEST_TIME_OUT", false},
      {6, 0, "Have Error happened, check Error_ID & Error_Info. !!!", true},
      {0x1003, 0, "Have Error happened, check Error_ID & Error_Info. !!!", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemInfoErrorMessage(c.id, c.info), c.message) << std::hex << c.id << " " << c.info;
    EXPECT_EQ(SystemInfoErrorNamesCes(c.id), c.namesCes) << std::hex << c.id;
  }
}

// A leading 0x00 is enough for an empty position, and so are zeros in all of bytes 1 to 3. The
// false rows each miss one pattern by a single byte.
TEST(FlashIdRulesTest, EmptyPositions) {
  struct Case {
    std::vector<uint8_t> id;
    bool empty;
  };
  const Case cases[] = {
      {{0x00, 0x3C, 0x98, 0xB3}, true},  {{0x98, 0x00, 0x00, 0x00}, true},
      {{0xFF, 0x12, 0xFF, 0xFF}, true},  // FF xx FF FF
      {{0x2C, 0x2C, 0x2C, 0x44}, true},  // three equal leading bytes
      {{0x20, 0x20, 0x20, 0x20}, true},  // blanks
      {{0xFF, 0xFF, 0xFF, 0xFF}, true},  {{0x98, 0x3C, 0x98, 0xB3}, false},
      {{0x98, 0x00, 0x00, 0x01}, false}, {{0xFF, 0x12, 0xFF, 0xFE}, false},
      {{0x2C, 0x2C, 0x44, 0x44}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsEmptyFlashId(c.id.data()), c.empty) << FlashIdText(c.id.data());
}

// Two ID patterns are recognised, and only byte 1 is rewritten: DE becomes EE, D7 becomes E7. The
// result is true also when byte 1 already holds the new value, so it means "pattern matched", not
// "bytes changed".
TEST(FlashIdRulesTest, AdjustedIds) {
  struct Case {
    std::vector<uint8_t> in;
    uint8_t byte1;
    bool adjusted;
  };
  const Case cases[] = {
      {{0x98, 0xEE, 0x95, 0x32, 0x7A, 0x55, 0x0A}, 0xEE, true},
      {{0x98, 0xDE, 0x95, 0x32, 0x7A, 0x55, 0x0A}, 0xEE, true},
      {{0x98, 0xDE, 0x95, 0x32, 0x7A, 0x55, 0x0B}, 0xDE, false},  // all seven bytes count
      {{0x98, 0xD7, 0x94, 0x32, 0x76, 0x55, 0x99}, 0xE7, true},   // any seventh byte
      {{0x98, 0xE7, 0x94, 0x32, 0x76, 0x55, 0x00}, 0xE7, true},
      {{0x98, 0xD7, 0x94, 0x32, 0x76, 0x56, 0x00}, 0xD7, false},
      {{0x2C, 0x84, 0x64, 0x54, 0xA9, 0x00, 0x00}, 0x84, false},
  };
  for (const Case& c : cases) {
    // AdjustFlashId writes into the buffer it is given, so it works on a copy and the input stays
    // available for the failure text.
    std::vector<uint8_t> id = c.in;
    EXPECT_EQ(AdjustFlashId(id.data()), c.adjusted) << FlashIdText(c.in.data());
    EXPECT_EQ(id[1], c.byte1);
  }
}

// IDs are compared as two numbers, the first eight hexadecimal digits and the next six, each under
// its part of the mask. The device text contains blanks throughout, so they must be dropped before
// the split.
TEST(FlashIdRulesTest, MaskCompareEightPlusSix) {
  const std::string device = "98 3c 98 b3 76 72 08";
  struct Case {
    std::string expected;
    std::string mask;
    bool maskBlanks;
    bool match;
  };
  // In the blank-typed mask the first eight characters are "FF FF FF", and reading stops at the
  // blank, leaving 0xFF. Only b3 and 08 are then compared, so 99 against 98 passes. With
  // maskBlanks true the blanks are removed first and the same ID is rejected.
  const Case cases[] = {
      {"983c98b3767208", "FFFFFFFFFFFFFF", false, true},
      {"983C98B3767208", "FFFFFFFFFFFFFF", false, true},  // case ignored
      {"98 3c 98 b3 76 72 09", "FFFFFFFFFFFFFF", false, false},
      {"98 3c 98 b3 76 72 09", "FFFFFFFFFFFF00", false, true},  // last byte masked out
      {"983c98b4767208", "FFFFFF00FFFFFF", false, true},        // fourth byte masked out
      {"983c98b4767208", "FFFFFFFFFFFFFF", false, false},
      {"2c847208000000", "", false, true},    // empty mask: everything matches
      {"", "FFFFFFFFFFFFFF", false, false},   // empty recipe ID reads as zeros
      {"983c98b3", "FFFFFFFF", false, true},  // short texts: missing parts are 0
      {"983c98b3", "FFFFFFFFFFFFFF", false, false},
      // A mask typed with blanks and used as typed reads as FF / FF: only the last
      // byte of each half is compared.
      {"993c98b3767208", "FF FF FF FF FF FF FF", false, true},
      {"993c98b3767208", "FF FF FF FF FF FF FF", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FlashIdsMatchUnderMask(c.expected, device, c.mask, c.maskBlanks), c.match)
        << "'" << c.expected << "' mask '" << c.mask << "'";
}

}  // namespace
