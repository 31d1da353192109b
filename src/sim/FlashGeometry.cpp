/*
 * Derives a drive's CE map, sizes, capacity and flash IDs from the geometry fields. Nothing is
 * cached, so a changed field shows in the next call. Capacity runs from PhysicalMB through
 * ExportedGB and IdemaSectors to UserSectors and UserBlocks.
 */
#include "sim/FlashGeometry.h"

#include <bit>

namespace sim {

uint64_t FlashGeometry::PresentBitmap() const {
  if (ceBitmap != 0) return ceBitmap;
  // Shifting a 64-bit value by 64 is undefined, so a full map is returned directly.
  if (ceCount >= 64) return ~0ull;
  return (1ull << ceCount) - 1;
}

int FlashGeometry::PresentCount() const { return std::popcount(PresentBitmap()); }

uint64_t FlashGeometry::PhysicalMB() const {
  // 2048 sectors of 512 bytes make one MiB, hence the shift by 11.
  return (static_cast<uint64_t>(PhysicalBlocks()) * SectorsPerBlock()) >> 11;
}

uint32_t FlashGeometry::ExportedGB() const {
  if (capacityGB != 0) return capacityGB;
  // A drive exports a little less than its flash: the largest power of two not above
  // the physical GiB count, less 1/16 for spare and system blocks.
  uint64_t gib = PhysicalMB() / 1024;
  if (gib == 0) return 1;
  // The default geometry has 65536 MiB, so 64 GiB, and exports 64 - 4 = 60.
  uint64_t pow = std::bit_floor(gib);
  uint64_t gb = pow - pow / 16;
  return static_cast<uint32_t>(gb == 0 ? 1 : gb);
}

uint64_t IdemaSectors(uint32_t gigabytes) {
  if (gigabytes >= 50) return (static_cast<uint64_t>(gigabytes) - 50) * 1'953'504ull + 97'696'368ull;
  return static_cast<uint64_t>(gigabytes) * 1'953'504ull;
}

uint64_t FlashGeometry::UserSectors() const { return IdemaSectors(ExportedGB()); }

uint32_t FlashGeometry::UserBlocks() const {
  uint64_t spb = SectorsPerBlock();
  return static_cast<uint32_t>((UserSectors() + spb - 1) / spb);
}

uint8_t FlashGeometry::DramExponent() const {
  // 256 MB has a bit width of 9 and gives 8.
  return static_cast<uint8_t>(dramMB == 0 ? 0 : std::bit_width(dramMB) - 1);
}

FlashId FlashGeometry::IdAt(int position) const {
  if (position < 0 || position >= 64) return {};
  if (((PresentBitmap() >> position) & 1) == 0) {
    FlashId empty;
    empty.fill(absentIdFill);
    return empty;
  }
  auto it = idOverrides.find(position);
  return it != idOverrides.end() ? it->second : flashId;
}

}  // namespace sim
