// 31/02: the vendor SMART reset (control shape; the bridge path brings a zero
// block). Busy for resetSmartMs, then resetSmartStatus.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult ResetSmartOp(VendorCall& call) {
  DriveFeatures& f = call.state.features;
  ++f.smartResets;
  call.drive.StartBusy(f.resetSmartMs, f.resetSmartStatus);
  return VendorResult::Ok;
}

}  // namespace sim
