#include "sim/ChunkBytes.h"

#include <cstring>

namespace sim {

namespace {
constexpr size_t kZeroBlock = 4096;

uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
}  // namespace

bool AllZeroBytes(const uint8_t* data, size_t bytes) {
  // Against a zero block that stays in the first-level cache: the library's
  // comparison runs in vector words, several times a loop over 64-bit words.
  alignas(64) static const uint8_t kZeros[kZeroBlock] = {};
  size_t i = 0;
  for (; i + kZeroBlock <= bytes; i += kZeroBlock)
    if (std::memcmp(data + i, kZeros, kZeroBlock) != 0) return false;
  // No tail, no compare: an empty range may come with a null pointer, which
  // memcmp may not be given even for zero bytes.
  return i == bytes || std::memcmp(data + i, kZeros, bytes - i) == 0;
}

uint64_t HashBytes(const uint8_t* data, size_t bytes) {
  constexpr uint64_t kPrime = 1099511628211ull;
  uint64_t lane[4] = {1469598103934665603ull ^ bytes, 0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                      0x165667B19E3779F9ull};
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32)
    for (size_t k = 0; k < 4; ++k) lane[k] = (lane[k] ^ Word(data + i + 8 * k)) * kPrime;
  for (; i < bytes; ++i) lane[0] = (lane[0] ^ data[i]) * kPrime;
  uint64_t h = lane[0];
  for (size_t k = 1; k < 4; ++k) h = (h ^ (lane[k] >> 29) ^ lane[k]) * kPrime;
  return h;
}

}  // namespace sim
