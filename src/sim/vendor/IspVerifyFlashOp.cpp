// 21/31: reads the firmware back from flash: [9] = 1 block [8] of the normal code
// as programmed, [9] = 0 the flash header (the head programmed with it). After the
// header, LBA high is 0xBB when that head equals the last seed (the drive holds
// the firmware it was just told about), else 0xEE; after a block it is 0xBB.
#include <algorithm>
#include <cstring>

#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult IspVerifyFlashOp(VendorCall& call) {
  if (!call.DataIn() || call.transfer.data == nullptr) return VendorResult::Abort;
  const DriveFeatures& f = call.state.features;
  std::memset(call.transfer.data, 0, call.transfer.length);
  const std::vector<uint8_t>* source = &f.flashHead;
  uint8_t state = kFlashBlocksGood;
  if (call.B9() != 0) {
    auto it = f.flashImage.find(call.B8());
    source = it == f.flashImage.end() ? nullptr : &it->second.Bytes();
  } else if (f.flashHead.empty() || f.flashHead != f.seed) {
    state = kFlashBlocksBroken;
  }
  if (source != nullptr && !source->empty())
    std::memcpy(call.transfer.data, source->data(), std::min<size_t>(source->size(), call.transfer.length));
  call.drive.SetOutput(call.Count(), 0, 0, state);
  return VendorResult::Ok;
}

}  // namespace sim
