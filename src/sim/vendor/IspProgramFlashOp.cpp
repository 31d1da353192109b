// 31/41: programs the blocks received into flash (control shape). Busy for
// programFlashMs; afterwards the flash holds valid firmware of the seeded kind
// and name, which the drive runs after its next jump or start.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspProgramFlashOp(VendorCall& call) {
  DriveState& s = call.state;
  DriveFeatures& f = s.features;
  if (f.seededFirmwareName.empty()) return VendorResult::Abort;
  f.flashImage = f.flashBlocks;
  ++f.flashPrograms;
  s.flashFirmwareValid = true;
  if (f.seededFirmwareKind == 'R') {
    s.flashFirmwareKind = CodeState::BurnIn;
    s.burnInName = f.seededFirmwareName;
  } else {
    s.flashFirmwareKind = CodeState::Production;
    s.productionName = f.seededFirmwareName;
  }
  call.drive.StartBusy(f.programFlashMs, 0x50);
  return VendorResult::Ok;
}

}  // namespace sim
