// Capacity rules of the configuration and capacity checks: the physical size as a
// flash size the recipe names, and the IDEMA sector count of a set size (in 64
// bits: a drive of more than about 1,100 GB has more sectors than 31 bits hold).
#pragma once

#include <cstdint>

namespace capacity {

// Small sizes (below 821 MB) snap to the power of two from 8 to 1024 MB they lie
// within 20 % of; larger ones to whole GB, rounding up when the rest is above
// 819.2 MB.
uint64_t SnapPhysicalSizeMB(uint64_t sizeMB);

}  // namespace capacity
