// 21/61: register read of the address latched by the last register read request
// (31/24 with [9] = 0x33). Reply: [0-3] address, [4-7] value, LE. The fuse and
// version registers come from the fuse bank (0 while its access is closed).
#include "device/layouts/RegisterBlockLayout.h"
#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult Read4ByteRegOp(VendorCall& call) {
  uint8_t reply[regblock::kBytes];
  uint32_t address = call.state.regReadAddress;
  uint32_t value = 0;
  if (EFuseBank::Serves(address)) {
    value = call.state.efuse.Read(address, call.state.registers);
  } else if (auto it = call.state.registers.find(address); it != call.state.registers.end()) {
    value = it->second;
  }
  uint32_t mask = call.B8() == 1 ? 0xFFu : call.B8() == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  PutLe32(reply + regblock::kAddress, address);
  PutLe32(reply + regblock::kValue, value & mask);
  call.Reply(reply, sizeof reply);
  return VendorResult::Ok;
}

}  // namespace sim
