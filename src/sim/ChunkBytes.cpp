#include "sim/ChunkBytes.h"

#include <cstring>

namespace sim {

namespace {
uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
}  // namespace

bool AllZeroBytes(const uint8_t* data, size_t bytes) {
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    uint64_t any = 0;
    for (size_t k = 0; k < 64; k += 8) any |= Word(data + i + k);
    if (any) return false;
  }
  for (; i < bytes; ++i)
    if (data[i]) return false;
  return true;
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
