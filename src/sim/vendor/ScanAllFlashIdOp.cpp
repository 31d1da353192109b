// 21/15: the scan-all table, 64 entries of 8 bytes, one per CE position.
#include "sim/DriveReplies.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult ScanAllFlashIdOp(VendorCall& call) {
  auto table = BuildScanAllTable(call.state);
  call.Reply(table.data(), static_cast<uint32_t>(table.size()));
  return VendorResult::Ok;
}

}  // namespace sim
