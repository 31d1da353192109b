// The ATA output registers of an ATA PASS-THROUGH command, and the SCSI sense data
// that carries them back from a SCSI/ATA translation layer (a USB-to-ATA bridge,
// or the kernel for a disk behind libata).
//
// The register reply is the 14-byte ATA status return descriptor:
//   [0] 09 (descriptor code)  [1] 0C (additional length)  [2] bit 0 extend
//   [3] error  [4] count 15:8  [5] count 7:0  [6] LBA 31:24  [7] LBA 7:0
//   [8] LBA 39:32  [9] LBA 15:8  [10] LBA 47:40  [11] LBA 23:16  [12] device
//   [13] status
// A translation layer hands it back for return response information (protocol
// 15) and for a command block with CK_COND: as CHECK CONDITION whose sense key is
// RECOVERED ERROR (or NO SENSE) with ASC/ASCQ 00/1D, "ATA pass-through information
// available". Such a CHECK CONDITION reports a completed command, not a failure.
// Some bridges instead return the descriptor as the data of protocol 15 with status
// GOOD; the tool takes both.
//
// Sense data in descriptor format (response code 72 or 73): [1] key (low nibble),
// [2] ASC, [3] ASCQ, [7] additional length, descriptors from [8], each [0] code,
// [1] length of the rest; the registers are the descriptor of code 09.
// Sense data in fixed format (70 or 71): [2] key (low nibble), [12] ASC, [13] ASCQ;
// with 00/1D the registers sit in the information field ([3] error, [4] status,
// [5] device, [6] count 7:0) and the command-specific information field ([8] bit 7
// extend, [9] LBA 7:0, [10] LBA 15:8, [11] LBA 23:16). The fixed format has no room
// for the upper count and LBA bytes; they read as 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace atareturn {

inline constexpr size_t kBytes = 14;
inline constexpr size_t kCode = 0;
inline constexpr size_t kLength = 1;
inline constexpr size_t kExtend = 2;
inline constexpr size_t kError = 3;
inline constexpr size_t kCountHigh = 4;
inline constexpr size_t kCount = 5;
inline constexpr size_t kLbaBits24 = 6;
inline constexpr size_t kLbaLow = 7;
inline constexpr size_t kLbaBits32 = 8;
inline constexpr size_t kLbaMid = 9;
inline constexpr size_t kLbaBits40 = 10;
inline constexpr size_t kLbaHigh = 11;
inline constexpr size_t kDevice = 12;
inline constexpr size_t kStatus = 13;

inline constexpr uint8_t kDescriptorCode = 0x09;
inline constexpr uint8_t kDescriptorLength = 0x0C;

}  // namespace atareturn

namespace scsisense {

inline constexpr uint8_t kCheckCondition = 0x02;  // SCSI status

inline constexpr uint8_t kNoSense = 0x00;
inline constexpr uint8_t kRecoveredError = 0x01;
inline constexpr uint8_t kNotReady = 0x02;
inline constexpr uint8_t kIllegalRequest = 0x05;
inline constexpr uint8_t kAbortedCommand = 0x0B;

// ASC/ASCQ 20/00: invalid command operation code.
inline constexpr uint8_t kAscInvalidOperationCode = 0x20;

// ASC/ASCQ 00/1D: ATA pass-through information available.
inline constexpr uint8_t kAscAtaInformation = 0x00;
inline constexpr uint8_t kAscqAtaInformation = 0x1D;

}  // namespace scsisense

using AtaRegisterReply = std::array<uint8_t, atareturn::kBytes>;

struct SenseSummary {
  bool known = false;             // a response code of 70-73
  bool descriptorFormat = false;  // 72 or 73
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  std::optional<AtaRegisterReply> registers;  // the ATA registers, when the sense carries them

  bool AtaInformationAvailable() const {
    return asc == scsisense::kAscAtaInformation && ascq == scsisense::kAscqAtaInformation;
  }
  // Only the registers are reported: the command completed.
  bool ReportsCompletion() const {
    return known && AtaInformationAvailable() && (key == scsisense::kNoSense || key == scsisense::kRecoveredError);
  }
};

// Reads `length` bytes of sense data; anything short or unknown gives a summary
// without registers (never reads past `length`).
SenseSummary DecodeSense(const uint8_t* sense, size_t length);
inline SenseSummary DecodeSense(const std::vector<uint8_t>& sense) { return DecodeSense(sense.data(), sense.size()); }

// Descriptor-format sense data with `key`, ASC/ASCQ and the registers' descriptor
// (the form a translation layer that follows the standard returns).
std::vector<uint8_t> DescriptorSenseWithRegisters(uint8_t key, uint8_t asc, uint8_t ascq,
                                                  const AtaRegisterReply& registers);
