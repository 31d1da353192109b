// 31/40: program-RAM data for the target latched by 31/24. A target inside the
// DRAM window stores the sectors in the DRAM (the boot-code DRAM test). Any other
// target is program RAM: the transfer must carry exactly the byte count the latch
// announced. The data is kept by its address; a write into a section that already
// passed its CRC check makes it unchecked again. The burner is armed by the CRC
// checks (21/30), not by the writes.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspProgramPramOp(VendorCall& call) {
  DriveState& s = call.state;
  const uint32_t sectors = call.Count();
  if (!call.DataOut() || call.transfer.data == nullptr || sectors == 0 || call.transfer.length < sectors * 512u)
    return VendorResult::Abort;
  const uint64_t address = s.sramLatchAddress;
  const uint64_t dramBytes = static_cast<uint64_t>(s.geometry.dramMB) << 20;
  if (address >= kDramBase && address < kDramBase + dramBytes) {
    const uint64_t offset = address - kDramBase;
    if (offset % 512 != 0 || offset + sectors * 512ull > dramBytes) return VendorResult::Abort;
    s.dram.Write(offset / 512, sectors, call.transfer.data);
    return VendorResult::Ok;
  }
  if (s.sramLatchLength != sectors * 512u) return VendorResult::Abort;
  DriveFeatures& f = s.features;
  f.pramData[s.sramLatchAddress].assign(call.transfer.data, call.transfer.data + sectors * 512u);
  const int h = PramSectionAt(f, s.sramLatchAddress);
  if (h >= 0) f.crcGood.erase(h);
  return VendorResult::Ok;
}

}  // namespace sim
