// Sense data of ATA PASS-THROUGH commands: both formats, where the registers sit in
// each, which answers report a completed command, and sense data that is short or
// malformed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/AtaReturnSense.h"
#include "platform/MockTransport.h"

namespace {

// The register reply of a drive that answered 50 with LBA mid/high F4 2C.
const char* kRegisters = "09 0C 00 00 00 01 00 00 00 F4 00 2C A0 50";

// Completion and registers are checked separately because neither implies the other. An aborted
// command (key 0B) still hands over its registers, and a descriptor cut short still reports
// completion through its key and 00/1D while yielding none.
TEST(AtaReturnSenseTest, RegistersAndCompletionFromBothFormats) {
  struct Case {
    const char* what;
    const char* sense;
    // Taken from byte 1 in descriptor format and byte 2 in fixed format. It is 0 for empty sense
    // and for an unknown response code, even where byte 1 holds 01.
    uint8_t key;
    // True in the rows with key 0 or 1 together with ASC/ASCQ 00/1D. Key 1 with 18/00, or with
    // sense too short to reach the ASC, is not enough.
    bool completion;
    // Written in the 14-byte descriptor form for fixed sense too: count 08 and LBA bytes 10 20 30
    // land at offsets 5, 7, 9 and 11, and the extend bit becomes 01 at offset 2.
    const char* registers;  // nullptr: none
  } cases[] = {
      {"descriptor, recovered error", "72 01 00 1D 00 00 00 0E 09 0C 00 00 00 01 00 00 00 F4 00 2C A0 50", 1, true,
       kRegisters},
      {"descriptor, no sense", "72 00 00 1D 00 00 00 0E 09 0C 00 00 00 01 00 00 00 F4 00 2C A0 50", 0, true,
       kRegisters},
      {"descriptor, deferred", "73 01 00 1D 00 00 00 0E 09 0C 00 00 00 01 00 00 00 F4 00 2C A0 50", 1, true,
       kRegisters},
      {"descriptor after another descriptor",
       "72 01 00 1D 00 00 00 1A 00 0A 80 00 00 00 00 00 00 00 00 00 09 0C 00 00 00 01 00 00 00 F4 00 2C A0 50", 1, true,
       kRegisters},
      {"descriptor, a refused command keeps its registers",
       "72 0B 00 1D 00 00 00 0E 09 0C 00 04 00 01 00 00 00 00 00 00 A0 51", 0x0B, false,
       "09 0C 00 04 00 01 00 00 00 00 00 00 A0 51"},
      {"descriptor, other ASC: not a completion", "72 01 18 00 00 00 00 00", 1, false, nullptr},
      {"descriptor cut short: the registers are not taken", "72 01 00 1D 00 00 00 0E 09 0C 00 00 00 01", 1, true,
       nullptr},
      {"descriptor longer than the additional length says",
       "72 01 00 1D 00 00 00 04 09 0C 00 00 00 01 00 00 00 00 00 00 A0 50", 1, true, nullptr},
      {"descriptor 09 too short to hold the registers", "72 01 00 1D 00 00 00 06 09 04 00 00 00 01", 1, true, nullptr},
      // Fixed: [3] error, [4] status, [5] device, [6] count, [8] bit 7 extend,
      // [9] LBA low, [10] mid, [11] high.
      {"fixed, recovered error", "70 00 01 00 50 A0 01 0A 00 00 F4 2C 00 1D", 1, true, kRegisters},
      {"fixed with VALID, extend", "F0 00 01 04 51 E0 08 0A 80 10 20 30 00 1D", 1, true,
       "09 0C 01 04 00 08 00 10 00 20 00 30 E0 51"},
      {"fixed, aborted command", "70 00 0B 04 51 A0 00 0A 00 00 00 00 00 1D", 0x0B, false,
       "09 0C 00 04 00 00 00 00 00 00 00 00 A0 51"},
      {"fixed, not ready", "70 00 02 00 00 00 00 0A 00 00 00 00 04 00", 2, false, nullptr},
      {"fixed without ASC", "70 00 01 00 00 00 00 04", 1, false, nullptr},
      {"unknown response code", "7F 01 00 1D 00 00 00 0E 09 0C 00 00 00 01 00 00 00 F4 00 2C A0 50", 0, false, nullptr},
      {"empty", "", 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SenseSummary s = DecodeSense(plat::HexBytes(c.sense));
    EXPECT_EQ(s.key, c.key);
    EXPECT_EQ(s.ReportsCompletion(), c.completion);
    // Fatal on a mismatch, since the next line dereferences the optional; the remaining rows are
    // then not run.
    ASSERT_EQ(s.registers.has_value(), c.registers != nullptr);
    if (c.registers) { EXPECT_EQ(plat::HexText(s.registers->data(), s.registers->size()), c.registers); }
  }
}

TEST(AtaReturnSenseTest, DescriptorSenseReadsBackAsLaid) {
  AtaRegisterReply registers{};
  const std::vector<uint8_t> bytes = plat::HexBytes(kRegisters);
  // std::copy checks no bounds, so kRegisters must not be longer than the reply array.
  std::copy(bytes.begin(), bytes.end(), registers.begin());
  const std::vector<uint8_t> sense = DescriptorSenseWithRegisters(scsisense::kRecoveredError, 0x00, 0x1D, registers);
  // The bytes are compared before decoding, so that matching mistakes in builder and decoder
  // cannot cancel out. The additional length 0E is the 14 bytes of the one descriptor after the
  // 8-byte header.
  EXPECT_EQ(plat::HexText(sense), std::string("72 01 00 1D 00 00 00 0E ") + kRegisters);
  const SenseSummary s = DecodeSense(sense);
  EXPECT_TRUE(s.descriptorFormat);
  EXPECT_TRUE(s.ReportsCompletion());
  ASSERT_TRUE(s.registers.has_value());
  EXPECT_EQ(*s.registers, registers);
}

}  // namespace
