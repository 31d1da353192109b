// IDENTIFY text as the engine, the run layer and the main page keep and show it:
// one rule (byte pairs swapped, cut at the first zero byte, blanks cut from both
// ends), and the slot boxes' lines of ten on top of it.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "device/layouts/IdentifyLayout.h"

namespace {

// A page whose serial field holds `text` (padded with `pad`) in ATA order.
std::array<uint8_t, 512> WithSerial(std::string text, char pad = ' ') {
  std::array<uint8_t, 512> page{};
  text.resize(static_cast<size_t>(identify::kSerial.length), pad);
  for (size_t i = 0; i < text.size(); i += 2) {
    page[static_cast<size_t>(identify::kSerial.offset) + i] = static_cast<uint8_t>(text[i + 1]);
    page[static_cast<size_t>(identify::kSerial.offset) + i + 1] = static_cast<uint8_t>(text[i]);
  }
  return page;
}

TEST(IdentifyTextTest, OneRuleForTheFieldsText) {
  const struct {
    const char* name;
    std::string field;  // as the drive means it, before the swap
    char pad;
    const char* text;
  } cases[] = {
      {"blank padded", "QXS0000000000001", ' ', "QXS0000000000001"},
      {"leading blanks", "    SN0042", ' ', "SN0042"},
      {"zero padded", "SN0042", '\0', "SN0042"},
      {"cut at the first zero", std::string("AB\0CD", 5), ' ', "AB"},
      {"tab, CR and LF are blanks", "\tSN 42\r\n", ' ', "SN 42"},
      {"blanks inside stay", "QX  SSD", ' ', "QX  SSD"},
      {"all blank", "", ' ', ""},
      {"all zero", "", '\0', ""},
      {"every byte used", "01234567890123456789", ' ', "01234567890123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = WithSerial(c.field, c.pad);
    EXPECT_EQ(identify::TrimmedText(page.data(), identify::kSerial), c.text);
  }
}

TEST(IdentifyTextTest, SlotBoxLinesOfTen) {
  const struct {
    const char* name;
    std::string field;
    char pad;
    size_t count;
    const char* text;
  } cases[] = {
      {"two lines", "QXS0000000000001", ' ', 20, "QXS0000000*000001"},
      {"a blank second line keeps its mark", "QX SSD", ' ', 20, "QX SSD    *"},
      {"zero padding ends the text", "QX SSD", '\0', 20, "QX SSD"},
      {"a zero right after ten characters", "0123456789", '\0', 20, "0123456789"},
      {"first line only", "01234567890123456789", ' ', 10, "0123456789"},
      {"leading blanks cut", "  AB", ' ', 20, "AB      *"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = WithSerial(c.field, c.pad);
    EXPECT_EQ(identify::LinedText(page.data(), identify::kSerial, c.count), c.text);
  }
}

}  // namespace
