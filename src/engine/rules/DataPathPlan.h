// Where the data-path tests write and with which command: the loops by physical
// size, the transfer size, the command form for an LBA, and the areas of the DMA,
// PIO and write-read burn-in tests as chunks of sectors.
#pragma once

#include <cstdint>
#include <vector>

namespace datapath {

// LBAs above this take the 48-bit commands on the older testers (15 x 2^24).
inline constexpr uint64_t k28BitLimit = 251658240;
inline constexpr uint32_t kBufferSectors = 4096;  // a 2 MiB page area

enum class TransferForm {
  Ata28,      // 28-bit DMA / PIO through the ATA tunnel
  LayoutA48,  // 48-bit block I/O, layout A (byte length, at most 255 sectors)
  LayoutB48,  // 48-bit block I/O, layout B (sector count; the SATA3 tester)
};
TransferForm ChooseTransfer(int testerType, bool disable48, uint64_t lba);

int DmaLoops(uint64_t physicalMB);
int PioLoops(uint64_t physicalMB);

// Sectors per command: 128, 2048 on the USB3 form, or the SC setting when
// nonzero, clamped to what the command forms the test may use carry and to the
// buffer. `oneByteCount`: a count field that carries at most 255 sectors may be
// used (layout A, or a 28-bit command toward a bridge). `clamped` tells whether the
// setting had to be changed.
uint32_t TransferSectors(bool usb3, int scSetting, bool usb3Form, bool oneByteCount, bool& clamped);

struct Chunk {
  uint64_t lba = 0;
  uint32_t sectors = 0;
};
struct Area {
  uint64_t start = 0;
  std::vector<Chunk> chunks;
  uint64_t End() const { return chunks.empty() ? start : chunks.back().lba + chunks.back().sectors; }
};

// The DMA test's two areas over a drive of `logical` sectors: area 1 from LBA 0,
// area 2 from logical - loops x 128 - 2560 (0 when the drive is smaller than
// that), moved below k28BitLimit with disable48.
struct DmaPlan {
  Area area1, area2;
  bool area2Clamped = false;  // the drive is smaller than area 2 wants
};
DmaPlan PlanDma(uint64_t logical, int loops, uint32_t n, bool disable48);

// The PIO test's area from logical / 2.
Area PlanPio(uint64_t logical, int loops, uint32_t n, bool disable48);

// The write-read burn-in range [begin, end) of `lengthSectors` at the end of the
// drive (below k28BitLimit with disable48). It is walked in whole chunks of n
// while lba + n < end, then one chunk of the rest (BurnInChunk).
struct BurnInPlan {
  uint64_t begin = 0, end = 0;
};
BurnInPlan PlanBurnIn(uint64_t logical, uint64_t lengthSectors, bool disable48);
// Sectors of the chunk at lba (0 at the end).
inline uint32_t BurnInChunk(const BurnInPlan& plan, uint64_t lba, uint32_t n) {
  if (lba >= plan.end) return 0;
  return lba + n < plan.end ? n : static_cast<uint32_t>(plan.end - lba);
}

}  // namespace datapath
