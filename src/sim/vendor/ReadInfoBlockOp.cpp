// 21/28: an info page ([7] = page) as last written; zeros for a page never written.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult ReadInfoBlockOp(VendorCall& call) {
  auto it = call.state.infoPages.find(call.B7());
  if (it == call.state.infoPages.end()) {
    call.Reply(nullptr, 0);
  } else {
    call.Reply(it->second.data(), static_cast<uint32_t>(it->second.size()));
  }
  return VendorResult::Ok;
}

}  // namespace sim
