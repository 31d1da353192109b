/*
 * Computes busy times from geometry and per-operation times, in microseconds until one final
 * rounding up to milliseconds. Divisors are raised to at least 1, so a zero field still gives a
 * time.
 */
#include "sim/FlashTiming.h"

#include <algorithm>

#include "sim/FlashGeometry.h"

namespace sim {

namespace {

uint64_t CeilDiv(uint64_t a, uint64_t b) { return b == 0 ? a : (a + b - 1) / b; }

}  // namespace

uint64_t EraseAllMs(const FlashGeometry& g, const FlashTimes& t, bool buildTable) {
  const uint64_t rows = CeilDiv(g.blocksPerDie, std::max<uint32_t>(g.planesPerDie, 1));
  const uint64_t cesPerChannel =
      CeilDiv(static_cast<uint64_t>(std::max(g.PresentCount(), 1)), std::max<uint32_t>(g.channels, 1));
  const uint64_t units = cesPerChannel * std::max<uint32_t>(g.diesPerCe, 1);
  const uint64_t waves = CeilDiv(units, std::max<uint32_t>(t.ceInterleave, 1));
  const uint64_t perBlockUs = t.blockEraseUs + (buildTable ? t.blockScanUs : 0);
  // The default geometry and times give 2048 rows x 1 wave x 1950 us = 3994 ms, or 5991 ms with
  // the table scan.
  return CeilDiv(rows * waves * perBlockUs, 1000);
}

uint64_t ProgramFirmwareMs(const FlashGeometry& g, const FlashTimes& t, uint64_t imageBytes) {
  const uint64_t pageBytes = static_cast<uint64_t>(std::max<uint32_t>(g.pageKB, 1)) * 1024;
  const uint64_t blockBytes = pageBytes * std::max<uint32_t>(g.pagesPerBlock, 1);
  // Even an empty image costs one block erase.
  const uint64_t blocks = std::max<uint64_t>(CeilDiv(imageBytes, blockBytes), 1);
  const uint64_t pages = CeilDiv(imageBytes, pageBytes);
  // An image of 148480 bytes on 16 KiB pages takes 1 block and 10 pages: 1950 + 15000 us, rounded
  // up to 17 ms.
  return CeilDiv(blocks * t.blockEraseUs + pages * t.pageProgramUs, 1000);
}

}  // namespace sim
