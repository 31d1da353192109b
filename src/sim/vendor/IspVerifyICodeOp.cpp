// 31/BE: the I-code section sent again ([9] loop number): the drive compares it
// with the piece it keeps for that loop and refuses the command on a difference,
// on a missing piece, and before the last piece arrived.
#include <algorithm>

#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspVerifyICodeOp(VendorCall& call) {
  if (!call.DataOut() || call.transfer.data == nullptr) return VendorResult::Abort;
  const DriveFeatures& f = call.state.features;
  auto it = f.icode.find(call.B9());
  if (!f.icodeLastSeen || it == f.icode.end() || it->second.size() != call.transfer.length ||
      !std::equal(it->second.begin(), it->second.end(), call.transfer.data))
    return VendorResult::Abort;
  return VendorResult::Ok;
}

}  // namespace sim
