// What a simulated drive remembers of the flash interface timing-window scan: the
// pad and drive block it received (31/AA), the cache writes (31/21), and the
// windows its SDLL scan (31/AB) finds. The reply of the latest scan waits at
// controller SRAM address 0 for 21/12. One field of DriveState (`timing`).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace sim {

// An edge the controller does not find (AA AA): 0 read minimum, 1 read maximum,
// 2 write minimum, 3 write maximum.
inline constexpr int kTimingEdges = 4;
inline constexpr int kEveryDie = -1;

struct TimingScanState {
  // Windows of every bank and die at the best duty; at any other duty the read
  // maximum lies readDutyStep and the write maximum writeDutyStep lower per step
  // of duty value away from it.
  uint16_t readMin = 60;
  uint16_t readMax = 200;
  uint16_t writeMin = 50;
  uint16_t writeMax = 190;
  uint8_t bestDuty = 0;
  uint16_t readDutyStep = 4;
  uint16_t writeDutyStep = 0;
  // Current delays the controller reports per channel (read, write).
  uint16_t readDelay = 120;
  uint16_t writeDelay = 110;
  // (duty value, channel, bank, die or kEveryDie, edge): that edge of that bank
  // (and die) is not found at that duty.
  std::set<std::tuple<int, int, int, int, int>> lostEdges;
  // (channel, bank, die or kEveryDie) -> amount: the read and write maxima of
  // that bank (and die) lie that much lower at every duty.
  std::map<std::tuple<int, int, int>, uint16_t> narrowed;

  std::vector<uint8_t> padBlock;  // the last block received
  int padBlocks = 0;
  int cacheWrites = 0;
  int scans = 0;
  std::vector<int> scannedDuties;  // duty value of each scan, in order
  std::vector<uint8_t> sramZero;   // the latest scan reply (512 bytes)
};

}  // namespace sim
