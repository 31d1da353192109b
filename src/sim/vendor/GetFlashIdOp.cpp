// 21/14: the flash ID of one CE position ([9] = position); zeros for an empty one.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult GetFlashIdOp(VendorCall& call) {
  FlashId id = call.state.geometry.IdAt(call.B9());
  call.Reply(id.data(), static_cast<uint32_t>(id.size()));
  return VendorResult::Ok;
}

}  // namespace sim
