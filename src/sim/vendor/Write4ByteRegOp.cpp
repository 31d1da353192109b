// 31/60: register write. Request block: [0-3] address, [4-7] value; [8] of the
// command is the access width in bytes (1, 2 or 4; anything else writes 4). The
// fuse and version registers take no write: the command completes and they keep
// their value (only the fuse-cut command blows a fuse).
#include "device/layouts/RegisterBlockLayout.h"
#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

VendorResult Write4ByteRegOp(VendorCall& call) {
  if (call.transfer.data == nullptr || call.transfer.length < regblock::kBytes) return VendorResult::Abort;
  uint32_t address = GetLe32(call.transfer.data + regblock::kAddress);
  uint32_t value = GetLe32(call.transfer.data + regblock::kValue);
  if (EFuseBank::Serves(address)) return VendorResult::Ok;
  uint32_t mask = call.B8() == 1 ? 0xFFu : call.B8() == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  uint32_t& reg = call.state.registers[address];
  reg = (reg & ~mask) | (value & mask);
  return VendorResult::Ok;
}

}  // namespace sim
