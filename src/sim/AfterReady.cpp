/*
 * Swaps a ready drive's registers for another card state once a delay has passed.
 */
#include "sim/AfterReady.h"

#include "sim/DriveState.h"

namespace sim {

void AfterReady::Observe(uint64_t nowMs, AtaRegisters& out) {
  if (!enabled || active) return;
  if (seenAtMs == 0) {
    // Clock 0 is stored as 1, since 0 means not seen.
    if (out.status == 0x50 || out.status == 0x51) seenAtMs = nowMs == 0 ? 1 : nowMs;
    return;
  }
  if (nowMs < seenAtMs + delayMs) return;
  active = true;
  out.status = status;
  out.lba = static_cast<uint64_t>(lbaLow) | (static_cast<uint64_t>(lbaMid) << 8);
}

}  // namespace sim
