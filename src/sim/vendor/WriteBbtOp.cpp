// 31/81: writes the bad-block table region in mode 0 ([7]) at the sector offset in
// [8..9]: table sectors, and the burn-in record sector behind the table. A write
// past the region's end, or in another mode, is refused.
#include <cstring>

#include "sim/BbtRegion.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult WriteBbtOp(VendorCall& call) {
  if (call.Count() == 0 || !call.DataOut() || call.transfer.data == nullptr) return VendorResult::Abort;
  if (call.B7() != 0) return VendorResult::Abort;
  EnsureBbtRegion(call.state);
  BbtRegion& r = call.state.bbt;
  const uint64_t bytes = static_cast<uint64_t>(call.Count()) * kBbtSector;
  const uint64_t offset = (static_cast<uint64_t>(call.B9()) << 8 | call.B8()) * kBbtSector;
  if (call.transfer.length < bytes || offset + bytes > r.area.size()) return VendorResult::Abort;
  std::memcpy(r.area.data() + offset, call.transfer.data, bytes);
  return VendorResult::Ok;
}

}  // namespace sim
