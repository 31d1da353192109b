// A generated firmware image taken through the drive's ISP commands on a
// simulated tester slot: the PRAM code into program RAM (with the CRC check of
// each section), the jump into it, the normal code into flash, the jump into the
// new firmware, and the read-back; the drive then reports the image's names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/DriveCommand.h"
#include "sim/FirmwareImageBuilder.h"
#include "sim/SimBytes.h"
#include "sim/SimTestLine.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

class SimIspImageTest : public ::testing::Test {
 protected:
  SimIspImageTest()
      : line_("[line]\nslots = 1\nmode = tester\n[slot 1]\nstate = boot\nboot_ms = 100\njump_ms = 500\n"),
        cmd_(line_.slot(1).DriveNumber(), line_.Mode()) {}

  void Key() { ASSERT_EQ(cmd_.AP_Key(true), 1); }
  bool Target(uint32_t address, uint32_t bytes) {
    std::vector<uint8_t> block(512, 0);
    sim::PutLe32(block.data(), address);
    sim::PutLe32(block.data() + 4, bytes);
    return cmd_.DirectWriteSRAM(block.data(), 1, 0, 0);
  }
  std::string RunningName() {
    uint8_t reply[16] = {};
    EXPECT_TRUE(cmd_.GetICFWName(reply));
    return sim::GetAtaText(reply, 8);
  }
  void Jump() {
    Key();
    ASSERT_TRUE(cmd_.JumpToBoot());
    line_.clock().Advance(600);
  }

  simtest::SimTestLine line_;
  CDriveCommand cmd_;
};

TEST_F(SimIspImageTest, ImageNamesReportedOnceTheDriveRunsThem) {
  sim::FirmwareImageSpec spec;
  spec.name = "SBFM2.00";
  spec.burnerName = "SBBM01.0";
  std::vector<uint8_t> image = sim::BuildImage(spec);
  const uint32_t pram = Be32(&image[7]);
  const uint32_t normal = Be32(&image[14]);
  line_.clock().Advance(200);
  EXPECT_EQ(RunningName(), "SBRM03.0");

  // PRAM code: the head as seed, then sections 0 and 1 in 64 KiB pieces.
  Key();
  ASSERT_TRUE(cmd_.Vender_Send_Seed(&image[512], 32));
  size_t source = 0x4200;
  for (int h = 0; h < 2; ++h) {
    const uint32_t address = sim::GetLe32(&image[512 + 8 * h]);
    const uint32_t length = sim::GetLe32(&image[512 + 8 * h + 4]);
    for (uint32_t done = 0; done < length; done += 0x10000) {
      const uint32_t bytes = std::min<uint32_t>(0x10000, length - done);
      Key();
      ASSERT_TRUE(Target(address + done, bytes));
      Key();
      ASSERT_TRUE(cmd_.ISPProgramPRAM(&image[source + done], bytes / 512, true));
    }
    source += length;
    // The CRC check of the whole section.
    Key();
    ASSERT_TRUE(Target(address, length));
    std::vector<uint8_t> crc(512, 0);
    ASSERT_TRUE(cmd_.Vender_Check_CRC(crc.data(), 1));
    EXPECT_EQ(sim::GetLe32(&crc[8]), 0x55AA55AAu) << h;
  }
  // A section never written fails its check.
  Key();
  ASSERT_TRUE(Target(0x00800000, 0x200));
  std::vector<uint8_t> crc(512, 0);
  ASSERT_TRUE(cmd_.Vender_Check_CRC(crc.data(), 1));
  EXPECT_EQ(sim::GetLe32(&crc[8]), 0u);

  Jump();
  EXPECT_EQ(RunningName(), "SBBM01.0");

  // Normal code: its head as seed, the data in blocks of 128 sectors, programmed.
  const uint8_t* head = &image[512 + pram];
  const uint8_t* data = head + 0x4000;
  const uint32_t sectors = normal / 512 - 32;
  Key();
  ASSERT_TRUE(cmd_.Vender_Send_Seed(head, 32));
  uint32_t blocks = 0;
  for (uint32_t done = 0; done < sectors; done += 128, ++blocks) {
    Key();
    ASSERT_TRUE(cmd_.Vender_Send_Binfile(data + done * 512, std::min<uint32_t>(128, sectors - done), blocks, true));
  }
  uint8_t detect[16] = {};
  ASSERT_TRUE(cmd_.CardDetect(detect, 16));
  EXPECT_EQ(detect[14], 0xBB);
  Key();
  ASSERT_TRUE(cmd_.ISPProgramFlash());
  line_.clock().Advance(2500);
  std::vector<uint8_t> back(128 * 512, 0);
  Key();
  ASSERT_TRUE(cmd_.ISPVerifyFlash(back.data(), 128, 1, 1));
  EXPECT_EQ(0, std::memcmp(back.data(), data + 128 * 512, back.size()));

  Jump();
  EXPECT_EQ(RunningName(), "SBFM2.00");
  // A start from power keeps the programmed firmware.
  line_.slot(1).Drive().Restart();
  line_.clock().Advance(200);
  EXPECT_EQ(RunningName(), "SBFM2.00");
}

}  // namespace
