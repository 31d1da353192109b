/*
 * Answers reads of the fuse and version registers from the bank's own flags and identity, and
 * applies the fuse-cut command to those flags. The general register map is needed only to look up
 * the access register, which gates the fuse reads.
 */
#include "sim/EFuseBank.h"

namespace sim {

bool EFuseBank::Serves(uint32_t address) {
  return address == efuse::kRegFuseBits || address == efuse::kRegDieId || address == efuse::kRegLotIc ||
         address == efuse::kRegCtlVersion;
}

uint32_t EFuseBank::Read(uint32_t address, const std::map<uint32_t, uint32_t>& registers) const {
  // Answered before the access check, so the version reads the same whether fuse access is open or
  // not.
  if (address == efuse::kRegCtlVersion) return efuse::kCtlVersion.Put(ctlVersion);
  auto access = registers.find(efuse::kRegAccess);
  // An access register with no entry in the map counts as closed.
  if (access == registers.end() || access->second != efuse::kAccessOpen) return 0;
  switch (address) {
    case efuse::kRegFuseBits:
      return (jtagDisabled ? efuse::kJtagDisabled : 0) | (uartDisabled ? efuse::kUartDisabled : 0) |
             (trimGoodDie ? efuse::kTrimGoodDie : 0);
    case efuse::kRegDieId: return efuse::EncodeDieIdRegister(die);
    case efuse::kRegLotIc: return efuse::EncodeLotIcRegister(die) | efuse::kIcVersion.Put(icVersion);
    default: return 0;
  }
}

bool EFuseBank::Cut(uint32_t selector) {
  // The failure budget is spent before the selector is examined, so an unknown selector uses up a
  // failure too.
  if (cutFailures > 0) {
    --cutFailures;
    return false;
  }
  switch (selector) {
    case efuse::kCutUart: uartDisabled = true; break;
    case efuse::kCutJtag: jtagDisabled = true; break;
    case efuse::kCutAes: aesDisabled = true; break;
    default: return false;
  }
  ++cutsAccepted;
  return true;
}

}  // namespace sim
