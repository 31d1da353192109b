// The 512-byte header at the start of a firmware image (MP or burn-in firmware,
// descrambled): the sizes and byte sums of its two codes, the controller it is
// built for, the file checksum text and the header's end mark. The PRAM code
// follows the header, the normal code follows the PRAM code. Multi-byte numbers
// are big-endian. The engine's image check (engine/formats/FirmwareImage.cpp) reads
// through these names and the simulator's image builder lays through them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fwheader {

inline constexpr size_t kBytes = 512;
inline constexpr size_t kMagic = 0;  // "PS": a single image (a collection starts otherwise)
inline constexpr size_t kMagicLength = 2;
inline constexpr size_t kIcType = 2;       // u16 BE, kIcTypeQX7310
inline constexpr size_t kPramSize = 7;     // u32 BE: bytes of the PRAM code
inline constexpr size_t kPramSum = 11;     // u16 BE: byte sum of the PRAM code
inline constexpr size_t kNormalSize = 14;  // u32 BE: bytes of the normal code
inline constexpr size_t kNormalSum = 18;   // u16 BE: byte sum of the normal code
inline constexpr size_t kDash = 21;        // 2 characters, "SB" in either case
inline constexpr size_t kDashLength = 2;
inline constexpr size_t kFileChecksum = 35;  // 13 decimal characters: the file's byte sum
inline constexpr size_t kFileChecksumLength = 13;
inline constexpr size_t kNames = 64;  // text "<PRAM code name>/<firmware name>", NUL-ended
inline constexpr size_t kNamesLength = 24;
inline constexpr size_t kRdtMark = 97;  // "RDT" in a burn-in firmware
inline constexpr size_t kRdtMarkLength = 3;
inline constexpr size_t kBuildTime = 503;  // 7 bytes, each decimal pair as the byte of the same hex digits
inline constexpr size_t kBuildTimeLength = 7;
inline constexpr size_t kEndMark = 510;  // 0x55, 0xAA
inline constexpr uint8_t kEndMark0 = 0x55;
inline constexpr uint8_t kEndMark1 = 0xAA;

inline constexpr uint16_t kIcTypeQX7310 = 0x0C27;

// True when the header's last two bytes are its end mark.
inline bool HasEndMark(const uint8_t* header) {
  return header[kEndMark] == kEndMark0 && header[kEndMark + 1] == kEndMark1;
}

}  // namespace fwheader
