// 31/BD: a piece of the I-code section ([8], [9] address bytes); accepted.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspProgramICodeOp(VendorCall& call) {
  return call.DataOut() && call.transfer.data != nullptr ? VendorResult::Ok : VendorResult::Abort;
}

}  // namespace sim
