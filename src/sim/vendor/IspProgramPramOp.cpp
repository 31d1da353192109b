// 31/40: program-RAM data for the target latched by 31/24. A target inside the
// DRAM window stores the sectors in the DRAM (the boot-code DRAM test); any other
// is a section of a downloaded burner code: it is noted (for the CRC check) and
// the next jump from the boot code enters that burner, under the name of the
// image's PRAM head.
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
  s.features.pramWrites[s.sramLatchAddress] = sectors * 512u;
  s.pramLoaded = true;
  if (!s.features.seededBurnerName.empty()) s.burnerName = s.features.seededBurnerName;
  return VendorResult::Ok;
}

}  // namespace sim
