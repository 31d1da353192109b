// Identity texts and the flash-ID mismatch texts of the Flash ID dialog.
#include "ui/mainpage/FlashIdText.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace mainpage;

namespace {

// Checks the drive identity texts and the flash-ID mismatch list against tables built by hand.
// PutAta pads a text with spaces to the field length, then swaps the bytes of each pair, as ATA
// identify strings are stored: "FW1.0" in 8 bytes becomes "WF.1 0" and two spaces. The length must
// be even, because each step reads and writes two bytes.
void PutAta(std::array<uint8_t, 512>& id, size_t off, size_t len, const char* text) {
  std::string padded(text);
  padded.resize(len, ' ');
  for (size_t k = 0; k < len; k += 2) {
    id[off + k] = static_cast<uint8_t>(padded[k + 1]);
    id[off + k + 1] = static_cast<uint8_t>(padded[k]);
  }
}

TEST(FlashIdText, IdentityTexts) {
  std::array<uint8_t, 512> id{};
  PutAta(id, 20, 20, "  SN0042");
  PutAta(id, 46, 8, "FW1.0");
  PutAta(id, 54, 40, "QX SSD 256");
  IdentifyTexts t = DecodeIdentifyTexts(id);
  EXPECT_EQ(t.serial, "SN0042");
  EXPECT_EQ(t.firmware, "FW1.0");
  EXPECT_EQ(t.model, "QX SSD 256");
  PutAta(id, 46, 8, "sbfs0001");
  EXPECT_EQ(DecodeIdentifyTexts(id).firmware, " - -");
  // A blank serial outranks the other fields: model and firmware still hold text here, yet all
  // three read "Not ROM Mode".
  PutAta(id, 20, 20, "");
  t = DecodeIdentifyTexts(id);
  EXPECT_EQ(t.serial, "Not ROM Mode");
  EXPECT_EQ(t.firmware, "Not ROM Mode");
  EXPECT_EQ(t.model, "Not ROM Mode");
}

TEST(FlashIdText, MismatchTexts) {
  std::array<uint8_t, 512> table{};
  const uint8_t own[7] = {0x98, 0x3c, 0xa8, 0x93, 0x7a, 0x64, 0x00};
  const uint8_t other[7] = {0x2c, 0x84, 0x64, 0x54, 0xa9, 0x00, 0x00};
  for (int ce : {0, 1, 9}) std::memcpy(&table[ce * 8], own, 7);
  for (int ce : {2, 5, 8, 15}) std::memcpy(&table[ce * 8], other, 7);
  table[1 * 8 + 7] = 0xff;  // the eighth byte is not part of the ID
  // CE 3, 4, 6, 7, 10-14 absent (all zero).
  auto names = [](int ce) { return ce == 5 || ce == 15 ? "F" + std::to_string(ce % 2) : std::string(); };
  // The expected ID is lower case and CE 0 still matches, so letter case must not count.
  const FlashIdTable t = BuildFlashIdTable(table, "98 3c a8 93 7a 64 00", names);
  EXPECT_EQ(t.ids[0], "98 3C A8 93 7A 64 00");
  EXPECT_EQ(t.ids[1], "98 3C A8 93 7A 64 00");
  EXPECT_EQ(t.ids[3], "00 00 00 00 00 00 00");
  // CE 0-7 fall under CH0 and 8-15 under CH1. Brackets appear only for a non-empty name, and
  // absent CEs are not listed.
  EXPECT_EQ(t.error, "CH0: 2, 5(F1), CH1: 8, 15(F1), ");

  const FlashIdTable onlyCh1 = BuildFlashIdTable(table, "2C 84 64 54 A9 00 00", nullptr);
  EXPECT_EQ(onlyCh1.error, "CH0: 0, 1, CH1: 9, ");
  std::array<uint8_t, 512> clean{};
  EXPECT_EQ(BuildFlashIdTable(clean, "98 3C A8 93 7A 64 00", nullptr).error, "");
}

}  // namespace
