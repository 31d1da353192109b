/*
 * Answers SCSI commands for a USB bridge by turning ATA pass-through blocks into taskfiles for the
 * drive behind it. Execute picks the command by opcode and hands pass-through blocks to
 * PassThrough, which in strict mode first lets StrictDataPhase compare the block with the host's
 * buffer. The registers reported afterwards are read from the drive's state when BuildDescriptor
 * runs, combined with lastExtend_ from the last taskfile sent. A command that stalls leaves its
 * waiting time in hostWaitMs_ for TakeHostWaitMs to collect.
 */
#include "sim/UsbAtaBridge.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "device/AtaReturnSense.h"
#include "sim/DriveReplies.h"

namespace sim {
namespace {

// PROTOCOL field values (byte 1, bits 4-1).
constexpr int kProtocolHardReset = 0;
constexpr int kProtocolSoftReset = 1;
constexpr int kProtocolNonData = 3;
constexpr int kProtocolPioIn = 4;
constexpr int kProtocolPioOut = 5;
constexpr int kProtocolDma = 6;
constexpr int kProtocolDiagnostic = 8;
constexpr int kProtocolDeviceReset = 9;
constexpr int kProtocolUdmaIn = 10;
constexpr int kProtocolUdmaOut = 11;
constexpr int kProtocolQueuedDma = 12;
constexpr int kProtocolResponseInfo = 15;

// Flags (byte 2).
constexpr uint8_t kCheckCondition = 0x20;
constexpr uint8_t kFromDevice = 0x08;   // T_DIR
constexpr uint8_t kInBlocks = 0x04;     // BYT_BLOK
constexpr uint8_t kLengthField = 0x03;  // T_LENGTH: 0 none, 1 feature, 2 count, 3 elsewhere

constexpr uint32_t kBlockBytes = 512;

int ProtocolOf(const uint8_t* cdb) { return (cdb[1] >> 1) & 0x0F; }
bool ExtendOf(const uint8_t* cdb, bool sixteen) { return sixteen && (cdb[1] & 0x01) != 0; }

bool IsNonDataProtocol(int protocol) {
  return protocol == kProtocolHardReset || protocol == kProtocolSoftReset || protocol == kProtocolNonData ||
         protocol == kProtocolDiagnostic || protocol == kProtocolDeviceReset;
}

// The 12-byte block has a one-byte feature field. In the 16-byte block byte 3 is the high half and
// counts only with EXTEND set: bytes 01 and 02 give 0x0102 with it and 0x02 without it. CountField
// follows the same rule.
uint32_t FeatureField(const uint8_t* cdb, bool sixteen) {
  if (!sixteen) return cdb[3];
  return cdb[4] | (ExtendOf(cdb, sixteen) ? static_cast<uint32_t>(cdb[3]) << 8 : 0u);
}

uint32_t CountField(const uint8_t* cdb, bool sixteen) {
  if (!sixteen) return cdb[4];
  return cdb[6] | (ExtendOf(cdb, sixteen) ? static_cast<uint32_t>(cdb[5]) << 8 : 0u);
}

void InvalidField(plat::ScsiResult& result) { CheckCondition(result, scsisense::kIllegalRequest, 0x24, 0x00); }

}  // namespace

// Reading the wait also resets it to 0, so one stalled command is not charged twice.
uint32_t UsbAtaBridge::TakeHostWaitMs() { return std::exchange(hostWaitMs_, 0u); }

uint64_t UsbAtaBridge::CapacityBytes() { return drive_.SizeBytes(); }

void UsbAtaBridge::BuildDescriptor(uint8_t out[14]) {
  using namespace atareturn;
  // The registers are those the drive holds now, so another command run in between changes the
  // answer. The LBA is spread bytewise: 0x060504030201 gives low 01, mid 02, high 03, then 04, 05
  // and 06 for bits 24, 32 and 40.
  const AtaRegisters& r = drive_.State().out;
  std::memset(out, 0, kBytes);
  out[kCode] = kDescriptorCode;
  out[kLength] = kDescriptorLength;
  out[kExtend] = lastExtend_ ? 1 : 0;
  out[kError] = r.error;
  out[kCountHigh] = static_cast<uint8_t>(r.count >> 8);
  out[kCount] = static_cast<uint8_t>(r.count);
  out[kLbaBits24] = static_cast<uint8_t>(r.lba >> 24);
  out[kLbaLow] = static_cast<uint8_t>(r.lba);
  out[kLbaBits32] = static_cast<uint8_t>(r.lba >> 32);
  out[kLbaMid] = static_cast<uint8_t>(r.lba >> 8);
  out[kLbaBits40] = static_cast<uint8_t>(r.lba >> 40);
  out[kLbaHigh] = static_cast<uint8_t>(r.lba >> 16);
  out[kDevice] = r.device;
  out[kStatus] = drive_.Status();
}

// Completed and aborted commands share the same additional sense code here, so the sense key
// passed in is what tells them apart.
void UsbAtaBridge::RegistersInSense(plat::ScsiResult& result, uint8_t key) {
  AtaRegisterReply registers{};
  BuildDescriptor(registers.data());
  result.scsiStatus = scsisense::kCheckCondition;
  result.sense =
      DescriptorSenseWithRegisters(key, scsisense::kAscAtaInformation, scsisense::kAscqAtaInformation, registers);
}

void UsbAtaBridge::Execute(const plat::ScsiRequest& request, plat::ScsiResult& result) {
  const uint8_t* cdb = request.cdb;
  switch (cdb[0]) {
    case 0x12: {
      uint8_t data[36];
      // The model is cut to 16 characters, the width of the INQUIRY product field.
      InquiryData(data, "QXBRIDGE", drive_.State().model.substr(0, 16), "1.00", false);
      ReplyData(request, data, sizeof data);
      return;
    }
    case 0x00:
      if (!drive_.Ready()) CheckCondition(result, kSenseNotReady, 0x04, 0x00);
      return;
    case 0xA1: PassThrough(request, result, false); return;
    case 0x85: PassThrough(request, result, true); return;
    default:
      // Includes every raw 08 F2 block: a bridge reads it as READ(6) and refuses it.
      CheckCondition(result, kSenseIllegalRequest, 0x20, 0x00);
      return;
  }
}

// Returns true when the command may go to the drive. On false the result already holds either a
// CHECK CONDITION or, for a stalled data phase, an operating system error, and the drive has not
// seen the command.
bool UsbAtaBridge::StrictDataPhase(const plat::ScsiRequest& request, plat::ScsiResult& result, bool sixteen) {
  const uint8_t* cdb = request.cdb;
  const int protocol = ProtocolOf(cdb);
  const uint8_t flags = cdb[2];
  // A length without a buffer or without a direction counts as no host data.
  const uint32_t hostLength =
      request.direction != plat::DataDirection::None && request.data != nullptr ? request.length : 0;
  const int lengthField = flags & kLengthField;

  if (IsNonDataProtocol(protocol)) {
    if (lengthField != 0 || hostLength != 0) {
      InvalidField(result);
      return false;
    }
    return true;
  }
  bool fromDevice = false;
  switch (protocol) {
    case kProtocolPioIn:
    case kProtocolUdmaIn: fromDevice = true; break;
    case kProtocolPioOut:
    case kProtocolUdmaOut: fromDevice = false; break;
    // These two protocol values name no direction, so T_DIR decides it, and below only the host's
    // direction can contradict it.
    case kProtocolDma:
    case kProtocolQueuedDma: fromDevice = (flags & kFromDevice) != 0; break;
    default:
      // Values 2, 7, 13 and 14 end here. Protocol 15 would too, which is why PassThrough answers
      // it before calling this method.
      InvalidField(result);  // reserved protocol values
      return false;
  }
  const bool hostIn = request.direction == plat::DataDirection::In;
  // The host's direction is compared only when it offers data. With no host data a well-formed
  // block goes on to the length test and ends as a stall, not as an invalid field.
  if (((flags & kFromDevice) != 0) != fromDevice || (hostLength != 0 && hostIn != fromDevice) || lengthField == 0 ||
      lengthField == 3) {
    InvalidField(result);
    return false;
  }
  const uint32_t units = lengthField == 1 ? FeatureField(cdb, sixteen) : CountField(cdb, sixteen);
  // A count of 8 means 4096 bytes with BYT_BLOK set and 8 bytes without it. The largest 16-bit
  // count, 65535 blocks, still fits in 32 bits.
  const uint32_t length = (flags & kInBlocks) != 0 ? units * kBlockBytes : units;
  if (length == 0 || hostLength > length) {
    InvalidField(result);
    return false;
  }
  if (hostLength < length) {
    // The drive waits for the rest of its data phase; only the host's time-out ends it.
    hostWaitMs_ = std::max<uint32_t>(request.timeoutSeconds, 1) * 1000u;
    // The request fails at the operating system level, without sense data. A time-out of 0 seconds
    // is counted as 1, which gives a wait of 1000 ms.
    result.osError = plat::kErrorSemTimeout;
    result.succeeded = false;
    return false;
  }
  return true;
}

void UsbAtaBridge::PassThrough(const plat::ScsiRequest& request, plat::ScsiResult& result, bool sixteen) {
  const uint8_t* cdb = request.cdb;
  const int protocol = ProtocolOf(cdb);
  const bool strict = config_.sat == SatHandling::Strict;
  // No taskfile is sent and lastExtend_ stays as it was, so the reply still describes the previous
  // command.
  if (protocol == kProtocolResponseInfo) {
    if (strict) {
      RegistersInSense(result, scsisense::kRecoveredError);
      return;
    }
    uint8_t descriptor[atareturn::kBytes];
    BuildDescriptor(descriptor);
    ReplyData(request, descriptor, sizeof descriptor);
    return;
  }
  // This check precedes any change to the drive or to lastExtend_, so a refused block leaves the
  // earlier registers readable.
  if (strict && !StrictDataPhase(request, result, sixteen)) return;
  if (protocol == kProtocolDeviceReset || protocol == kProtocolHardReset) {
    drive_.Restart();
    return;
  }
  AtaCommand command;
  if (sixteen) {
    const bool extend = ExtendOf(cdb, sixteen);
    command.ext = extend;
    command.feature = cdb[4];
    command.device = cdb[13];
    command.command = cdb[14];
    if (extend) {
      command.count = static_cast<uint16_t>((cdb[5] << 8) | cdb[6]);
      // With EXTEND, bytes 8, 10 and 12 carry LBA bits 0-23 and bytes 7, 9 and 11 carry bits
      // 24-47. The low three bytes are also stored singly below, as in the 28-bit form.
      command.lba48 = static_cast<uint64_t>(cdb[8]) | (static_cast<uint64_t>(cdb[10]) << 8) |
                      (static_cast<uint64_t>(cdb[12]) << 16) | (static_cast<uint64_t>(cdb[7]) << 24) |
                      (static_cast<uint64_t>(cdb[9]) << 32) | (static_cast<uint64_t>(cdb[11]) << 40);
      command.lbaLow = cdb[8];
      command.lbaMid = cdb[10];
      command.lbaHigh = cdb[12];
    } else {
      command.count = cdb[6];
      command.lbaLow = cdb[8];
      command.lbaMid = cdb[10];
      command.lbaHigh = cdb[12];
    }
    // Must be set before the drive runs, because an abort below builds its descriptor from it.
    lastExtend_ = extend;
  } else {
    command.feature = cdb[3];
    command.count = cdb[4];
    command.lbaLow = cdb[5];
    command.lbaMid = cdb[6];
    command.lbaHigh = cdb[7];
    command.device = cdb[8];
    command.command = cdb[9];
    lastExtend_ = false;
  }
  AtaTransfer transfer;
  const bool nonData = protocol == kProtocolNonData;
  // A non-data command drops whatever buffer the host sent. Otherwise the direction and size come
  // from the request; in strict mode a sized data phase has already been matched to that size.
  if (!nonData && request.length != 0 && request.direction != plat::DataDirection::None) {
    transfer.phase = request.direction == plat::DataDirection::In ? DataPhase::In : DataPhase::Out;
    transfer.data = request.data;
    transfer.length = request.length;
  }
  switch (drive_.Execute(command, transfer)) {
    case AtaOutcome::Done:
      // Without strict handling and CK_COND the result is left untouched on success.
      if (strict && (cdb[2] & kCheckCondition) != 0) RegistersInSense(result, scsisense::kRecoveredError);
      return;
    case AtaOutcome::NotReady: CheckCondition(result, kSenseNotReady, 0x04, 0x00); return;
    case AtaOutcome::Aborted:
      if (strict) {
        RegistersInSense(result, scsisense::kAbortedCommand);
      } else {
        CheckCondition(result, kSenseAbortedCommand, 0x00, 0x1D);
      }
      return;
  }
}

}  // namespace sim
