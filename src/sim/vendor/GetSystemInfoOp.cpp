// 21/13: the 512-byte system information, built from the drive's geometry and state.
#include "sim/DriveReplies.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult GetSystemInfoOp(VendorCall& call) {
  auto record = BuildSystemInfo(call.state, call.drive.RunningName());
  call.Reply(record.data(), static_cast<uint32_t>(record.size()));
  return VendorResult::Ok;
}

}  // namespace sim
