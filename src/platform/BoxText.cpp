/*
 * Converts in one pass, trying the two-byte degree sign before single bytes.
 */
#include "platform/BoxText.h"

namespace plat {

std::string BoxTextToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (bytes.substr(i, kBoxDegreeSign.size()) == kBoxDegreeSign) {
      out += "\xC2\xB0";
      // Steps over the pair's second byte, 0x58, which would otherwise also come out as 'X'.
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace plat
