// The "SSD Total Capacity(Physical)" text: parsing what the operator typed
// ("128GB", "1000MB", "2TB"), the rounding to a nominal size that the drive check
// compares, and the text the page shows for a size in MB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace settings {

inline constexpr const char* kCapacityUnitMessage = "The value Unit of Total Capacity must be MB/GB/TB.";

struct CapacityParse {
  bool ok = false;
  uint32_t mb = 0;
  std::string error;  // when not ok
};
// The unit is the first of "GB", "TB", "MB" found in the text (in that order of
// search); the number before it (leading blanks and digits, as atoi reads them) is
// taken in MB (GB x 1024, TB x 1048576). No unit gives kCapacityUnitMessage; a size
// that does not fit in 31 bits is refused too.
CapacityParse ParseTotalCapacity(const std::string& text);

// Up to 820 MB: the first power of two H from 8 to 1024 with 0.8 H < size < 1.2 H
// (none: unchanged); above: whole gigabytes, rounded up when the remainder exceeds
// 819.2 MB. 500 -> 512, 300 -> 256, 700 -> 700, 1000 -> 1024.
uint32_t RoundTotalCapacity(uint32_t mb);

// "%dTB", "%dGB" or "%dMB": the largest unit that holds the size a whole number of
// times (2097152 -> "2TB", 262144 -> "256GB", 1572864 -> "1536GB", 700 -> "700MB").
std::string FormatCapacity(uint32_t mb);

}  // namespace settings
