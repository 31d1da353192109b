// 31/CC: status polling step of the preformat and erase-all waits (512 zero
// bytes). Once a preformat or an erase ran, the registers and state show its
// outcome again (the command itself would otherwise replace them with its own
// echo); so does an outcome a fault rule made the drive report.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult TriggerStatusPollingOp(VendorCall& call) {
  DriveFeatures& f = call.state.features;
  ++f.statusPolls;
  if (f.preformatResultLatched) {
    const PreformatPlan& plan = f.preformat;
    call.drive.SetOutput(plan.failingCe, plan.errorCase, plan.ceIndex, plan.unitIndex);
    call.state.out.status = plan.finalStatus;
  }
  if (f.eraseResultLatched) {
    call.drive.SetOutput(0, f.eraseResult, 0, 0);
    call.state.out.status = f.eraseStatus;
  }
  if (call.state.outcomeLatched) {
    call.state.out.status = call.state.latchedStatus;
    call.state.out.error = call.state.latchedError;
  }
  return VendorResult::Ok;
}

}  // namespace sim
