// 48-bit sector reads and writes through the tester board's block I/O block.
// Layout A (older boards) takes a byte length and carries a one-byte count twice;
// layout B (SATA3 board) takes a 16-bit sector count.
#include <cstring>

#include "device/BuilderSend.h"
#include "device/CommandBlocks.h"
#include "device/DriveCommand.h"

namespace {

constexpr unsigned kLba48Bits = 48;

bool Refuse(CDriveCommand& c, const BlockIoCdb& b) {
  std::memcpy(c.m_Cdb, b.Bytes(), sizeof c.m_Cdb);
  c.RefuseBadArgument();
  return false;
}

// A 48-bit count of 0 would mean 65,536 sectors to the drive while nothing moves,
// so a zero count is refused along with counts and LBAs that do not fit.
bool TransferLayoutA(CDriveCommand& c, uint8_t ataCommand, void* buf, bool dataIn, uint32_t byteLength, uint64_t lba) {
  const uint32_t count = byteLength / kSectorBytes;
  BlockIoCdb b;
  b.command = ataCommand;
  b.SetLayoutA(static_cast<uint8_t>(count), lba);
  if (byteLength % kSectorBytes != 0 || count == 0 || !FitsByte(count) || !FitsBits(lba, kLba48Bits)) {
    return Refuse(c, b);
  }
  return SendBuiltBlock(c, b.Bytes(), U2ASend::Convert, DataPhase{dataIn, buf, byteLength},
                        CDriveCommand::kDefaultTimeoutSeconds, BlockIoLayout::A) == 0;
}

bool TransferLayoutB(CDriveCommand& c, uint8_t ataCommand, void* buf, bool dataIn, uint32_t count, uint64_t lba) {
  BlockIoCdb b;
  b.command = ataCommand;
  b.SetLayoutB(static_cast<uint16_t>(count), lba);
  if (count == 0 || !FitsBits(count, 16) || !FitsBits(lba, kLba48Bits)) return Refuse(c, b);
  return SendBuiltBlock(c, b.Bytes(), U2ASend::Convert, DataPhase{dataIn, buf, count * kSectorBytes},
                        CDriveCommand::kDefaultTimeoutSeconds, BlockIoLayout::B) == 0;
}

void* Out(const uint8_t* buf) { return const_cast<uint8_t*>(buf); }

}  // namespace

bool CDriveCommand::WriteDataPIO48(const uint8_t* buf, uint32_t byteLength, uint64_t lba) {
  return TransferLayoutA(*this, kAtaWriteSectorsExt, Out(buf), false, byteLength, lba);
}

bool CDriveCommand::ReadDataPIO48(uint8_t* buf, uint32_t byteLength, uint64_t lba) {
  return TransferLayoutA(*this, kAtaReadSectorsExt, buf, true, byteLength, lba);
}

bool CDriveCommand::WriteDataUDMA48(const uint8_t* buf, uint32_t byteLength, uint64_t lba) {
  return TransferLayoutA(*this, kAtaWriteDmaExt, Out(buf), false, byteLength, lba);
}

bool CDriveCommand::ReadDataUDMA48(uint8_t* buf, uint32_t byteLength, uint64_t lba) {
  return TransferLayoutA(*this, kAtaReadDmaExt, buf, true, byteLength, lba);
}

bool CDriveCommand::WriteDataPIO48Usb3(const uint8_t* buf, uint32_t count, uint64_t lba) {
  return TransferLayoutB(*this, kAtaWriteSectorsExt, Out(buf), false, count, lba);
}

bool CDriveCommand::ReadDataPIO48Usb3(uint8_t* buf, uint32_t count, uint64_t lba) {
  return TransferLayoutB(*this, kAtaReadSectorsExt, buf, true, count, lba);
}

bool CDriveCommand::WriteDataUDMA48Usb3(const uint8_t* buf, uint32_t count, uint64_t lba) {
  return TransferLayoutB(*this, kAtaWriteDmaExt, Out(buf), false, count, lba);
}

bool CDriveCommand::ReadDataUDMA48Usb3(uint8_t* buf, uint32_t count, uint64_t lba) {
  return TransferLayoutB(*this, kAtaReadDmaExt, buf, true, count, lba);
}
