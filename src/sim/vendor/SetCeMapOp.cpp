// 31/06: the CE map block: [0-1] CE map (LE, bit i = CE i), [2] dynamic-CE enable.
// The drive keeps both as sent.
#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult SetCeMapOp(VendorCall& call) {
  if (call.transfer.data == nullptr || call.transfer.length < 3) return VendorResult::Abort;
  call.state.ceMapSet = GetLe16(call.transfer.data);
  call.state.dynamicCeSet = call.transfer.data[2];
  return VendorResult::Ok;
}

}  // namespace sim
