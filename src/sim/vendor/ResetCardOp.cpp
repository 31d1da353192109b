// 31/01: the controller restarts its current code (control shape, no data in tester
// mode; the bridge path brings a zero block, which is ignored).
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult ResetCardOp(VendorCall& call) {
  call.drive.StartBusy(call.state.bootMs);
  call.state.unlocked = false;
  return VendorResult::Ok;
}

}  // namespace sim
