// The box's bytes as UTF-8: the Big5 degree sign of the burn-in pass text, the
// other bytes above 0x7F as the code points of their values, ASCII as it is.
#include "platform/BoxText.h"

#include <gtest/gtest.h>

namespace {

TEST(BoxText, BytesBecomeTheCharactersTheyMean) {
  const struct {
    std::string bytes, utf8;
  } cases[] = {
      {"Pass", "Pass"},
      {"T(\xA2\x58"
       "C)",
       "T(\xC2\xB0"
       "C)"},
      {"\xA2\x58", "\xC2\xB0"},
      {"\xA2", "\xC2\xA2"},  // half a pair at the end
      {"Caf\xE9", "Caf\xC3\xA9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::BoxTextToUtf8(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
