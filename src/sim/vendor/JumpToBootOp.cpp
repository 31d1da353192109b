// 31/0F: jump. The controller leaves its current code and starts the next one
// (SimDrive::Jump decides which); the vendor lock closes again.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult JumpToBootOp(VendorCall& call) {
  call.drive.Jump();
  return VendorResult::Ok;
}

}  // namespace sim
