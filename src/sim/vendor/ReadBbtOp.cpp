// 21/7F: reads the bad-block table region. [7] = mode: 1 the header sector, 2 the
// burn-in record sector, 0 table sectors from the sector offset in [8..9]. A read
// past the region's end is refused.
#include <cstring>
#include <vector>

#include "sim/BbtRegion.h"
#include "sim/BurnInRecord.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult ReadBbtOp(VendorCall& call) {
  if (call.Count() == 0 || !call.DataIn()) return VendorResult::Abort;
  EnsureBbtRegion(call.state);
  ShareBurnInRecord(call.state);
  const BbtRegion& r = call.state.bbt;
  const uint32_t bytes = call.Count() * kBbtSector;
  switch (call.B7()) {
    case 1: call.Reply(r.header.data(), static_cast<uint32_t>(r.header.size())); return VendorResult::Ok;
    case 2:
      call.Reply(r.area.data() + static_cast<size_t>(r.recordSector) * kBbtSector, kBbtSector);
      return VendorResult::Ok;
    case 0: {
      const uint64_t offset = (static_cast<uint64_t>(call.B9()) << 8 | call.B8()) * kBbtSector;
      if (offset + bytes > r.area.size()) return VendorResult::Abort;
      call.Reply(r.area.data() + offset, bytes);
      return VendorResult::Ok;
    }
    default: return VendorResult::Abort;
  }
}

}  // namespace sim
