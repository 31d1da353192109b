// 31/80: the 16 KiB head of an image's code, sent ahead of its download. The
// drive reads the image's tag (FirmwareImageBuilder.h): the PRAM code's head names
// the burner it is about to receive, the normal code's head the firmware to be
// programmed into flash.
#include "sim/FirmwareImageBuilder.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult SendSeedOp(VendorCall& call) {
  if (!call.DataOut() || call.transfer.data == nullptr) return VendorResult::Abort;
  DriveFeatures& f = call.state.features;
  f.seed.assign(call.transfer.data, call.transfer.data + call.transfer.length);
  FirmwareTag tag;
  if (!ReadFirmwareTag(call.transfer.data, call.transfer.length, tag)) return VendorResult::Ok;
  if (tag.kind == 'B') {
    f.seededBurnerName = tag.name;
  } else {
    f.seededFirmwareName = tag.name;
    f.seededFirmwareKind = tag.kind;
    f.flashBlocks.clear();
  }
  return VendorResult::Ok;
}

}  // namespace sim
