// The card states, and the ATA output registers of the last command as the
// card-detect reply carries them: at bytes 10-15 of the tester board's 16-byte
// reply, and at the places of the bridge's status descriptor in U2A mode (the
// same 16-byte buffer).
#pragma once

#include <cstdint>

// Card states of the card-detect reply (CMPEngine::GetCardState) after a command
// the drive works on: done, or done with the error bit.
inline constexpr uint8_t kCardDone = 0x50;
inline constexpr uint8_t kCardFailed = 0x51;

struct CardRegisters {
  uint8_t error = 0;
  uint8_t count = 0;
  uint8_t lbaLow = 0;
  uint8_t lbaMid = 0;
  uint8_t lbaHigh = 0;
  uint8_t device = 0;
};

inline CardRegisters ReadCardRegisters(const uint8_t* reply16, bool u2aMode) {
  CardRegisters r;
  if (u2aMode) {
    r.error = reply16[3];
    r.count = reply16[5];
    r.lbaLow = reply16[7];
    r.lbaMid = reply16[9];
    r.lbaHigh = reply16[11];
    r.device = reply16[12];
  } else {
    r.error = reply16[10];
    r.count = reply16[11];
    r.lbaLow = reply16[12];
    r.lbaMid = reply16[13];
    r.lbaHigh = reply16[14];
    r.device = reply16[15];
  }
  return r;
}
