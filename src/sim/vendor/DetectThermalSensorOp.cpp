// 31/52: looks for a thermal sensor at the position in the device register's low
// nibble. Busy for thermalDetectMs, then 50 with LBA low 1 when a sensor answers
// there, else 0.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult DetectThermalSensorOp(VendorCall& call) {
  const DriveFeatures& f = call.state.features;
  const int index = call.command.device & 0x0F;
  call.drive.SetOutput(0, index == f.thermalSensorIndex ? 1 : 0, 0, 0);
  call.drive.StartBusy(f.thermalDetectMs, 0x50);
  return VendorResult::Ok;
}

}  // namespace sim
