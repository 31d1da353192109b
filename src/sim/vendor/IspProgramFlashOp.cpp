// 31/41: programs the blocks received into flash (control shape). Busy for the
// time the flash takes to erase the code blocks and program the image's pages
// (FlashTiming.h). With every block the seeded head announced received intact,
// the flash afterwards holds that head and those blocks as valid firmware of the
// seeded kind and name, which the burner hands over to at its next jump (and
// which runs after every start); burn-in firmware arms a new burn-in run
// (ArmBurnIn). An incomplete or broken transfer programs nothing: the drive ends
// the busy time with 51. A program that fails (the plan's chance per page,
// FlashFaults.h) ends with 51 too, and leaves no valid firmware on the flash:
// the code blocks were erased before the pages failed.
#include "sim/FlashFaults.h"
#include "sim/FlashTiming.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspProgramFlashOp(VendorCall& call) {
  DriveState& s = call.state;
  DriveFeatures& f = s.features;
  if (f.seededFirmwareName.empty()) return VendorResult::Abort;
  uint64_t imageBytes = f.seed.size();
  for (const auto& [index, block] : f.flashBlocks) imageBytes += block.size();
  const uint64_t busyMs = ProgramFirmwareMs(s.geometry, f.erase.times, imageBytes);
  if (!FlashTransferComplete(f)) {
    call.drive.StartBusy(busyMs, 0x51);
    return VendorResult::Ok;
  }
  const uint64_t pageBytes = static_cast<uint64_t>(s.geometry.SectorsPerPage()) * 512u;
  if (FirmwareProgramFails(s, (imageBytes + pageBytes - 1) / pageBytes)) {
    f.flashImage.clear();
    f.flashHead.clear();
    s.flashFirmwareValid = false;
    ++f.flashProgramsFailed;
    call.drive.StartBusy(busyMs, 0x51);
    return VendorResult::Ok;
  }
  f.flashImage = f.flashBlocks;
  f.flashHead = f.seed;
  ++f.flashPrograms;
  s.HoldFlashFirmware(f.seededFirmwareKind, f.seededFirmwareName);
  // Burn-in firmware written afresh runs a new burn-in at its next start with power.
  if (f.seededFirmwareKind == 'R') ArmBurnIn(s);
  s.flashProgrammedInSession = true;
  call.drive.StartBusy(busyMs, 0x50);
  return VendorResult::Ok;
}

}  // namespace sim
