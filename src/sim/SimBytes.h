// Small byte helpers shared by the simulated drive, board and bridge: little-endian
// fields and ATA-order text (characters taken two at a time, each pair swapped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Writes `text` into `size` bytes in ATA order, blank padded.
inline void PutAtaText(uint8_t* p, size_t size, std::string_view text) {
  for (size_t i = 0; i < size; ++i) {
    char c = i < text.size() ? text[i] : ' ';
    p[i ^ 1] = static_cast<uint8_t>(c);
  }
}

// Reads `size` bytes of ATA-order text back, trailing blanks and zeros removed.
inline std::string GetAtaText(const uint8_t* p, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) out.push_back(static_cast<char>(p[i ^ 1]));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  return out;
}

}  // namespace sim
