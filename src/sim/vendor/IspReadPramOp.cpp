// 21/12: reads sectors from the target latched by 31/24: the DRAM inside the
// DRAM window (with the configured bit flips), the latest timing-scan reply at
// SRAM address 0, zeros elsewhere.
#include <cstring>

#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspReadPramOp(VendorCall& call) {
  const DriveState& s = call.state;
  const uint32_t sectors = call.Count();
  if (!call.DataIn() || call.transfer.data == nullptr || sectors == 0 || call.transfer.length < sectors * 512u)
    return VendorResult::Abort;
  std::memset(call.transfer.data, 0, call.transfer.length);
  const uint64_t address = s.sramLatchAddress;
  if (address == 0 && !s.timing.sramZero.empty()) {
    call.Reply(s.timing.sramZero.data(), static_cast<uint32_t>(s.timing.sramZero.size()));
    return VendorResult::Ok;
  }
  const uint64_t dramBytes = static_cast<uint64_t>(s.geometry.dramMB) << 20;
  if (address < kDramBase || address >= kDramBase + dramBytes) return VendorResult::Ok;
  const uint64_t offset = address - kDramBase;
  if (offset % 512 != 0 || offset + sectors * 512ull > dramBytes) return VendorResult::Abort;
  s.dram.Read(offset / 512, sectors, call.transfer.data);
  const auto& flips = s.features.dramFlips;
  for (auto it = flips.lower_bound(offset); it != flips.end() && *it < offset + sectors * 512ull; ++it)
    call.transfer.data[*it - offset] ^= 0x10;
  return VendorResult::Ok;
}

}  // namespace sim
