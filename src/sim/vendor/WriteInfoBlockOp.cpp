// 31/25: stores an info page ([7] = page) exactly as written. Page 0 is the info
// block from which IDENTIFY takes serial, model and exported sectors.
#include <vector>

#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult WriteInfoBlockOp(VendorCall& call) {
  if (call.transfer.data == nullptr || call.transfer.length == 0) return VendorResult::Abort;
  call.state.infoPages[call.B7()] = std::vector<uint8_t>(call.transfer.data, call.transfer.data + call.transfer.length);
  return VendorResult::Ok;
}

}  // namespace sim
