// 31/BE: the I-code section sent again for verification; accepted.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspVerifyICodeOp(VendorCall& call) {
  return call.DataOut() && call.transfer.data != nullptr ? VendorResult::Ok : VendorResult::Abort;
}

}  // namespace sim
