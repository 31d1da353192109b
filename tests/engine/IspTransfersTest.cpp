// How an image is cut into ISP transfers: the 64 KiB loops of a section, the
// normal code's blocks for flash, the DOWNLOAD MICROCODE transfers with their
// zero padding, and the refusals of section tables and normal-code sizes that
// would read outside the image or send less than the firmware.
#include <gtest/gtest.h>

#include <vector>

#include "device/ByteOrder.h"
#include "engine/rules/IspTransfers.h"
#include "sim/FirmwareImageBuilder.h"

namespace {

// The four fields of a transfer that these tests compare, as an aggregate so that the expected
// lists can be written as plain braces.
struct T {
  uint32_t source, sectors, loop;
  bool remainder;
};
// Keeps the order and number of the transfers, so comparing the result with an expected list also
// catches a missing, extra or misplaced one.
std::vector<T> Plain(const std::vector<isp::Transfer>& in) {
  std::vector<T> out;
  for (const auto& t : in) out.push_back({t.source, t.sectors, t.loop, t.remainder});
  return out;
}
// Has to stay in the namespace of T: the vector comparison finds it there by argument-dependent
// lookup.
bool operator==(const T& a, const T& b) {
  return a.source == b.source && a.sectors == b.sectors && a.loop == b.loop && a.remainder == b.remainder;
}
// GoogleTest finds this by its name and signature and uses it to show the fields when a comparison
// fails.
void PrintTo(const T& t, std::ostream* os) {
  *os << "{" << t.source << "," << t.sectors << "," << t.loop << "," << t.remainder << "}";
}

// A full loop is 128 sectors, and only a shorter last one is marked as remainder. 197120 bytes are
// 3 x 65536 + 512, so loop 3 starts at s + 196608 with one sector; an exact multiple of 65536 gets
// no remainder entry.
TEST(IspTransfersTest, LoopsOfASection) {
  const uint32_t s = 0x4200;
  struct Case {
    uint32_t bytes;
    std::vector<T> expected;
  } cases[] = {
      {0, {}},
      {512, {{s, 1, 0, true}}},
      {3 * 65536, {{s, 128, 0, false}, {s + 65536, 128, 1, false}, {s + 131072, 128, 2, false}}},
      {197120, {{s, 128, 0, false}, {s + 65536, 128, 1, false}, {s + 131072, 128, 2, false}, {s + 196608, 1, 3, true}}},
      {131072, {{s, 128, 0, false}, {s + 65536, 128, 1, false}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(isp::LoopTransfers(s, c.bytes)), c.expected) << c.bytes;
}

TEST(IspTransfersTest, TargetBlockCarriesAddressAndCount) {
  // 196608 is 0x30000, so the address stored is 0x00230000.
  const std::vector<uint8_t> block = isp::TargetBlock(0x00200000 + 196608, 512);
  ASSERT_EQ(block.size(), 512u);
  EXPECT_EQ(byteorder::GetLe32(block.data()), 0x00230000u);
  EXPECT_EQ(byteorder::GetLe32(block.data() + 4), 512u);
  for (size_t i = 8; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;
}

TEST(IspTransfersTest, SectionTablesThatDoNotFitAreRefused) {
  sim::FirmwareImageSpec spec;
  spec.sections = {{{0x0, 0x10000}, {0x100000, 0x8200}}};
  std::vector<uint8_t> image = sim::BuildImage(spec);
  // The PRAM size is stored big-endian at byte 7, unlike the little-endian section table.
  const uint32_t pram = byteorder::GetBe32(&image[7]);
  isp::SectionPlan plan;
  std::string error;
  ASSERT_TRUE(isp::PlanSections(image.data(), static_cast<uint32_t>(image.size()), pram, plan, error)) << error;
  EXPECT_EQ(plan.source[0], 0x4200u);
  EXPECT_EQ(plan.source[1], 0x4200u + 0x10000u);
  // Sections 2 to 5 are empty and do not move the source on, so section 6 starts where section 1
  // ends.
  EXPECT_EQ(plan.source[6], 0x4200u + 0x18200u);

  // One byte more in section 1 than the PRAM code holds; and a length that wraps
  // a 32-bit sum.
  for (uint32_t length : {0x8201u, 0xFFFFF000u}) {
    std::vector<uint8_t> bad = image;
    // Table entries are 8 bytes from offset 512 with the length in the second four, so this is
    // section 1's length. With section 0's 0x10000, 0xFFFFF000 wraps to 0xF000, which would seem
    // to fit.
    byteorder::PutLe32(&bad[512 + 8 + 4], length);
    EXPECT_FALSE(isp::PlanSections(bad.data(), static_cast<uint32_t>(bad.size()), pram, plan, error)) << length;
    EXPECT_NE(error.find("BIN image"), std::string::npos) << error;
  }
}

TEST(IspTransfersTest, FlashBlocksOfTheNormalCode) {
  const uint32_t pram = 0x8000;
  // The first byte behind the PRAM code, which itself starts at 0x4200.
  const uint32_t s = 0x4200 + pram;
  struct Case {
    uint32_t normal;
    std::vector<T> expected;
  } cases[] = {
      {0x4000, {}},
      {0x4000 + 128 * 512, {{s, 128, 0, false}}},
      {0x4000 + 129 * 512, {{s, 128, 0, false}, {s + 65536, 1, 1, true}}},
  };
  for (const Case& c : cases) {
    isp::FlashPlan plan;
    std::string error;
    const uint32_t length = 512 + pram + c.normal;
    ASSERT_TRUE(isp::PlanFlash(length, pram, c.normal, plan, error)) << error;
    // The first 16 KiB, 32 sectors, are not part of the blocks: 161 sectors of normal code leave
    // 129, cut into 128 and 1.
    EXPECT_EQ(plan.sectors, c.normal / 512 - 32);
    EXPECT_EQ(Plain(plan.blocks), c.expected) << c.normal;
  }
  // Under 16 KiB, not whole sectors, or past the image: refused.
  for (uint32_t normal : {0x4000u - 512, 0x4000u + 1000, 0u}) {
    isp::FlashPlan plan;
    std::string error;
    // The image length agrees with each size here, so the refusal comes from the size itself.
    EXPECT_FALSE(isp::PlanFlash(512 + pram + normal, pram, normal, plan, error)) << normal;
    EXPECT_FALSE(error.empty());
  }
  isp::FlashPlan plan;
  std::string error;
  EXPECT_FALSE(isp::PlanFlash(512 + pram + 0x4000, pram, 0x4000 + 512, plan, error)) << "past the image";
}

TEST(IspTransfersTest, MicrocodeTransfersPadTheLastBlockAndSendNothingEmpty) {
  // 70000 bytes are 136 whole blocks and 368 bytes, rounded up to 137 blocks: 128 and 9.
  const std::vector<isp::MicrocodeTransfer> plan = isp::PlanMicrocode(70000);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].blockOffset, 0u);
  EXPECT_EQ(plan[0].blocks, 128u);
  EXPECT_FALSE(plan[0].remainder);
  EXPECT_EQ(plan[1].blockOffset, 128u);
  EXPECT_EQ(plan[1].blocks, 9u);
  EXPECT_TRUE(plan[1].remainder);

  std::vector<uint8_t> image(70000, 0xA5);
  const std::vector<uint8_t> last = isp::MicrocodeData(image.data(), 70000, plan[1]);
  ASSERT_EQ(last.size(), 9u * 512);
  // 4464 of the last transfer's 4608 bytes come from the image; the other 144 must be zero, which
  // the 0xA5 fill makes visible.
  const size_t inImage = 70000 - 128 * 512;
  for (size_t i = 0; i < last.size(); ++i) ASSERT_EQ(last[i], i < inImage ? 0xA5 : 0x00) << i;

  const std::vector<isp::MicrocodeTransfer> whole = isp::PlanMicrocode(2 * 128 * 512);
  ASSERT_EQ(whole.size(), 2u) << "no empty last transfer";
  EXPECT_EQ(whole[1].blockOffset, 128u);
  EXPECT_EQ(whole[1].blocks, 128u);
}

}  // namespace
