// The flash behind a simulated QX7310 drive. Everything the drive reports about its
// flash (system information, flash IDs, IDENTIFY capacity, later the bad-block
// table) is derived from this one description, so the replies agree with each other.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace sim {

enum class CellType : uint8_t { Slc, Mlc, Tlc };

using FlashId = std::array<uint8_t, 7>;

struct FlashGeometry {
  uint8_t ceCount = 4;        // CEs fitted (bits set in the CE bitmap)
  uint8_t ceAddressMode = 1;  // 1, 2 or 4
  uint8_t channels = 2;
  uint8_t diesPerCe = 1;
  uint8_t planesPerDie = 2;  // 1, 2 or 4
  uint32_t blocksPerDie = 4096;
  uint32_t pagesPerBlock = 256;
  uint32_t pageKB = 16;  // 2, 4, 8 or 16
  CellType cell = CellType::Tlc;
  uint32_t dramMB = 256;  // a power of two
  uint64_t ceBitmap = 0;  // CE positions present; 0 = the first ceCount positions
  FlashId flashId = {0x98, 0x3C, 0x98, 0xB3, 0x76, 0x72, 0x08};
  std::map<int, FlashId> idOverrides;  // per CE position: a foreign or broken ID
  uint8_t absentIdFill = 0x00;         // every ID byte of an absent position: 00, FF or 20 (blanks)
  uint32_t capacityGB = 0;             // exported size; 0 = derived from the physical size

  // Derived values.
  uint64_t PresentBitmap() const;  // bit i = CE position i answers
  int PresentCount() const;
  uint32_t SectorsPerPage() const { return pageKB * 2; }
  uint32_t SectorsPerBlock() const { return SectorsPerPage() * pagesPerBlock; }
  uint32_t BlocksPerCe() const { return blocksPerDie * diesPerCe; }
  uint32_t PhysicalBlocks() const { return BlocksPerCe() * static_cast<uint32_t>(PresentCount()); }
  uint64_t PhysicalMB() const;       // blocks x sectors per block >> 11
  uint32_t ExportedGB() const;       // capacityGB, or a size that fits the flash
  uint64_t UserSectors() const;      // IDEMA sector count of ExportedGB()
  uint32_t UserBlocks() const;       // blocks that hold the user sectors
  uint8_t DramExponent() const;      // MB = 1 << value
  FlashId IdAt(int position) const;  // all zeros for an absent position
};

// IDEMA LBA count for a size in GB (120 GB -> 234,441,648).
uint64_t IdemaSectors(uint32_t gigabytes);

}  // namespace sim
