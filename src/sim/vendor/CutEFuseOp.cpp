// 31/27: blow one fuse. [7] fuse selector (0 UART, 1 JTAG, 9 AES), [8] value (1);
// one sector of zeros follows. A blown fuse stays blown; a failed cut (the
// scenario's budget of failures) is refused.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult CutEFuseOp(VendorCall& call) {
  if (call.B8() != 1) return VendorResult::Abort;
  return call.state.efuse.Cut(call.B7()) ? VendorResult::Ok : VendorResult::Abort;
}

}  // namespace sim
