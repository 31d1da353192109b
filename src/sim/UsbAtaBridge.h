// A simulated USB-to-ATA bridge: takes ATA PASS-THROUGH (12) and (16) blocks and
// passes their taskfile to the drive behind it; protocol 15 (return response
// information) gives the 14-byte status descriptor of the last command. It has no
// board: raw 08 F2 blocks are answered with CHECK CONDITION.
#pragma once

#include <cstdint>

#include "sim/SimDevice.h"
#include "sim/SimDrive.h"

namespace sim {

class UsbAtaBridge : public SimDevice {
 public:
  explicit UsbAtaBridge(SimDrive& drive) : drive_(drive) {}

  void Execute(const plat::ScsiRequest& request, plat::ScsiResult& result) override;
  uint64_t CapacityBytes() override;

  // The ATA status return descriptor of the last command (14 bytes).
  void BuildDescriptor(uint8_t out[14]);

 private:
  void PassThrough(const plat::ScsiRequest& request, plat::ScsiResult& result, bool sixteen);

  SimDrive& drive_;
  bool lastExtend_ = false;
};

}  // namespace sim
