// One ATA command as it reaches a simulated drive, whatever carried it (the tester
// board's tunnel or block I/O block, or the bridge's ATA PASS-THROUGH).
#pragma once

#include <cstdint>

namespace sim {

enum class DataPhase : uint8_t { None, In, Out };  // In: drive to host

struct AtaCommand {
  uint8_t command = 0;
  uint8_t feature = 0;
  uint16_t count = 0;  // 8 bits unless ext
  uint8_t lbaLow = 0;
  uint8_t lbaMid = 0;
  uint8_t lbaHigh = 0;
  uint8_t device = 0xA0;
  bool ext = false;  // 48-bit form: lba48 holds the whole address
  uint64_t lba48 = 0;

  // 28-bit LBA from the register bytes and the device byte's low nibble.
  uint32_t Lba28() const {
    return static_cast<uint32_t>(lbaLow) | (static_cast<uint32_t>(lbaMid) << 8) |
           (static_cast<uint32_t>(lbaHigh) << 16) | (static_cast<uint32_t>(device & 0x0F) << 24);
  }
  uint64_t Lba() const { return ext ? lba48 : Lba28(); }
  // Sectors of a transfer command; a count of 0 means 256 (65,536 in the 48-bit form).
  uint32_t Sectors() const {
    if (ext) return count == 0 ? 65536u : count;
    return (count & 0xFF) == 0 ? 256u : (count & 0xFF);
  }
};

// The data phase that came with the command: the host's buffer, used in place.
struct AtaTransfer {
  DataPhase phase = DataPhase::None;
  uint8_t* data = nullptr;
  uint32_t length = 0;
};

enum class AtaOutcome : uint8_t {
  Done,      // status 50
  Aborted,   // status 51, error register set
  NotReady,  // no drive, no power, or the drive is starting or busy
};

}  // namespace sim
