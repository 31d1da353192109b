#include "engine/CompareAndClear.h"

#include <cstring>

namespace datapath {

namespace {

// A block is compared and cleared while it is still in the first-level cache.
constexpr size_t kBlock = 4096;

}  // namespace

bool CompareAndClear(uint8_t* readBack, const uint8_t* pattern, size_t bytes) {
  size_t at = 0;
  for (; at < bytes; at += kBlock) {
    const size_t n = bytes - at < kBlock ? bytes - at : kBlock;
    if (std::memcmp(readBack + at, pattern + at, n) != 0) {
      // The blocks cleared so far matched the pattern: they are put back as read.
      std::memcpy(readBack, pattern, at);
      return false;
    }
    std::memset(readBack + at, 0, n);
  }
  return true;
}

}  // namespace datapath
