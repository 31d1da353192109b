// Byte checks shared by the simulated drive's stores: whether a buffer is all zero
// and a hash that tells buffers apart (equal buffers are still compared in full).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// Compared with a block of zeros, 4 KiB at a time.
bool AllZeroBytes(const uint8_t* data, size_t bytes);
// Over every byte, in four independent lanes (a fraction of the time of one chain).
uint64_t HashBytes(const uint8_t* data, size_t bytes);

}  // namespace sim
