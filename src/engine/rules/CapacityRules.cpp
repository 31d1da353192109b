/*
 * Rounds a measured size to a nominal one by arithmetic alone.
 */
#include "engine/rules/CapacityRules.h"

namespace capacity {

uint64_t SnapPhysicalSizeMB(uint64_t sizeMB) {
  if (sizeMB < 821) {
    for (int k = 2; k <= 9; ++k) {
      const double power = static_cast<double>(uint64_t{1} << (k + 1));
      const double size = static_cast<double>(sizeMB);
      if (0.8 * power < size && size < 1.2 * power) return static_cast<uint64_t>(power);
    }
    // A size between two windows stays unchanged: 77 MB lies above 76.8 and below 102.4.
    return sizeMB;
  }
  return (sizeMB / 1024 + (static_cast<double>(sizeMB % 1024) > 819.2 ? 1 : 0)) * 1024;
}

}  // namespace capacity
