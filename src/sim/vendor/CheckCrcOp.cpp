// 21/30: CRC check of the program-RAM section latched by 31/24 ([0-3] address,
// [4-7] length). The drive computes the CRC of what was written there and
// compares it with the value the seeded PRAM head lists for that section: bytes
// 8-11 of the reply are 0x55AA55AA (little-endian) when they match, else the CRC
// computed (0 when the latch names no seeded section or part of it is missing).
// Once every non-empty section 0-5 passed, the next jump from the boot code
// enters the burner of the seeded name.
#include "device/layouts/IspReplyLayout.h"
#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult CheckCrcOp(VendorCall& call) {
  DriveState& s = call.state;
  DriveFeatures& f = s.features;
  uint32_t value = 0;
  const int h = PramSectionAt(f, s.sramLatchAddress);
  if (h >= 0 && h < 6 && f.seedSections[h].address == s.sramLatchAddress &&
      f.seedSections[h].length == s.sramLatchLength) {
    uint32_t crc = 0;
    if (PramSectionCrc(f, h, crc)) value = crc == f.seedSections[h].crc ? kPramCrcGood : crc;
    if (value == kPramCrcGood) {
      f.crcGood.insert(h);
    } else {
      f.crcGood.erase(h);
    }
  }
  if (PramDownloadChecked(f)) {
    s.pramLoaded = true;
    s.burnerName = f.seededBurnerName;
  }
  uint8_t reply[ispreply::kBytes] = {};
  PutLe32(reply + ispreply::kCrcResult, value);
  call.Reply(reply, sizeof reply);
  return VendorResult::Ok;
}

}  // namespace sim
