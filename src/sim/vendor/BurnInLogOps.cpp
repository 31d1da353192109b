// The burn-in logs (sim/BurnInLogs.h) as the burn-in firmware hands them out:
// 21/51 temperature, 21/50 bad-block, 21/52 DRAM ([7] selector, [8]-[9] sector
// offset, count sectors) and 21/54 the special test log ([8]-[9] sector offset).
// Sectors past a log's end read as zeros.
#include <algorithm>
#include <cstring>

#include "sim/BurnInRecord.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {
namespace {

VendorResult ReplySectors(VendorCall& call, const std::vector<uint8_t>& log) {
  const uint32_t count = call.Count();
  if (!call.DataIn() || call.transfer.data == nullptr || count == 0 || call.transfer.length < count * 512u)
    return VendorResult::Abort;
  const size_t offset = static_cast<size_t>(call.B8() | (call.B9() << 8)) * 512;
  std::memset(call.transfer.data, 0, call.transfer.length);
  if (offset < log.size()) {
    const size_t n = std::min<size_t>(log.size() - offset, static_cast<size_t>(count) * 512);
    std::memcpy(call.transfer.data, log.data() + offset, n);
  }
  return VendorResult::Ok;
}

}  // namespace

VendorResult RdtTemperatureLogOp(VendorCall& call) {
  ShareBurnInRecord(call.state);
  return ReplySectors(call, call.state.burnIn.temperature);
}
VendorResult RdtBadBlockLogOp(VendorCall& call) { return ReplySectors(call, call.state.burnIn.badBlock); }
VendorResult RdtDramLogOp(VendorCall& call) { return ReplySectors(call, call.state.burnIn.dram); }
VendorResult RdtSpecialLogOp(VendorCall& call) { return ReplySectors(call, call.state.burnIn.special); }

}  // namespace sim
