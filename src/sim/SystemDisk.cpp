/*
 * Dispatches on the first CDB byte alone: INQUIRY copies out 36 bytes, TEST UNIT READY leaves the
 * result untouched, other opcodes get illegal-request sense.
 */
#include "sim/SystemDisk.h"

namespace sim {

void SystemDisk::Execute(const plat::ScsiRequest& request, plat::ScsiResult& result) {
  switch (request.cdb[0]) {
    case 0x12: {
      uint8_t data[36];
      InquiryData(data, "ATA", "SYSTEM DISK", "1.0", false);
      ReplyData(request, data, sizeof data);
      return;
    }
    case 0x00: return;
    default: CheckCondition(result, kSenseIllegalRequest, 0x20, 0x00); return;
  }
}

}  // namespace sim
