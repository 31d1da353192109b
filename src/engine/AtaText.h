// Reading the IDENTIFY page and the vendor replies that carry ATA-order text:
// words are little-endian, and text stands with the two bytes of each word swapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Word `word` of an IDENTIFY page.
inline uint16_t IdentifyWord(const uint8_t* identify, int word) {
  return static_cast<uint16_t>(identify[2 * word] | (identify[2 * word + 1] << 8));
}

// `size` bytes of ATA-order text (the high byte of each word first), cut at a zero.
inline std::string AtaText(const uint8_t* p, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(p[i ^ 1]);
    if (c == '\0') break;
    out.push_back(c);
  }
  return out;
}
