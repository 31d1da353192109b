// 31/BD: a piece of the I-code section ([8] last flag, [9] loop number). The
// drive keeps each piece by its loop number; a piece for a loop already passed
// its last piece, or one sent before any seed, is refused.
#include <vector>

#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspProgramICodeOp(VendorCall& call) {
  if (!call.DataOut() || call.transfer.data == nullptr) return VendorResult::Abort;
  DriveFeatures& f = call.state.features;
  if (f.seededBurnerName.empty() || f.icodeLastSeen) return VendorResult::Abort;
  f.icode[call.B9()] = std::vector<uint8_t>(call.transfer.data, call.transfer.data + call.transfer.length);
  if (call.B8() != 0) f.icodeLastSeen = true;
  return VendorResult::Ok;
}

}  // namespace sim
