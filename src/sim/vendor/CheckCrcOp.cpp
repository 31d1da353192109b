// 21/30: CRC check of the program-RAM section latched by 31/24 ([0-3] address,
// [4-7] length): bytes 8-11 of the reply are 0x55AA55AA (little-endian) when every
// 64 KiB piece of the section was written, else 0.
#include <algorithm>

#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult CheckCrcOp(VendorCall& call) {
  const DriveState& s = call.state;
  bool whole = s.sramLatchLength > 0;
  for (uint64_t done = 0; whole && done < s.sramLatchLength; done += 0x10000) {
    auto it = s.features.pramWrites.find(static_cast<uint32_t>(s.sramLatchAddress + done));
    const uint64_t piece = std::min<uint64_t>(0x10000, s.sramLatchLength - done);
    whole = it != s.features.pramWrites.end() && it->second >= piece;
  }
  uint8_t reply[512] = {};
  PutLe32(reply + 8, whole ? 0x55AA55AAu : 0u);
  call.Reply(reply, sizeof reply);
  return VendorResult::Ok;
}

}  // namespace sim
