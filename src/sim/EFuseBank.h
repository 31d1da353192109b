// The simulated controller's fuses and version registers. Fuses are one-time
// programmable: the plain register write never changes them, only the fuse-cut
// command blows one; the fuse registers read their fuses only while the access
// register holds efuse::kAccessOpen (0 otherwise).
#pragma once

#include <cstdint>
#include <map>

#include "device/layouts/EFuseLayout.h"

namespace sim {

struct EFuseBank {
  bool uartDisabled = false;
  bool jtagDisabled = false;
  bool aesDisabled = false;
  bool trimGoodDie = true;
  efuse::DieIdentity die{5, 9, 3, 7, 11, 9, 17};
  uint8_t icVersion = 1;  // 0-3
  uint8_t ctlVersion = 0x01;
  int cutFailures = 0;   // the next this many cut commands fail
  int cutsAccepted = 0;  // fuses blown by the cut command

  // True for the registers this bank serves (fuse and version registers).
  static bool Serves(uint32_t address);
  // The value a register read returns; `registers` holds the access register.
  uint32_t Read(uint32_t address, const std::map<uint32_t, uint32_t>& registers) const;
  // The fuse-cut command: false when the cut fails (a failure of the budget or
  // an unknown selector).
  bool Cut(uint32_t selector);
};

}  // namespace sim
