// Fixed-format SCSI sense data (response code 70), as the simulated board and
// bridge answer a refused command. The tool reads sense data through
// device/AtaReturnSense.h (descriptor format and the keys and codes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fixedsense {

inline constexpr size_t kBytes = 18;
inline constexpr size_t kResponseCode = 0;
inline constexpr size_t kKey = 2;
inline constexpr size_t kAdditionalLength = 7;  // bytes after this one
inline constexpr size_t kAsc = 12;
inline constexpr size_t kAscq = 13;
inline constexpr uint8_t kCurrent = 0x70;

}  // namespace fixedsense
