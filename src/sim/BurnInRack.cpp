#include "sim/BurnInRack.h"

#include <algorithm>
#include <mutex>

#include "platform/Clock.h"
#include "sim/SimLine.h"

namespace sim {

uint64_t PowerUpForBurnIn(SimLine& line) {
  // The end of each burn-in is a time on its slot's timeline; the caller's clock
  // reaches it (and takes every slot timeline behind it along) by moving from its
  // own time, which a slot that worked longer may be ahead of.
  const uint64_t now = plat::Clock().NowMs();
  uint64_t longest = 0;
  for (int n = 1; n <= line.SlotCount(); ++n) {
    SimSlot& slot = line.Slot(n);
    std::lock_guard<std::mutex> lock(slot.Mutex());
    SimDrive& drive = slot.Drive();
    if (!drive.State().present) continue;
    // A drive whose burn-in began when it got power on arrival (a bridge line's
    // drives, as the line is built or loaded) goes on with it.
    if (!drive.State().burnInRun.running) {
      drive.PowerOff();
      drive.PowerOn();
    }
    if (drive.State().burnInRun.running && drive.State().readyAtMs > now)
      longest = std::max(longest, drive.State().readyAtMs - now);
  }
  return longest;
}

bool BurnInsOver(SimLine& line) {
  for (int n = 1; n <= line.SlotCount(); ++n) {
    SimSlot& slot = line.Slot(n);
    std::lock_guard<std::mutex> lock(slot.Mutex());
    slot.Drive().CatchUp();
    if (slot.Drive().State().burnInRun.running) return false;
  }
  return true;
}

}  // namespace sim
