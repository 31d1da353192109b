/*
 * Encodes bytes as Base64 text without line breaks and decodes such text within its own buffer.
 * Both directions use one alphabet, which the decoder reads through a reverse table built at
 * compile time. The decoder checks the whole input before it writes, so refused input leaves the
 * buffer unchanged.
 */
#include "legacy/Base64.h"

#include <array>

namespace legacy {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Index of each character in the alphabet, -1 for any other byte.
constexpr std::array<int8_t, 256> MakeIndex() {
  std::array<int8_t, 256> index{};
  // Filled with -1 first, because 0 is the valid index of 'A'.
  for (auto& v : index) v = -1;
  for (int i = 0; i < 64; ++i) index[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return index;
}
constexpr std::array<int8_t, 256> kIndex = MakeIndex();

}  // namespace

std::string Base64EncodeLine(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One byte left over gives two characters and "==", two give three and "=": "M" becomes "TQ=="
    // and "Ma" becomes "TWE=".
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

size_t Base64Decode(uint8_t* buffer, size_t length) {
  // A result of 0 stands for refused input and for empty input alike.
  if (length % 4 != 0) return 0;
  size_t pads = 0;
  while (pads < 2 && pads < length && buffer[length - 1 - pads] == '=') ++pads;
  // A '=' anywhere before the counted padding has no index and is refused by the check below.
  const size_t chars = length - pads;
  for (size_t i = 0; i < chars; ++i)
    if (kIndex[buffer[i]] < 0) return 0;
  // Decoded bytes never overtake the characters still to be read.
  size_t out = 0;
  for (size_t i = 0; i < length; i += 4) {
    uint32_t v = 0;
    size_t have = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Padding places still shift in six zero bits, so the first byte is at bit 16 in a short
      // group too.
      v <<= 6;
      if (i + k < chars) {
        v |= static_cast<uint32_t>(kIndex[buffer[i + k]]);
        ++have;
      }
    }
    // With at most two pads, each group has at least two characters, so this cannot fall below 1.
    const size_t bytes = have - 1;  // 4 characters give 3 bytes, 3 give 2, 2 give 1
    if (bytes >= 1) buffer[out++] = static_cast<uint8_t>(v >> 16);
    if (bytes >= 2) buffer[out++] = static_cast<uint8_t>(v >> 8);
    if (bytes >= 3) buffer[out++] = static_cast<uint8_t>(v);
  }
  return out;
}

}  // namespace legacy
