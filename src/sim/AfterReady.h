// A drive that leaves the ready state on its own after a start (scenario key
// after_ready): once the host has seen it ready, it shows another card state with
// its own LBA low and mid registers from `delayMs` later until its next start.
// D0 AB CD is a drive that runs its self burn-in code; D0 a drive busy again; 00
// one that stops answering.
#pragma once

#include <cstdint>

namespace sim {

struct AtaRegisters;

struct AfterReady {
  bool enabled = false;
  uint8_t status = 0xD0;
  uint8_t lbaLow = 0;
  uint8_t lbaMid = 0;
  uint32_t delayMs = 0;  // after the first ready status the host saw

  // Run state: when the host first saw the drive ready since its start (0: not
  // yet), and whether the drive has left the ready state.
  uint64_t seenAtMs = 0;
  bool active = false;

  // A start (or loss of power) begins the timeline anew.
  void Restart() {
    seenAtMs = 0;
    active = false;
  }
  // Called whenever the host reads the card state of a started drive: notes the
  // first ready status and, once its time has come, latches the state and
  // registers in `out`.
  void Observe(uint64_t nowMs, AtaRegisters& out);
};

}  // namespace sim
