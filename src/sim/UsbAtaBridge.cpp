#include "sim/UsbAtaBridge.h"

#include <cstring>

#include "sim/DriveReplies.h"

namespace sim {
namespace {

constexpr int kProtocolHardReset = 0;
constexpr int kProtocolDeviceReset = 9;
constexpr int kProtocolResponseInfo = 15;

}  // namespace

uint64_t UsbAtaBridge::CapacityBytes() {
  if (!drive_.Ready()) return 0;
  return ExportedSectors(drive_.State()) * 512ull;
}

void UsbAtaBridge::BuildDescriptor(uint8_t out[14]) {
  const AtaRegisters& r = drive_.State().out;
  std::memset(out, 0, 14);
  out[0] = 0x09;
  out[1] = 0x0C;
  out[2] = lastExtend_ ? 1 : 0;
  out[3] = r.error;
  out[4] = static_cast<uint8_t>(r.count >> 8);
  out[5] = static_cast<uint8_t>(r.count);
  out[6] = static_cast<uint8_t>(r.lba >> 24);
  out[7] = static_cast<uint8_t>(r.lba);
  out[8] = static_cast<uint8_t>(r.lba >> 32);
  out[9] = static_cast<uint8_t>(r.lba >> 8);
  out[10] = static_cast<uint8_t>(r.lba >> 40);
  out[11] = static_cast<uint8_t>(r.lba >> 16);
  out[12] = r.device;
  out[13] = drive_.Status();
}

void UsbAtaBridge::Execute(const plat::ScsiRequest& request, plat::ScsiResult& result) {
  const uint8_t* cdb = request.cdb;
  switch (cdb[0]) {
    case 0x12: {
      uint8_t data[36];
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

void UsbAtaBridge::PassThrough(const plat::ScsiRequest& request, plat::ScsiResult& result,
                               bool sixteen) {
  const uint8_t* cdb = request.cdb;
  const int protocol = (cdb[1] >> 1) & 0x0F;
  if (protocol == kProtocolResponseInfo) {
    uint8_t descriptor[14];
    BuildDescriptor(descriptor);
    ReplyData(request, descriptor, sizeof descriptor);
    return;
  }
  if (protocol == kProtocolDeviceReset || protocol == kProtocolHardReset) {
    drive_.Restart();
    return;
  }
  AtaCommand command;
  if (sixteen) {
    const bool extend = (cdb[1] & 0x01) != 0;
    command.ext = extend;
    command.feature = cdb[4];
    command.device = cdb[13];
    command.command = cdb[14];
    if (extend) {
      command.count = static_cast<uint16_t>((cdb[5] << 8) | cdb[6]);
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
  const bool nonData = protocol == 3;
  if (!nonData && request.length != 0 && request.direction != plat::DataDirection::None) {
    transfer.phase = request.direction == plat::DataDirection::In ? DataPhase::In : DataPhase::Out;
    transfer.data = request.data;
    transfer.length = request.length;
  }
  switch (drive_.Execute(command, transfer)) {
    case AtaOutcome::Done: return;
    case AtaOutcome::NotReady: CheckCondition(result, kSenseNotReady, 0x04, 0x00); return;
    case AtaOutcome::Aborted: CheckCondition(result, kSenseAbortedCommand, 0x00, 0x1D); return;
  }
}

}  // namespace sim
