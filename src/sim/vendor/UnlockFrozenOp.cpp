// 31/05: the vendor unlock of the security frozen state (512 zero bytes): clears
// IDENTIFY word 128 bit 3, unless the drive is set to stay frozen.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult UnlockFrozenOp(VendorCall& call) {
  if (!call.state.features.refreezeAfterUnlock) call.state.securityWord &= static_cast<uint16_t>(~(1u << 3));
  return VendorResult::Ok;
}

}  // namespace sim
