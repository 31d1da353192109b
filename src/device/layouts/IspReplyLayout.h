// The 512-byte reply of the ISP CRC check (CheckCRC): the controller's verdict on
// the section it was sent, as a 32-bit little-endian value at bytes 8-11. The
// engine's firmware download and the simulated drive take the place from here.
#pragma once

#include <cstdint>

namespace ispreply {

inline constexpr uint32_t kBytes = 512;
inline constexpr uint32_t kCrcResult = 8;  // u32
inline constexpr uint32_t kCrcGood = 0x55AA55AA;

}  // namespace ispreply
