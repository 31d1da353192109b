// 21/16: the unique ID of the flash at one CE position ([9]) and address ([7] low,
// [8] high): 16 bytes, then their complement (the flash's own check copy), the rest
// of the sector zero. The ID is derived from the drive's serial number, the
// position and the address, so that it is stable and differs per drive and CE.
// An absent position aborts.
#include <string>

#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult ReadUniqueIdOp(VendorCall& call) {
  const int position = call.B9();
  if (position >= 64 || ((call.state.geometry.PresentBitmap() >> position) & 1) == 0) return VendorResult::Abort;
  const uint32_t address = static_cast<uint32_t>(call.B7()) | (static_cast<uint32_t>(call.B8()) << 8);
  uint64_t h = 1469598103934665603ull;  // FNV-1a over serial, position, address
  auto mix = [&h](uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  for (char c : call.state.serial) mix(static_cast<uint8_t>(c));
  mix(static_cast<uint8_t>(position));
  mix(static_cast<uint8_t>(address));
  mix(static_cast<uint8_t>(address >> 8));
  uint8_t reply[32] = {};
  for (int i = 0; i < 16; ++i) {
    mix(static_cast<uint8_t>(i));
    reply[i] = static_cast<uint8_t>(h >> 24);
    reply[16 + i] = static_cast<uint8_t>(~reply[i]);
  }
  call.Reply(reply, sizeof reply);
  return VendorResult::Ok;
}

}  // namespace sim
