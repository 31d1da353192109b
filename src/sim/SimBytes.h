// Small byte helpers shared by the simulated drive, board and bridge: little-endian
// fields and ATA-order text (characters taken two at a time, each pair swapped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/ByteOrder.h"

namespace sim {

using byteorder::GetLe16;
using byteorder::GetLe32;
using byteorder::PutLe16;
using byteorder::PutLe32;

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
