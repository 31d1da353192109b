// 31/08: preformat. [9] = 2 brings the 1024-byte info-write block (info block,
// kept as info page 0, and the SMART attribute array, kept as page 1); [9] = 0 the
// 512-byte burn-in parameter block (kept for the burn-in run). The drive is busy
// for the plan's time, then shows its final state with the error report in the
// output registers (count: failing CE, LBA low: error case, mid: CE index, high:
// unit index).
#include <vector>

#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult PreFormatOp(VendorCall& call) {
  DriveFeatures& f = call.state.features;
  const uint8_t type = call.B9();
  const uint32_t need = type == 0 ? 512u : 1024u;
  if (!call.DataOut() || call.transfer.data == nullptr || call.transfer.length < need) return VendorResult::Abort;
  const uint8_t* d = call.transfer.data;
  if (type == 2) {
    call.state.infoPages[0] = std::vector<uint8_t>(d, d + 512);
    call.state.infoPages[1] = std::vector<uint8_t>(d + 512, d + 1024);
  } else if (type == 0) {
    f.rdtParameters.assign(d, d + 512);
  }
  ++f.preformats;
  f.lastPreformatType = type;
  f.lastPreformatFlag = call.B7();
  const PreformatPlan& plan = f.preformat;
  call.drive.SetOutput(plan.failingCe, plan.errorCase, plan.ceIndex, plan.unitIndex);
  call.drive.StartBusy(plan.busyMs, plan.finalStatus);
  f.preformatResultLatched = true;
  f.eraseResultLatched = false;
  return VendorResult::Ok;
}

}  // namespace sim
