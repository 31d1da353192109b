// 31/41: programs the blocks received into flash (control shape). Busy for
// programFlashMs. With every block the seeded head announced received intact,
// the flash afterwards holds that head and those blocks as valid firmware of the
// seeded kind and name, which the burner hands over to at its next jump (and
// which runs after every start); burn-in firmware arms a new burn-in run
// (ArmBurnIn). An incomplete or broken transfer programs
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
  s.HoldFlashFirmware(f.seededFirmwareKind, f.seededFirmwareName);
  // Burn-in firmware written afresh runs a new burn-in at its next start with power.
  if (f.seededFirmwareKind == 'R') ArmBurnIn(s);
  s.flashProgrammedInSession = true;
  call.drive.StartBusy(f.programFlashMs, 0x50);
  return VendorResult::Ok;
}

}  // namespace sim
