// 31/80: the 16 KiB head of an image's code, sent ahead of its download. Every
// seed starts that download afresh: what an earlier one left is forgotten. The
// drive reads the head's tag and check values (FirmwareImageBuilder.h): the PRAM
// code's head names the burner it is about to receive and the CRC of each
// section, the normal code's head the firmware to be programmed into flash and
// the CRC of each block. A normal code without data is complete at once (LBA
// high 0xBB).
#include <algorithm>

#include "sim/FirmwareImageBuilder.h"
#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {
namespace {

void ForgetPramDownload(DriveFeatures& f) {
  f.seedSections = {};
  f.seededBurnerName.clear();
  f.pramData.clear();
  f.crcGood.clear();
  f.icode.clear();
  f.icodeLastSeen = false;
}

void ForgetFlashDownload(DriveFeatures& f) {
  f.seededFirmwareName.clear();
  f.seededFirmwareKind = 0;
  f.seededDataBytes = 0;
  f.seededBlockCrc.clear();
  f.flashBlocks.clear();
  f.blocksReceived = 0;
  f.bytesReceived = 0;
  f.blocksBroken = false;
}

}  // namespace

VendorResult SendSeedOp(VendorCall& call) {
  if (!call.DataOut() || call.transfer.data == nullptr) return VendorResult::Abort;
  const uint8_t* head = call.transfer.data;
  const size_t size = call.transfer.length;
  DriveFeatures& f = call.state.features;
  f.seed.assign(head, head + size);
  FirmwareTag tag;
  const bool tagged = ReadFirmwareTag(head, size, tag);
  if (!tagged || tag.kind == 'B') {
    ForgetPramDownload(f);
    if (!tagged || size < kFwChecksOffset + 4 * f.seedSections.size()) return VendorResult::Ok;
    for (size_t h = 0; h < f.seedSections.size(); ++h) {
      f.seedSections[h].address = GetLe32(head + 8 * h);
      f.seedSections[h].length = GetLe32(head + 8 * h + 4);
      f.seedSections[h].crc = GetLe32(head + kFwChecksOffset + 4 * h);
    }
    f.seededBurnerName = tag.name;
    return VendorResult::Ok;
  }
  ForgetFlashDownload(f);
  if (size < kFwCodeHeadSize) return VendorResult::Ok;
  f.seededFirmwareName = tag.name;
  f.seededFirmwareKind = tag.kind;
  f.seededDataBytes = GetLe32(head + kFwChecksOffset);
  const size_t blocks = (static_cast<size_t>(f.seededDataBytes) + kFwFlashBlockBytes - 1) / kFwFlashBlockBytes;
  const size_t listed = std::min(blocks, (kFwCodeHeadSize - kFwChecksOffset - 4) / 4);
  for (size_t k = 0; k < listed; ++k) f.seededBlockCrc.push_back(GetLe32(head + kFwChecksOffset + 4 + 4 * k));
  if (f.seededDataBytes == 0) call.drive.SetOutput(call.Count(), 0, 0, kFlashBlocksGood);
  return VendorResult::Ok;
}

}  // namespace sim
