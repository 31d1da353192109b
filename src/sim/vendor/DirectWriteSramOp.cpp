// 31/24: a block for the controller's SRAM. With [9] = 0x33 it is a register read
// request ([0-3] the address that the next 21/61 reads); otherwise it latches the
// target of the next ISP transfer ([0-3] address, [4-7] byte count).
#include "device/layouts/RegisterBlockLayout.h"
#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult DirectWriteSramOp(VendorCall& call) {
  if (call.transfer.data == nullptr || call.transfer.length < 8) return VendorResult::Abort;
  if (call.B9() == regblock::kReadRequestTarget) {
    call.state.regReadAddress = GetLe32(call.transfer.data + regblock::kAddress);
  } else {
    call.state.sramLatchAddress = GetLe32(call.transfer.data);
    call.state.sramLatchLength = GetLe32(call.transfer.data + 4);
  }
  return VendorResult::Ok;
}

}  // namespace sim
