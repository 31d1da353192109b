// 31/82: one block of the normal code for flash ([8] block index, [9] flag). The
// drive takes the blocks in order and checks each against the CRC the seeded head
// lists for it. LBA high reports the state of the whole transfer: 0xBB once every
// block the head announces arrived in order and intact, 0 while blocks are still
// to come, 0xEE once a block came out of order, damaged or past the end (the
// transfer stays broken until the next seed).
#include <vector>

#include "sim/FirmwareImageBuilder.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult SendBinfileOp(VendorCall& call) {
  if (!call.DataOut() || call.transfer.data == nullptr) return VendorResult::Abort;
  DriveFeatures& f = call.state.features;
  const uint32_t index = call.B8();
  const uint32_t bytes = call.transfer.length;
  const bool inOrder = !f.seededFirmwareName.empty() && index == f.blocksReceived && index < f.seededBlockCrc.size() &&
                       f.bytesReceived + bytes <= f.seededDataBytes;
  if (!inOrder || ImageCrc32(call.transfer.data, bytes) != f.seededBlockCrc[index]) f.blocksBroken = true;
  if (!f.blocksBroken) {
    f.flashBlocks[index].assign(call.transfer.data, call.transfer.data + bytes);
    ++f.blocksReceived;
    f.bytesReceived += bytes;
  }
  call.drive.SetOutput(call.Count(), 0, 0, FlashTransferState(f));
  return VendorResult::Ok;
}

}  // namespace sim
