/*
 * Cuts a firmware image into transfers and checks the bounds before any plan is used. The section
 * and flash planners return false with a message when the data would not fit, and their plans are
 * valid only after true. Flash code goes through the same loop splitter as other byte ranges,
 * while microcode has its own planner, which counts in blocks and rounds up. MicrocodeData then
 * cuts out the bytes for one planned transfer.
 */
#include "engine/rules/IspTransfers.h"

#include <algorithm>
#include <cstring>

#include "device/ByteOrder.h"
#include "engine/FormatText.h"

namespace isp {

std::vector<uint8_t> TargetBlock(uint32_t address, uint32_t bytes) {
  std::vector<uint8_t> block(kSectorBytes, 0);
  byteorder::PutLe32(block.data() + kTargetAddress, address);
  byteorder::PutLe32(block.data() + kTargetBytes, bytes);
  return block;
}

std::vector<Transfer> LoopTransfers(uint32_t source, uint32_t bytes) {
  std::vector<Transfer> out;
  const uint32_t full = bytes / kLoopBytes;
  for (uint32_t k = 0; k < full; ++k) out.push_back({source + k * kLoopBytes, kLoopSectors, k, false});
  // For 163840 bytes there are two full loops, and 320 mod 128 leaves a last transfer of 64
  // sectors.
  const uint32_t rest = (bytes / kSectorBytes) % kLoopSectors;
  if (rest != 0) out.push_back({source + full * kLoopBytes, rest, full, true});
  return out;
}

bool PlanSections(const uint8_t* image, uint32_t length, uint32_t pramSize, SectionPlan& plan, std::string& error) {
  if (!fwimage::ReadSectionTable(image, length, pramSize, plan.sections, error)) return false;
  // The sum is kept in 64 bits so that large section lengths cannot wrap around and pass the
  // checks below.
  uint64_t total = 0;
  for (size_t h = 0; h < fwimage::kSectionCount; ++h) {
    plan.source[h] = static_cast<uint32_t>(fwimage::kSectionDataOffset + total);
    total += plan.sections[h].length;
  }
  const uint64_t end = fwimage::kSectionDataOffset + total;
  const uint64_t pramEnd = fwimage::kHeaderSize + static_cast<uint64_t>(pramSize);
  // The offsets stored above are narrowed to 32 bits before this check, so they mean nothing when
  // it refuses the table.
  if (end > pramEnd || end > length || end > fwimage::kImageBufferSize) {
    error = FormatText("BIN image: sections of %llu bytes do not fit the PRAM code (%u bytes) !!!",
                       static_cast<unsigned long long>(total), pramSize);
    return false;
  }
  return true;
}

bool PlanFlash(uint32_t length, uint32_t pramSize, uint32_t normalSize, FlashPlan& plan, std::string& error) {
  // The minimum must be checked first, because the unsigned subtraction below would wrap for a
  // smaller size. A size of exactly the code head passes and gives an empty block list.
  if (normalSize < fwimage::kCodeHeadSize || normalSize % kSectorBytes != 0) {
    error = FormatText("BIN image: normal code size %u is not a whole number of sectors of at least 16 KiB !!!",
                       normalSize);
    return false;
  }
  const uint64_t source = fwimage::kSectionDataOffset + static_cast<uint64_t>(pramSize);
  const uint64_t bytes = normalSize - fwimage::kCodeHeadSize;
  if (source + bytes > length) {
    error = FormatText("BIN image: normal code of %u bytes runs past the image (%u bytes) !!!", normalSize, length);
    return false;
  }
  plan.source = static_cast<uint32_t>(source);
  plan.sectors = static_cast<uint32_t>(bytes / kSectorBytes);
  plan.blocks = LoopTransfers(plan.source, static_cast<uint32_t>(bytes));
  return true;
}

std::vector<MicrocodeTransfer> PlanMicrocode(uint32_t length) {
  std::vector<MicrocodeTransfer> out;
  // Rounding up keeps a partial last block: 100000 bytes make 196 blocks, sent as 128 and then 68.
  const uint32_t blocks = (length + kSectorBytes - 1) / kSectorBytes;
  const uint32_t full = blocks / kLoopSectors;
  for (uint32_t n = 0; n < full; ++n) out.push_back({n * kLoopSectors, kLoopSectors, false});
  if (blocks % kLoopSectors != 0) out.push_back({full * kLoopSectors, blocks % kLoopSectors, true});
  return out;
}

std::vector<uint8_t> MicrocodeData(const uint8_t* image, uint32_t length, const MicrocodeTransfer& transfer) {
  std::vector<uint8_t> data(static_cast<size_t>(transfer.blocks) * kSectorBytes, 0);
  const uint64_t from = static_cast<uint64_t>(transfer.blockOffset) * kSectorBytes;
  // In that example the second transfer starts at byte 65536 and copies 34464 bytes into a
  // 34816-byte buffer, leaving 352 zeros. A transfer that starts past the image stays all zeros.
  if (from < length) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(data.size(), length - from));
    std::memcpy(data.data(), image + from, n);
  }
  return data;
}

}  // namespace isp
