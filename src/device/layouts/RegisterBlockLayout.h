// The controller's 4-byte register access: the request block the tool sends (a
// register write, or a register read request through the SRAM write with
// kReadRequestTarget), and the reply of the register read, which repeats the
// address before the value. Both fields are little-endian; the rest of the
// 512-byte block is zero.
#pragma once

#include <cstdint>

namespace regblock {

inline constexpr uint32_t kBytes = 8;                // the fields; the block is 512 bytes
inline constexpr int kAddress = 0;                   // u32
inline constexpr int kValue = 4;                     // u32
inline constexpr uint8_t kReadRequestTarget = 0x33;  // SRAM write byte 9: a register read request

}  // namespace regblock
