#include "legacy/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using legacy::Base64Decode;
using legacy::Base64EncodeLine;

std::string Decode(std::string text, size_t* length = nullptr) {
  std::vector<uint8_t> buffer(text.begin(), text.end());
  const size_t n = Base64Decode(buffer.data(), buffer.size());
  if (length) *length = n;
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

// The test vectors of RFC 4648, section 10, both ways.
TEST(Base64, StandardVectorsEncodeAndDecode) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64EncodeLine(plain), encoded) << plain;
    EXPECT_EQ(Decode(encoded), plain) << encoded;
  }
  EXPECT_EQ(Base64EncodeLine("abc"), "YWJj");
  EXPECT_EQ(Base64EncodeLine("a"), "YQ==");
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (size_t cut = 253; cut <= 256; ++cut) {
    const std::string part = all.substr(0, cut);
    const std::string encoded = Base64EncodeLine(part);
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(Decode(encoded), part);
  }
  EXPECT_EQ(Base64EncodeLine(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(Base64, TextWithoutPadsDecodesThreeBytesPerGroup) {
  size_t length = 0;
  EXPECT_EQ(Decode("YWJjZGVm", &length), "abcdef");
  EXPECT_EQ(length, 6u);
}

TEST(Base64, InvalidInputDecodesToNothing) {
  const char* invalid[] = {
      "Zg",        // length not a multiple of 4
      "Zm9",       //
      "Zm9v!A==",  // a character outside the alphabet
      "Zm 9v",     // a blank
      "Zm9v\n",    // a line end
      "====",      // nothing but pads
      "Z===",      // three pads
      "Zg==Zm9v",  // a pad before the end
      "Z=g=",      // a pad inside the last group
  };
  for (const char* text : invalid) {
    size_t length = 99;
    Decode(text, &length);
    EXPECT_EQ(length, 0u) << text;
  }
}

}  // namespace
