// 31/82: one block of the normal code for flash ([8] block index, [9] flag).
// The drive keeps it and reports its CRC good: LBA high 0xBB.
#include <vector>

#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult SendBinfileOp(VendorCall& call) {
  if (!call.DataOut() || call.transfer.data == nullptr) return VendorResult::Abort;
  call.state.features.flashBlocks[call.B8()] =
      std::vector<uint8_t>(call.transfer.data, call.transfer.data + call.transfer.length);
  call.drive.SetOutput(call.Count(), 0, 0, 0xBB);
  return VendorResult::Ok;
}

}  // namespace sim
