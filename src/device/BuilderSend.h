// The common tail of every command builder: put the finished block into m_Cdb,
// apply the U2A behaviour of the command, send it, and hand back SendCommand's
// result. Also the field checks the builders share.
#pragma once

#include <cstdint>

#include "device/DriveCommand.h"

// How a command travels when the command object is in U2A mode (in tester mode
// every block goes as built).
enum class U2ASend : uint8_t {
  Convert,                // converted, same data as in tester mode
  ConvertZeroBlock,       // converted, and one 512-byte zero block goes out (no data in tester mode)
  ConvertReply14,         // converted, and the bridge's 14-byte register reply is read in place of the
                          // caller's length: as data, or from the sense data of a bridge that follows
                          // the standard (the caller gets the same 14 bytes either way)
  ConvertCheckCondition,  // converted with CK_COND, so that the bridge returns the ATA output
                          // registers with the command (CDriveCommand::ReturnedRegisters)
  NotSent,                // not sent at all; reported as success
  Raw,                    // never converted: sent as built in both modes
};

struct DataPhase {
  bool dataIn = false;
  void* buffer = nullptr;
  uint32_t length = 0;

  static DataPhase None() { return {}; }
  static DataPhase In(void* buffer, uint32_t length) { return {true, buffer, length}; }
  static DataPhase Out(const void* buffer, uint32_t length) {
    // The transport hands the buffer on as given; nothing writes to a data-out buffer.
    return {false, const_cast<void*>(buffer), length};
  }
};

int SendBuiltBlock(CDriveCommand& command, const uint8_t* block16, U2ASend u2a, DataPhase data,
                   uint32_t timeoutSeconds = CDriveCommand::kDefaultTimeoutSeconds,
                   BlockIoLayout layout = BlockIoLayout::B);

// A value fits a field of `bits` bits.
constexpr bool FitsBits(uint64_t value, unsigned bits) { return bits >= 64 || (value >> bits) == 0; }
constexpr bool FitsByte(uint64_t value) { return FitsBits(value, 8); }
