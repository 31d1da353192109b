// The U2A conversion, block by block: every family, every protocol code, both
// block I/O layouts, and blocks that must pass unchanged (other families, and codes
// without a pass-through counterpart).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/DriveCommand.h"
#include "platform/MockTransport.h"

namespace {

struct Case {
  const char* what;
  const char* in;
  const char* out;
  BlockIoLayout layout = BlockIoLayout::B;
};

std::vector<uint8_t> Block(const char* hex) {
  std::vector<uint8_t> bytes = plat::HexBytes(hex);
  bytes.resize(16, 0);
  return bytes;
}

TEST(U2AConversionTest, EveryFamilyConvertsToItsPassThroughBlock) {
  const Case cases[] = {
      // ATA tunnel -> ATA PASS-THROUGH(12)
      {"IDENTIFY", "08 F2 71 01 EC 00 01 00 00 00 A0 01", "A1 08 0E 00 01 00 00 00 A0 EC 00 00 00 00 00 00"},
      {"WRITE DMA 8 sectors at 0x1000", "08 F2 71 89 CA 00 08 00 10 00 E0 08",
       "A1 16 06 00 08 00 10 00 E0 CA 00 00 00 00 00 00"},
      {"READ DMA", "08 F2 71 88 C8 00 08 00 10 00 E0 08", "A1 14 0E 00 08 00 10 00 E0 C8"},
      {"FLUSH CACHE, non-data", "08 F2 71 00 E7 00 00 00 00 00 A0 00", "A1 06 00 00 00 00 00 00 A0 E7"},
      {"non-data with a transfer count: count from byte 11", "08 F2 71 00 21 46 00 01 02 03 A0 05",
       "A1 06 0E 46 05 01 02 03 A0 21"},
      {"vendor write, PIO out", "08 F2 71 03 31 21 02 11 22 33 A0 02", "A1 0A 06 21 02 11 22 33 A0 31"},
      {"protocol code 9 is PIO out like 3", "08 F2 71 09 31 01 01 00 20 00 A0 01", "A1 0A 06 01 01 00 20 00 A0 31"},
      {"GetFlashID, vendor read", "08 F2 71 01 21 14 01 00 00 03 A0 01", "A1 08 0E 14 01 00 00 03 A0 21"},

      // Board control -> return response information, whatever the sub-code
      {"card detect", "08 F2 50 00 00 00 00 00 00 00 00 01", "A1 1E 2E 00 01"},
      {"DEVSLP with argument", "08 F2 50 05 02", "A1 1E 2E 00 01"},
      {"get current", "08 F2 50 20 00 00 00 00 00 00 00 01 FF FF FF FF", "A1 1E 2E 00 01"},
      // Block I/O -> ATA PASS-THROUGH(16)
      {"READ DMA EXT layout B, 8 sectors at 0x1000, device LBA bit", "08 F2 48 25 08 00 00 10 00 00 00 00",
       "85 15 0E 00 00 00 08 00 00 00 10 00 00 40 25 00"},
      {"WRITE DMA EXT layout B, every byte distinct", "08 F2 48 35 34 12 A1 A2 A3 A4 A5 A6",
       "85 17 06 00 00 12 34 A4 A1 A5 A2 A6 A3 40 35 00"},
      {"READ SECTORS EXT layout B", "08 F2 48 24 01 00 01 00 00 00 00 00",
       "85 09 0E 00 00 00 01 00 01 00 00 00 00 40 24"},
      {"WRITE SECTORS EXT layout B", "08 F2 48 34 01 00 01 00 00 00 00 00",
       "85 0B 06 00 00 00 01 00 01 00 00 00 00 40 34"},
      {"block I/O command 00 is non-data", "08 F2 48 00", "85 07 00 00 00 00 00 00 00 00 00 00 00 40"},
      // Layout A by its own positions: [4] count, [5..10] LBA, [11] count again
      {"READ DMA EXT layout A, 128 sectors at 0x123456789A", "08 F2 48 25 80 9A 78 56 34 12 00 80",
       "85 15 0E 00 00 00 80 34 9A 12 78 00 56 40 25 00", BlockIoLayout::A},
      {"WRITE DMA EXT layout A, every LBA byte distinct", "08 F2 48 35 10 A1 A2 A3 A4 A5 A6 10",
       "85 17 06 00 00 00 10 A4 A1 A5 A2 A6 A3 40 35 00", BlockIoLayout::A},
      {"layout only matters for block I/O", "08 F2 71 01 EC 00 01 00 00 00 A0 01", "A1 08 0E 00 01 00 00 00 A0 EC",
       BlockIoLayout::A},
      // Anything else passes unchanged
      {"INQUIRY", "12 00 00 00 32", "12 00 00 00 32"},
      {"board information page", "08 F2 A0", "08 F2 A0"},
      {"card power", "08 F2 84 01 02 03 04 00 01", "08 F2 84 01 02 03 04 00 01"},
      {"tester reset", "08 F2 90 80 00 05", "08 F2 90 80 00 05"},
      {"ATA PASS-THROUGH(16) already", "85 12 00 00 00 00 00 00 00 00 00 00 00 00 08",
       "85 12 00 00 00 00 00 00 00 00 00 00 00 00 08"},
      {"other second byte", "08 F3 71 01 EC 00 01 00 00 00 A0 01", "08 F3 71 01 EC 00 01 00 00 00 A0 01"},
      {"TEST UNIT READY", "00", "00"},
      // A protocol code or block I/O command the bridge form has no counterpart for
      // stays as it is: converted, its protocol field would read 0, an ATA hard reset.
      {"unknown tunnel protocol code", "08 F2 71 42 EC 05 01 02 03 04 A0 01", "08 F2 71 42 EC 05 01 02 03 04 A0 01"},
      {"unknown block I/O command", "08 F2 48 99 01 00 02", "08 F2 48 99 01 00 02"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = Block(c.in);
    CDriveCommand::ConvertCdbForU2A(block.data(), c.layout);
    EXPECT_EQ(plat::HexText(block), plat::HexText(Block(c.out))) << c.what;
  }
}

TEST(U2AConversionTest, LayoutAAndLayoutBOfTheSameTransferConvertAlike) {
  // 200 sectors at LBA 0x0000_1234_5678: the bridge must see one and the same command.
  std::vector<uint8_t> a = Block("08 F2 48 25 C8 78 56 34 12 00 00 C8");
  std::vector<uint8_t> b = Block("08 F2 48 25 C8 00 78 56 34 12 00 00");
  CDriveCommand::ConvertCdbForU2A(a.data(), BlockIoLayout::A);
  CDriveCommand::ConvertCdbForU2A(b.data(), BlockIoLayout::B);
  EXPECT_EQ(plat::HexText(a), plat::HexText(b));
}

}  // namespace
