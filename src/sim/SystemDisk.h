// The PC's own system disk (drive 0): an ordinary disk that answers INQUIRY and
// TEST UNIT READY and refuses everything else, so that a scan that queries it
// moves on.
#pragma once

#include "sim/SimDevice.h"

namespace sim {

class SystemDisk : public SimDevice {
 public:
  void Execute(const plat::ScsiRequest& request, plat::ScsiResult& result) override;
  uint64_t CapacityBytes() override { return 500'107'862'016ull; }
};

}  // namespace sim
