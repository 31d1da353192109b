/*
 * Works out, as plain arithmetic, which sectors the data-path tests cover and which command form
 * fits an LBA. The loop count and the sectors per command are inputs to the DMA and PIO planners,
 * which multiply them into a span and list the chunks; the burn-in planner needs only a length and
 * returns a bare range. With disable48 each planner pulls its range below the 28-bit limit.
 */
#include "engine/rules/DataPathPlan.h"

#include <algorithm>

namespace datapath {

TransferForm ChooseTransfer(int testerType, bool disable48, uint64_t lba) {
  if (testerType < 4 || disable48) return lba > k28BitLimit ? TransferForm::LayoutA48 : TransferForm::Ata28;
  return TransferForm::LayoutB48;
}

int DmaLoops(uint64_t mb) {
  if (mb <= 32768) return 100;
  if (mb <= 65536) return 200;
  if (mb <= 131072) return 300;
  return 400;
}

int PioLoops(uint64_t mb) {
  if (mb <= 32768) return 50;
  if (mb <= 65536) return 100;
  if (mb <= 131072) return 150;
  return 200;
}

uint32_t TransferSectors(bool usb3, int scSetting, bool usb3Form, bool oneByteCount, bool& clamped) {
  clamped = false;
  uint32_t n = usb3 ? 2048 : 128;
  if (scSetting == 0) return n;
  // The 28-bit count carries 1-256 sectors (1-255 toward a bridge), layout A's
  // byte 1-255, layout B's 16-bit count more than the 2 MiB buffer holds.
  const int64_t limit = usb3Form ? kBufferSectors : (oneByteCount ? 255 : 256);
  const int64_t wanted = std::clamp<int64_t>(scSetting, 1, limit);
  // Zero has already returned, so a negative setting becomes 1 and is reported as clamped.
  clamped = wanted != scSetting;
  return static_cast<uint32_t>(wanted);
}

DmaPlan PlanDma(uint64_t logical, int loops, uint32_t n, bool disable48) {
  DmaPlan plan;
  const uint64_t reserve = static_cast<uint64_t>(loops) * 128 + 2560;
  uint64_t start2 = 0;
  if (logical >= reserve) {
    start2 = logical - reserve;
  } else {
    plan.area2Clamped = true;
  }
  const uint64_t span = static_cast<uint64_t>(loops) * n;
  if (disable48 && start2 + span > k28BitLimit) {
    // One chunk more than the span is kept free, so the last chunk ends n sectors below the limit.
    const uint64_t below = static_cast<uint64_t>(loops + 1) * n;
    start2 = k28BitLimit >= below ? k28BitLimit - below : 0;
  }
  plan.area1.start = 0;
  for (int i = 0; i < loops; ++i) {
    const uint64_t lba = static_cast<uint64_t>(i) * n;
    // Area 1 ends before it would run into area 2; when area 2 starts at 0, area 1 gets no chunks.
    if (lba + n > logical || lba + n > start2) break;
    plan.area1.chunks.push_back({lba, n});
  }
  plan.area2.start = start2;
  for (int i = 0; i < loops; ++i) {
    const uint64_t lba = start2 + static_cast<uint64_t>(i) * n;
    // The reserve counts 128 sectors a loop, so larger transfers reach the end of the drive early:
    // 100 loops reserve 15360 sectors, which hold only 7 chunks of 2048.
    if (lba + n > logical) break;
    plan.area2.chunks.push_back({lba, n});
  }
  return plan;
}

Area PlanPio(uint64_t logical, int loops, uint32_t n, bool disable48) {
  Area area;
  area.start = logical / 2;
  const uint64_t span = static_cast<uint64_t>(loops) * n;
  if (disable48 && area.start + span > k28BitLimit) {
    const uint64_t below = static_cast<uint64_t>(loops + 1) * n;
    area.start = k28BitLimit >= below ? k28BitLimit - below : 0;
  }
  for (int i = 0; i < loops; ++i) area.chunks.push_back({area.start + static_cast<uint64_t>(i) * n, n});
  return area;
}

BurnInPlan PlanBurnIn(uint64_t logical, uint64_t length, bool disable48) {
  BurnInPlan plan;
  plan.end = logical;
  // A length that covers the whole drive starts at 0, which also keeps the unsigned subtraction
  // from wrapping.
  plan.begin = length < logical ? logical - length : 0;
  if (disable48 && logical > k28BitLimit) {
    plan.end = k28BitLimit;
    plan.begin = length < k28BitLimit ? k28BitLimit - length : 0;
  }
  return plan;
}

}  // namespace datapath
