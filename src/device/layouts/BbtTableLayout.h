// The drive's bad-block table: its 64-byte header (BBTParameter, "DBTP") and the
// mark bytes of the table, one per (block row, die, unit, plane). The burn-in
// record that travels with the table is device/layouts/RdtInfoLayout.h. The
// engine's table steps (engine/formats/BbtRecords.h) and the simulated drive both take
// their places from here. Multi-byte fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bbtheader {

inline constexpr size_t kSize = 64;
inline constexpr size_t kMagic = 0;  // "DBTP"
inline constexpr size_t kMagicLength = 4;
inline constexpr size_t kCeMap = 4;  // one code per CE slot 0-31
inline constexpr int kCeSlots = 32;
inline constexpr uint8_t kNoCe = 63;       // map byte of an empty slot
inline constexpr size_t kRowsPerDie = 36;  // u32, block rows of a die
inline constexpr size_t kUnitDivisor = 40;
inline constexpr size_t kFoldFlag = 41;  // nonzero: dies folded into units
inline constexpr size_t kFoldDivisor = 42;
inline constexpr size_t kUnitsPerRow = 43;
inline constexpr size_t kDiesPerRow = 44;
inline constexpr size_t kPlanes = 45;
inline constexpr size_t kLengthSectors = 46;  // u16, the table length in 512-byte sectors
inline constexpr size_t kBlockStride = 48;    // u16

}  // namespace bbtheader

// Mark byte: one category, optionally cause bits.
namespace bbtmark {

inline constexpr uint8_t kEarly = 0x80;  // factory bad
inline constexpr uint8_t kRdt = 0x40;    // burn-in bad
inline constexpr uint8_t kLater = 0x30;  // later bad (either bit counts)
inline constexpr uint8_t kCauseRead = 0x01;
inline constexpr uint8_t kCauseProgram = 0x02;
inline constexpr uint8_t kCauseErase = 0x04;
inline constexpr uint8_t kCauseRaid = 0x08;
inline constexpr uint8_t kCauseBits = 0x0F;

}  // namespace bbtmark
