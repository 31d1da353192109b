// 31/41: programs the blocks received into flash (control shape). Busy for
// programFlashMs. With every block the seeded head announced received intact,
// the flash afterwards holds that head and those blocks as valid firmware of the
// seeded kind and name, which the burner hands over to at its next jump (and
// which runs after every start). An incomplete or broken transfer programs
// nothing: the drive ends the busy time with 51.
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspProgramFlashOp(VendorCall& call) {
  DriveState& s = call.state;
  DriveFeatures& f = s.features;
  if (f.seededFirmwareName.empty()) return VendorResult::Abort;
  if (!FlashTransferComplete(f)) {
    call.drive.StartBusy(f.programFlashMs, 0x51);
    return VendorResult::Ok;
  }
  f.flashImage = f.flashBlocks;
  f.flashHead = f.seed;
  ++f.flashPrograms;
  s.flashFirmwareValid = true;
  s.flashProgrammedInSession = true;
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
