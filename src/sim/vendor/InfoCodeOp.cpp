// 21/29 reads and 31/29 ([7] = 1) writes the 512-byte info code, the record the
// update procedure rewrites with the maker name and the custom firmware name.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult InfoCodeOp(VendorCall& call) {
  std::vector<uint8_t>& code = call.state.infoCode;
  if (call.DataIn()) {
    code.resize(512, 0);
    call.Reply(code.data(), static_cast<uint32_t>(code.size()));
    return VendorResult::Ok;
  }
  if (call.B7() != 1 || call.transfer.data == nullptr || call.transfer.length < 512) return VendorResult::Abort;
  code.assign(call.transfer.data, call.transfer.data + 512);
  ++call.state.infoCodeWrites;
  return VendorResult::Ok;
}

VendorResult EraseIspCodeOp(VendorCall& call) {
  call.state.ispCodeErased = true;
  const uint8_t zeros[512] = {};
  call.Reply(zeros, sizeof zeros);
  return VendorResult::Ok;
}

}  // namespace sim
