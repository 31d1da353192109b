// 21/61: register read of the address latched by the last register read request
// (31/24 with [9] = 0x33). Reply: [0-3] address, [4-7] value, LE.
#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult Read4ByteRegOp(VendorCall& call) {
  uint8_t reply[8];
  uint32_t address = call.state.regReadAddress;
  auto it = call.state.registers.find(address);
  uint32_t value = it == call.state.registers.end() ? 0 : it->second;
  uint32_t mask = call.B8() == 1 ? 0xFFu : call.B8() == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  PutLe32(reply, address);
  PutLe32(reply + 4, value & mask);
  call.Reply(reply, sizeof reply);
  return VendorResult::Ok;
}

}  // namespace sim
