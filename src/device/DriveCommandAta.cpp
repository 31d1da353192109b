// Standard ATA commands through the ATA tunnel block (IDENTIFY, 28-bit DMA and PIO
// transfers, DOWNLOAD MICROCODE, FLUSH CACHE, security, SMART, device configuration
// overlay, STANDBY IMMEDIATE, host protected area) and the few plain SCSI and
// ATA PASS-THROUGH(16) commands.
#include <cstring>

#include "device/BuilderSend.h"
#include "device/CommandBlocks.h"
#include "device/DriveCommand.h"

namespace {

namespace ata {
constexpr uint8_t kIdentify = 0xEC, kWriteDma = 0xCA, kReadDma = 0xC8, kWriteSectors = 0x30, kReadSectors = 0x20,
                  kWriteBuffer = 0xE8, kDownloadMicrocode = 0x92, kFlushCache = 0xE7, kSecuritySetPassword = 0xF1,
                  kSecurityUnlock = 0xF2, kSecurityErasePrepare = 0xF3, kSecurityEraseUnit = 0xF4,
                  kSecurityFreezeLock = 0xF5, kSecurityDisablePassword = 0xF6, kSmart = 0xB0,
                  kDeviceConfiguration = 0xB1, kStandbyImmediate = 0xE0, kReadNativeMaxAddress = 0xF8,
                  kSetMaxAddress = 0xF9;
// Feature values.
constexpr uint8_t kSmartReadData = 0xD0, kSmartReturnStatus = 0xDA, kDcoIdentify = 0xC2, kDcoSet = 0xC3,
                  kMicrocodeWithOffsets = 0x03;
// SMART signature in LBA mid / high.
constexpr uint8_t kSmartLbaMid = 0x4F, kSmartLbaHigh = 0xC2;
}  // namespace ata

constexpr unsigned kLba28Bits = 28;
// 28-bit commands count up to 256 sectors; 256 is written as 0 (ATA's own encoding).
constexpr uint32_t kMaxSectors28 = 256;

constexpr uint8_t kScsiInquiry = 0x12;
constexpr uint32_t kInquiryBytes = 50;
constexpr uint8_t kPt16DeviceResetProtocol = 0x12;     // protocol 9, device reset
constexpr uint8_t kPt16ReturnResponseProtocol = 0x1E;  // protocol 15
constexpr uint8_t kAtaDeviceReset = 0x08;
constexpr uint32_t kResponseInfoBytes = 50;

uint8_t Lo(uint32_t v) { return static_cast<uint8_t>(v); }
uint8_t Hi(uint32_t v) { return static_cast<uint8_t>(v >> 8); }

AtaTunnelCdb Tunnel(uint8_t protocol, uint8_t command, uint8_t feature, uint8_t count) {
  AtaTunnelCdb b;
  b.protocol = protocol;
  b.command = command;
  b.feature = feature;
  b.count = count;
  b.transferCount = count;
  return b;
}

bool Refuse(CDriveCommand& c, const AtaTunnelCdb& b) {
  std::memcpy(c.m_Cdb, b.Bytes(), sizeof c.m_Cdb);
  c.RefuseBadArgument();
  return false;
}

bool Send(CDriveCommand& c, const AtaTunnelCdb& b, DataPhase data, U2ASend u2a = U2ASend::Convert) {
  return SendBuiltBlock(c, b.Bytes(), u2a, data) == 0;
}

// One 512-byte sector in or out, count 1.
bool OneSectorIn(CDriveCommand& c, uint8_t command, uint8_t feature, uint8_t* buf) {
  return Send(c, Tunnel(kTunnelPioIn, command, feature, 1), DataPhase::In(buf, kSectorBytes));
}
bool OneSectorOut(CDriveCommand& c, uint8_t command, uint8_t feature, const uint8_t* buf) {
  return Send(c, Tunnel(kTunnelPioOut, command, feature, 1), DataPhase::Out(buf, kSectorBytes));
}
bool NonData(CDriveCommand& c, uint8_t command) {
  return Send(c, Tunnel(kTunnelNonData, command, 0, 0), DataPhase::None());
}

// The most sectors a 28-bit transfer carries: 256 as count 0 to a tester board; in
// U2A mode 255, since bridges size the data phase of a count of 0 differently (no
// data, or 256 sectors).
uint32_t MaxSectors28(const CDriveCommand& c) { return c.IsU2A() ? kMaxSectors28 - 1 : kMaxSectors28; }

// A 28-bit transfer: [7..9] LBA bits 0-23, device = base OR LBA bits 24-27,
// count in [6] and [11]. Zero sectors, more than MaxSectors28, or an LBA of 2^28
// or more is refused.
bool Transfer28(CDriveCommand& c, uint8_t protocol, uint8_t command, uint8_t deviceBase, uint32_t sectors, uint64_t lba,
                DataPhase data, bool lengthIsWhole = true) {
  AtaTunnelCdb b = Tunnel(protocol, command, 0, Lo(sectors));
  b.lbaLow = static_cast<uint8_t>(lba);
  b.lbaMid = static_cast<uint8_t>(lba >> 8);
  b.lbaHigh = static_cast<uint8_t>(lba >> 16);
  b.device = static_cast<uint8_t>(deviceBase | ((lba >> 24) & 0x0F));
  if (!lengthIsWhole || sectors == 0 || sectors > MaxSectors28(c) || !FitsBits(lba, kLba28Bits)) {
    return Refuse(c, b);
  }
  return Send(c, b, data);
}

bool ByteLengthTransfer(CDriveCommand& c, uint8_t protocol, uint8_t command, void* buf, bool dataIn,
                        uint32_t byteLength, uint64_t lba) {
  return Transfer28(c, protocol, command, kDeviceLba, byteLength / kSectorBytes, lba,
                    DataPhase{dataIn, buf, byteLength}, byteLength % kSectorBytes == 0);
}

bool CountTransfer(CDriveCommand& c, uint8_t protocol, uint8_t command, uint8_t deviceBase, void* buf, bool dataIn,
                   uint32_t count, uint64_t lba) {
  const uint32_t length = count <= kMaxSectors28 ? count * kSectorBytes : 0;
  return Transfer28(c, protocol, command, deviceBase, count, lba, DataPhase{dataIn, buf, length});
}

void* Out(const uint8_t* buf) { return const_cast<uint8_t*>(buf); }

}  // namespace

bool CDriveCommand::Identify(uint8_t* buf) { return OneSectorIn(*this, ata::kIdentify, 0, buf); }

bool CDriveCommand::WriteDataUDMA(const uint8_t* buf, uint32_t byteLength, uint64_t lba) {
  return ByteLengthTransfer(*this, kTunnelDmaOut, ata::kWriteDma, Out(buf), false, byteLength, lba);
}

bool CDriveCommand::ReadDataUDMA(uint8_t* buf, uint32_t byteLength, uint64_t lba) {
  return ByteLengthTransfer(*this, kTunnelDmaIn, ata::kReadDma, buf, true, byteLength, lba);
}

bool CDriveCommand::WriteDataPIO(const uint8_t* buf, uint32_t byteLength, uint64_t lba) {
  return ByteLengthTransfer(*this, kTunnelPioOut, ata::kWriteSectors, Out(buf), false, byteLength, lba);
}

bool CDriveCommand::ReadDataPIO(uint8_t* buf, uint32_t byteLength, uint64_t lba) {
  return ByteLengthTransfer(*this, kTunnelPioIn, ata::kReadSectors, buf, true, byteLength, lba);
}

bool CDriveCommand::DMA_Write_DDR(const uint8_t* buf, uint32_t count, uint64_t lba) {
  return CountTransfer(*this, kTunnelDmaOut, ata::kWriteDma, kDeviceLba, Out(buf), false, count, lba);
}

bool CDriveCommand::DMA_Read_DDR(uint8_t* buf, uint32_t count, uint64_t lba) {
  return CountTransfer(*this, kTunnelDmaIn, ata::kReadDma, kDeviceLba, buf, true, count, lba);
}

bool CDriveCommand::WriteSectorsDmaProto(const uint8_t* buf, uint32_t count, uint64_t lba) {
  return CountTransfer(*this, kTunnelDmaOut, ata::kWriteSectors, kDeviceDefault, Out(buf), false, count, lba);
}

bool CDriveCommand::ReadSectorsDmaProto(uint8_t* buf, uint32_t count, uint64_t lba) {
  return CountTransfer(*this, kTunnelDmaIn, ata::kReadSectors, kDeviceDefault, buf, true, count, lba);
}

bool CDriveCommand::WriteBuffer() {
  const uint8_t zeros[kSectorBytes] = {};
  return OneSectorOut(*this, ata::kWriteBuffer, 0, zeros);
}

bool CDriveCommand::WriteBufferData(const uint8_t* buf) { return OneSectorOut(*this, ata::kWriteBuffer, 0, buf); }

bool CDriveCommand::DownLoadMicroCode(const uint8_t* buf, uint32_t blocks, uint32_t offset) {
  AtaTunnelCdb b = Tunnel(kTunnelPioOut, ata::kDownloadMicrocode, ata::kMicrocodeWithOffsets, Lo(blocks));
  b.lbaLow = Hi(blocks);
  b.lbaMid = Lo(offset);
  b.lbaHigh = Hi(offset);
  b.transferCount = Lo(blocks);  // low byte only, as the board takes it
  // A bridge sizes the data phase from the count field alone, so in U2A mode the
  // block count must fit it (1 to 255).
  const bool fits = IsU2A() ? (blocks != 0 && FitsByte(blocks)) : FitsBits(blocks, 16);
  if (!fits || !FitsBits(offset, 16)) return Refuse(*this, b);
  return Send(*this, b, DataPhase::Out(buf, blocks * kSectorBytes));
}

bool CDriveCommand::FLUSH_CACHE() { return NonData(*this, ata::kFlushCache); }

bool CDriveCommand::SecuritySetPassword(const uint8_t* buf) {
  return OneSectorOut(*this, ata::kSecuritySetPassword, 0, buf);
}

bool CDriveCommand::SecurityUnlock(const uint8_t* buf) { return OneSectorOut(*this, ata::kSecurityUnlock, 0, buf); }

bool CDriveCommand::SecurityErasePrepare() { return NonData(*this, ata::kSecurityErasePrepare); }

bool CDriveCommand::SecurityEraseUnit(const uint8_t* buf) {
  AtaTunnelCdb b = Tunnel(kTunnelVendorControl, ata::kSecurityEraseUnit, 0, 1);
  b.lbaMid = kControlShapeData;
  return Send(*this, b, DataPhase::Out(buf, kSectorBytes));
}

bool CDriveCommand::SecurityFreezeLock() { return NonData(*this, ata::kSecurityFreezeLock); }

bool CDriveCommand::SecurityDisablePassword(const uint8_t* buf) {
  return OneSectorOut(*this, ata::kSecurityDisablePassword, 0, buf);
}

bool CDriveCommand::SMART_READ_DATA(uint8_t* buf) {
  AtaTunnelCdb b = Tunnel(kTunnelPioIn, ata::kSmart, ata::kSmartReadData, 1);
  b.lbaMid = ata::kSmartLbaMid;
  b.lbaHigh = ata::kSmartLbaHigh;
  return Send(*this, b, DataPhase::In(buf, kSectorBytes));
}

// Its answer is in the output registers. A bridge gives them with the command
// (CK_COND, ReturnedRegisters) when it follows the standard; the tester board keeps
// them for the next card detect.
bool CDriveCommand::SMART_Return_Status() {
  AtaTunnelCdb b = Tunnel(kTunnelNonData, ata::kSmart, ata::kSmartReturnStatus, 0);
  b.lbaMid = ata::kSmartLbaMid;
  b.lbaHigh = ata::kSmartLbaHigh;
  return Send(*this, b, DataPhase::None(), U2ASend::ConvertCheckCondition);
}

bool CDriveCommand::DCO_Identify(uint8_t* buf) {
  return OneSectorIn(*this, ata::kDeviceConfiguration, ata::kDcoIdentify, buf);
}

bool CDriveCommand::DCO_Set(const uint8_t* buf) {
  return OneSectorOut(*this, ata::kDeviceConfiguration, ata::kDcoSet, buf);
}

bool CDriveCommand::StandBy_Imd() { return NonData(*this, ata::kStandbyImmediate); }

bool CDriveCommand::ReadNativeMaxAddress() {
  return Send(*this, Tunnel(kTunnelNonData, ata::kReadNativeMaxAddress, 0, 0), DataPhase::None(), U2ASend::Raw);
}

bool CDriveCommand::SetMaxAddress(uint64_t lba, bool volatileFlag) {
  AtaTunnelCdb b = Tunnel(kTunnelNonData, ata::kSetMaxAddress, 0, 0);
  b.count = volatileFlag ? 0 : 1;  // 1: the new maximum survives a power cycle
  b.lbaLow = static_cast<uint8_t>(lba);
  b.lbaMid = static_cast<uint8_t>(lba >> 8);
  b.lbaHigh = static_cast<uint8_t>(lba >> 16);
  b.device = static_cast<uint8_t>(kDeviceLba | ((lba >> 24) & 0x0F));
  b.transferCount = 0;
  if (!FitsBits(lba, kLba28Bits)) return Refuse(*this, b);
  return Send(*this, b, DataPhase::None(), U2ASend::Raw);
}

bool CDriveCommand::TestUnitReady() {
  const uint8_t block[16] = {};
  return SendBuiltBlock(*this, block, U2ASend::Raw, DataPhase::None()) == 0;
}

bool CDriveCommand::Inquiry(uint8_t* buf) {
  uint8_t block[16] = {};
  block[0] = kScsiInquiry;
  block[4] = kInquiryBytes;
  return SendBuiltBlock(*this, block, U2ASend::Raw, DataPhase::In(buf, kInquiryBytes)) == 0;
}

bool CDriveCommand::DeviceResetPT16() {
  uint8_t reset[16] = {};
  reset[0] = kAtaPassThrough16;
  reset[1] = kPt16DeviceResetProtocol;
  reset[14] = kAtaDeviceReset;
  (void)SendBuiltBlock(*this, reset, U2ASend::Raw, DataPhase::None());  // outcome not examined

  uint8_t response[16] = {};
  response[0] = kAtaPassThrough16;
  response[1] = kPt16ReturnResponseProtocol;
  uint8_t info[kResponseInfoBytes] = {};
  return SendBuiltBlock(*this, response, U2ASend::Raw, DataPhase::Out(info, kResponseInfoBytes)) == 0;
}
