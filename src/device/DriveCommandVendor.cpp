// The controller's vendor command set: the access key and every sub-operation of
// the vendor read (0x21) and vendor write (0x31) commands, carried in the ATA
// tunnel block.
#include <cstring>
#include <optional>

#include "device/AccessKey.h"
#include "device/BuilderSend.h"
#include "device/CommandBlocks.h"
#include "device/DriveCommand.h"
#include "platform/Clock.h"

namespace {

// Access key in U2A mode: its own ATA PASS-THROUGH(12), non-data.
constexpr uint8_t kPassThroughNonDataProtocol = 0x06;

// Read-back reply of an accepted key.
constexpr uint32_t kKeyReplyBytes = 16;
// AP_Key wants this value in byte 6 of the reply, together with a 1 in bytes 1 and 2.
constexpr uint8_t kKeyAcceptedStatus = 0x50;

// One pause comes before the first try and one after each try, so ten failures sleep 11 x 100 =
// 1100 ms on top of the time spent in the sends.
constexpr uint32_t kScanBadParameterTries = 10;
constexpr uint32_t kScanBadParameterPauseMs = 100;

// Goes into the first six bytes of an otherwise zero sector.
constexpr uint8_t kVendorWrite00Pattern[] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01};

// Vendor sub-operations (feature register of 0x21 / 0x31).
namespace subop {
// A number has a meaning only together with its command: 0x52 is the SDR log under the vendor read
// and the thermal sensor under the vendor write, and kInfoCode is used with both.
constexpr uint8_t kWrite00 = 0x00, kResetCard = 0x01, kResetSmart = 0x02, kUnlockFrozen = 0x05, kSetCeMap = 0x06,
                  kPreFormat = 0x08, kJumpToBoot = 0x0F, kRead11 = 0x11, kReadSram = 0x12, kSystemInfo = 0x13,
                  kFlashId = 0x14, kScanAllFlashId = 0x15, kUniqueId = 0x16, kCacheWriteFlash = 0x21, kWriteSram = 0x24,
                  kWriteInfoBlock = 0x25, kEraseAll = 0x26, kCutEFuse = 0x27, kReadInfoBlock = 0x28, kInfoCode = 0x29,
                  kCheckCrc = 0x30, kVerifyFlash = 0x31, kProgramPram = 0x40, kProgramFlash = 0x41,
                  kEraseIspCode = 0x46, kRdtBadBlockLog = 0x50, kRdtTemperatureLog = 0x51, kRdtSdrLog = 0x52,
                  kThermalSensor = 0x52, kRdtSpecialLog = 0x54, kWriteReg = 0x60, kReadReg = 0x61,
                  kScanBadParameter = 0x70, kRead72 = 0x72, kAllBadCount = 0x76, kAllBadAddress = 0x77,
                  kLaterBadCount = 0x78, kLaterBadAddress = 0x79, kEarlyBadCount = 0x7A, kEarlyBadAddress = 0x7B,
                  kBurnerEarlyBadCount = 0x7C, kBurnerEarlyBadAddress = 0x7D, kReadBbt = 0x7F, kSendSeed = 0x80,
                  kWriteBbt = 0x81, kSendBinfile = 0x82, kWriteA3 = 0xA3, kReadA8 = 0xA8, kPadAndDrive = 0xAA,
                  kScanSdll = 0xAB, kProgramPramICode = 0xBD, kVerifyPramICode = 0xBE, kStatusPolling = 0xCC;
}  // namespace subop

// DirectReadInfoBlock moves two sectors for this page and DirectWriteInfoBlock four; other pages
// take one.
constexpr uint8_t kInfoPageDps = 3;  // the info page that spans several sectors
constexpr uint32_t kSpecialLogTransfer = 0x80;

// Drops the upper bits without notice, so 0x123 becomes 0x23. Callers that pack a variable
// argument therefore test the full value before they send the block.
uint8_t Lo(uint32_t v) { return static_cast<uint8_t>(v); }
uint8_t Hi(uint32_t v) { return static_cast<uint8_t>(v >> 8); }

// The count goes into the block twice, as the drive's count register and as the tunnel's own
// transfer count. Only the low byte fits: 256 would be packed as 0, which is why callers with a
// variable count test it with FitsByte.
AtaTunnelCdb VendorRead(uint8_t subOp, uint32_t count) {
  AtaTunnelCdb b;
  b.protocol = kTunnelPioIn;
  b.command = kAtaVendorRead;
  b.feature = subOp;
  b.count = Lo(count);
  b.transferCount = Lo(count);
  return b;
}

// The protocol is a parameter because some vendor writes travel as kTunnelVendorControl instead of
// plain PIO out. Those also need a shape marker in lbaMid, which this function does not set.
AtaTunnelCdb VendorWrite(uint8_t subOp, uint32_t count, uint8_t protocol = kTunnelPioOut) {
  AtaTunnelCdb b;
  b.protocol = protocol;
  b.command = kAtaVendorWrite;
  b.feature = subOp;
  b.count = Lo(count);
  b.transferCount = Lo(count);
  return b;
}

// A control of the protocol-9 shape: no data in tester mode, one zero block in U2A mode.
AtaTunnelCdb VendorControl(uint8_t subOp) {
  // The count is 1 even though the tester-mode form carries no data, because the converted block
  // announces one block. lbaMid is taken by the shape marker, so callers may add arguments in
  // lbaLow, lbaHigh or device, but not there.
  AtaTunnelCdb b = VendorWrite(subOp, 1, kTunnelVendorControl);
  b.lbaMid = kControlShapeNoData;
  return b;
}

// Ends a call whose arguments do not fit the block: nothing is sent, but the block is left in
// m_Cdb as the last command. Its bytes are already cut to size there, so they do not show the
// value that was refused. The constant false lets callers return the result directly.
bool Refuse(CDriveCommand& c, const AtaTunnelCdb& b) {
  std::memcpy(c.m_Cdb, b.Bytes(), sizeof c.m_Cdb);
  c.RefuseBadArgument();
  return false;
}

// The length is in bytes, while the builders take sectors, so callers multiply by kSectorBytes.
// buf must have room for all of it. SendBuiltBlock reports success as 0, which becomes true here.
bool SendIn(CDriveCommand& c, const AtaTunnelCdb& b, uint8_t* buf, uint32_t length,
            uint32_t timeout = CDriveCommand::kDefaultTimeoutSeconds) {
  return SendBuiltBlock(c, b.Bytes(), U2ASend::Convert, DataPhase::In(buf, length), timeout) == 0;
}

// The U2A handling is a parameter because VendorWrite00, DoCut_EFuse and VendorWriteA3 send their
// block raw, while the other writes let it be converted.
bool SendOut(CDriveCommand& c, const AtaTunnelCdb& b, const uint8_t* buf, uint32_t length,
             U2ASend u2a = U2ASend::Convert) {
  return SendBuiltBlock(c, b.Bytes(), u2a, DataPhase::Out(buf, length)) == 0;
}

// Passes no data of its own; ConvertZeroBlock is what adds the zero block in U2A mode. Use it with
// blocks from VendorControl, whose marker says that there is no data.
bool SendControl(CDriveCommand& c, const AtaTunnelCdb& b) {
  return SendBuiltBlock(c, b.Bytes(), U2ASend::ConvertZeroBlock, DataPhase::None()) == 0;
}

// Vendor read of `count` sectors with nothing else in the block.
bool ReadSectors(CDriveCommand& c, uint8_t subOp, uint8_t* buf, uint32_t count) {
  // The block is built before the count is tested so that Refuse has something to record. The same
  // order is used throughout: build, test, then send.
  AtaTunnelCdb b = VendorRead(subOp, count);
  if (!FitsByte(count)) return Refuse(c, b);
  return SendIn(c, b, buf, count * kSectorBytes);
}

// The three burn-in log reads: [7] selector, [8..9] sector offset.
bool ReadRdtLog(CDriveCommand& c, uint8_t subOp, uint8_t* buf, uint32_t selector, uint32_t offset, uint32_t count) {
  // The offset is split low byte first: 0x0123 puts 0x23 in lbaMid and 0x01 in lbaHigh. It counts
  // sectors, so a log longer than one transfer is read by raising the offset by the count of the
  // previous call.
  AtaTunnelCdb b = VendorRead(subOp, count);
  b.lbaLow = Lo(selector);
  b.lbaMid = Lo(offset);
  b.lbaHigh = Hi(offset);
  if (!FitsByte(count) || !FitsByte(selector) || !FitsBits(offset, 16)) return Refuse(c, b);
  return SendIn(c, b, buf, count * kSectorBytes);
}

// Vendor write carrying the caller's bytes in [7], [8], [9].
bool WriteWithTaskfileBytes(CDriveCommand& c, uint8_t subOp, const uint8_t* buf, uint32_t b7, uint32_t b8, uint32_t b9,
                            uint32_t count) {
  // The arguments come in register order, b7, b8, b9. Several public methods take b8 and b9 before
  // b7, so their calls to this helper reorder them on purpose.
  AtaTunnelCdb b = VendorWrite(subOp, count);
  b.lbaLow = Lo(b7);
  b.lbaMid = Lo(b8);
  b.lbaHigh = Lo(b9);
  if (!FitsByte(count) || !FitsByte(b7) || !FitsByte(b8) || !FitsByte(b9)) return Refuse(c, b);
  return SendOut(c, b, buf, count * kSectorBytes);
}

}  // namespace

// ---- access key ----

int CDriveCommand::AP_Key(bool readBack) {
  // Clearing the last command first means that a missing key leaves zeros in m_Cdb, not the block
  // of an earlier command. The result has three values: 0 when there is no key or the send fails,
  // 1 on success, and 2 when the drive replied but did not accept the key. Do not test it as a
  // bool, since 2 would pass.
  std::memset(m_Cdb, 0, sizeof m_Cdb);
  const std::optional<AccessKeyPattern> key = CurrentAccessKey();
  if (!key) {
    RefuseBadArgument();
    return 0;
  }
  // Both forms fill this one zeroed array, so bytes that a form does not set go out as 0.
  uint8_t block[16] = {};
  if (IsU2A()) {
    // Own ATA PASS-THROUGH(12) form; never through the converter, never read back.
    block[0] = kAtaPassThrough12;
    // The protocol field starts at bit 1 of this byte, so 0x06 is protocol 3, non-data.
    block[1] = kPassThroughNonDataProtocol;
    block[2] = 0x00;
    // Zero here means no transfer length and no request for the result registers, which fits a
    // command without a data phase.
    block[3] = key->feature;
    // In this form the registers start with the feature in byte 3 and end with the command in byte
    // 9. The tunnel form below puts the command first, in byte 4, so the two lists cannot share
    // their indexes.
    block[4] = key->count;
    block[5] = key->lbaLow;
    block[6] = key->lbaMid;
    block[7] = key->lbaHigh;
    block[8] = key->device;
    block[9] = key->command;
    block[11] = 0;
    // readBack plays no part on this path, so 1 only says that the command went through, not that
    // the key was accepted.
    return SendBuiltBlock(*this, block, U2ASend::Raw, DataPhase::None()) == 0 ? 1 : 0;
  }
  block[0] = kVendorCdb0;
  block[1] = kVendorCdb1;
  block[2] = kFamilyAtaTunnel;
  block[3] = kTunnelNonData;
  block[4] = key->command;
  block[5] = key->feature;
  block[6] = key->count;
  block[7] = key->lbaLow;
  block[8] = key->lbaMid;
  block[9] = key->lbaHigh;
  block[10] = key->device;
  // This flag and the data phase chosen below must agree: 1 goes with a 16-byte reply, 0 with no
  // data.
  block[11] = readBack ? 1 : 0;
  if (!readBack) return SendBuiltBlock(*this, block, U2ASend::Raw, DataPhase::None()) == 0 ? 1 : 0;

  uint8_t reply[kKeyReplyBytes] = {};
  // A failed transfer gives 0, which keeps it apart from a reply that arrived with the wrong
  // contents.
  if (SendBuiltBlock(*this, block, U2ASend::Raw, DataPhase::In(reply, kKeyReplyBytes)) != 0) return 0;
  // All three bytes must match; a single difference gives 2.
  return (reply[1] == 1 && reply[2] == 1 && reply[6] == kKeyAcceptedStatus) ? 1 : 2;
}

bool CDriveCommand::TunnelNull() {
  AtaTunnelCdb b;
  // Replaces the device value that other blocks keep from AtaTunnelCdb. No command or
  // sub-operation is set here either, and the block goes out raw without data.
  b.device = 0;
  return SendBuiltBlock(*this, b.Bytes(), U2ASend::Raw, DataPhase::None()) == 0;
}

// ---- vendor reads ----

bool CDriveCommand::EraseISPCode(uint8_t* buf) {
  // This is sent as a vendor read, so a sector comes back from the drive and buf must have room
  // for it.
  return SendIn(*this, VendorRead(subop::kEraseIspCode, 1), buf, kSectorBytes);
}

// Mind the parameter order: b7 comes after b8 and b9, although it goes into the lowest of the
// three registers.
bool CDriveCommand::VendorRead11(uint8_t* buf, uint32_t b8, uint32_t b9, uint32_t b7, uint32_t count) {
  AtaTunnelCdb b = VendorRead(subop::kRead11, count);
  b.lbaLow = Lo(b7);
  b.lbaMid = Lo(b8);
  b.lbaHigh = Lo(b9);
  if (!FitsByte(count) || !FitsByte(b7) || !FitsByte(b8) || !FitsByte(b9)) return Refuse(*this, b);
  return SendIn(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::DirectReadSRAM(uint8_t* buf, uint32_t count, uint32_t b8, uint32_t b9) {
  AtaTunnelCdb b = VendorRead(subop::kReadSram, count);
  b.lbaMid = Lo(b8);
  b.lbaHigh = Lo(b9);
  if (!FitsByte(count) || !FitsByte(b8) || !FitsByte(b9)) return Refuse(*this, b);
  return SendIn(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::ISPReadPRAM_DDR(uint8_t* buf, uint32_t count, uint32_t selector) {
  // Uses the same sub-operation as DirectReadSRAM. Only lbaHigh, here the selector, picks the
  // source; lbaMid keeps the value the block starts with.
  AtaTunnelCdb b = VendorRead(subop::kReadSram, count);
  b.lbaHigh = Lo(selector);
  if (!FitsByte(count) || !FitsByte(selector)) return Refuse(*this, b);
  return SendIn(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::GetSystemInfo(uint8_t* buf, uint32_t count) {
  return ReadSectors(*this, subop::kSystemInfo, buf, count);
}

bool CDriveCommand::GetFlashID(uint8_t* buf, uint32_t flashNo) {
  AtaTunnelCdb b = VendorRead(subop::kFlashId, 1);
  b.lbaHigh = Lo(flashNo);
  if (!FitsByte(flashNo)) return Refuse(*this, b);
  // The flash ID reads pass their own timeout in place of the default one.
  return SendIn(*this, b, buf, kSectorBytes, kFlashIdTimeoutSeconds);
}

bool CDriveCommand::ScanAllFlashID(uint8_t* buf) {
  return SendIn(*this, VendorRead(subop::kScanAllFlashId, 1), buf, kSectorBytes, kFlashIdTimeoutSeconds);
}

bool CDriveCommand::ReadUniqueID(uint8_t* buf, uint32_t selector, uint32_t address) {
  AtaTunnelCdb b = VendorRead(subop::kUniqueId, 1);
  // Here the address takes lbaLow and lbaMid and the selector lbaHigh, unlike the log reads, where
  // the selector comes first. Address 0x1234 gives 0x34 in lbaLow and 0x12 in lbaMid.
  b.lbaLow = Lo(address);
  b.lbaMid = Hi(address);
  b.lbaHigh = Lo(selector);
  if (!FitsBits(address, 16) || !FitsByte(selector)) return Refuse(*this, b);
  return SendIn(*this, b, buf, kSectorBytes);
}

bool CDriveCommand::DirectReadInfoBlock(uint8_t* buf, uint32_t page) {
  // The caller does not pass a length, so its buffer must hold two sectors for page 3 and one for
  // any other page.
  const uint32_t count = page == kInfoPageDps ? 2 : 1;
  AtaTunnelCdb b = VendorRead(subop::kReadInfoBlock, count);
  b.lbaLow = Lo(page);
  if (!FitsByte(page)) return Refuse(*this, b);
  return SendIn(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::UpdateInfoCode(uint8_t* buf, bool read) {
  // Both directions share one sub-operation number and differ in the command. The write also sets
  // lbaLow to 1, and buf is then the source instead of the target.
  if (read) return SendIn(*this, VendorRead(subop::kInfoCode, 1), buf, kSectorBytes);
  AtaTunnelCdb b = VendorWrite(subop::kInfoCode, 1);
  b.lbaLow = 1;
  return SendOut(*this, b, buf, kSectorBytes);
}

bool CDriveCommand::Vender_Check_CRC(uint8_t* buf, uint32_t count) {
  return ReadSectors(*this, subop::kCheckCrc, buf, count);
}

bool CDriveCommand::ISPVerifyFlash(uint8_t* buf, uint32_t count, uint32_t b8, uint32_t b9) {
  AtaTunnelCdb b = VendorRead(subop::kVerifyFlash, count);
  b.lbaMid = Lo(b8);
  b.lbaHigh = Lo(b9);
  if (!FitsByte(count) || !FitsByte(b8) || !FitsByte(b9)) return Refuse(*this, b);
  return SendIn(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::Get_RDT_BadBlock_Log(uint8_t* buf, uint32_t selector, uint32_t offset, uint32_t count) {
  return ReadRdtLog(*this, subop::kRdtBadBlockLog, buf, selector, offset, count);
}

bool CDriveCommand::Get_RDT_Temperature_Time_Log(uint8_t* buf, uint32_t selector, uint32_t offset, uint32_t count) {
  return ReadRdtLog(*this, subop::kRdtTemperatureLog, buf, selector, offset, count);
}

bool CDriveCommand::Get_RDT_SDR_Log(uint8_t* buf, uint32_t selector, uint32_t offset, uint32_t count) {
  return ReadRdtLog(*this, subop::kRdtSdrLog, buf, selector, offset, count);
}

bool CDriveCommand::Get_RDT_BadBlock_SpecialLog(uint8_t* buf, uint32_t count, uint32_t offset) {
  // With a count of 4, the count register says 4 and four sectors are transferred, while the
  // block's transfer count still says 0x80. buf is sized by count.
  AtaTunnelCdb b = VendorRead(subop::kRdtSpecialLog, count);
  b.transferCount = kSpecialLogTransfer;  // fixed, not the count
  b.lbaMid = Lo(offset);
  b.lbaHigh = Hi(offset);
  if (!FitsByte(count) || !FitsBits(offset, 16)) return Refuse(*this, b);
  return SendIn(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::Read4ByteReg(uint8_t* buf, uint32_t reg) {
  // The transfer is a whole sector even for one register, so buf must hold kSectorBytes, not just
  // four bytes.
  AtaTunnelCdb b = VendorRead(subop::kReadReg, 1);
  b.lbaMid = Lo(reg);
  if (!FitsByte(reg)) return Refuse(*this, b);
  return SendIn(*this, b, buf, kSectorBytes);
}

bool CDriveCommand::VendorRead72(uint8_t* buf, uint32_t count) {
  return ReadSectors(*this, subop::kRead72, buf, count);
}

// In this group the count queries read one sector, while the address queries read as many as the
// caller asks for.
bool CDriveCommand::Get_ALLBadBlockCount_perCE(uint8_t* buf) { return ReadSectors(*this, subop::kAllBadCount, buf, 1); }
bool CDriveCommand::Get_ALLBadBlockAddress_perCE(uint8_t* buf, uint32_t count) {
  return ReadSectors(*this, subop::kAllBadAddress, buf, count);
}
bool CDriveCommand::Get_LaterBadBlockCount_perCE(uint8_t* buf) {
  return ReadSectors(*this, subop::kLaterBadCount, buf, 1);
}
bool CDriveCommand::Get_LaterBadBlockAddress_perCE(uint8_t* buf, uint32_t count) {
  return ReadSectors(*this, subop::kLaterBadAddress, buf, count);
}
bool CDriveCommand::Get_EarlyBadBlockCount_perCE(uint8_t* buf) {
  return ReadSectors(*this, subop::kEarlyBadCount, buf, 1);
}
bool CDriveCommand::Get_EarlyBadBlockAddress_perCE(uint8_t* buf, uint32_t count) {
  return ReadSectors(*this, subop::kEarlyBadAddress, buf, count);
}
bool CDriveCommand::Get_BurnerEarlyBadCount_perCE(uint8_t* buf) {
  return ReadSectors(*this, subop::kBurnerEarlyBadCount, buf, 1);
}
bool CDriveCommand::Get_BurnerEarlyBadAddress_perCE(uint8_t* buf, uint32_t count) {
  return ReadSectors(*this, subop::kBurnerEarlyBadAddress, buf, count);
}

bool CDriveCommand::ReadBBT(uint8_t* buf, uint32_t count, uint32_t mode, uint32_t sectorOffset) {
  AtaTunnelCdb b = VendorRead(subop::kReadBbt, count);
  b.lbaLow = Lo(mode);
  // The offset is used in mode 0 only. In other modes it is neither packed nor tested, so a value
  // over 16 bits does not get the call refused. WriteBBT differs: it packs its offset in every
  // mode.
  const bool tableData = mode == 0;
  if (tableData) {
    b.lbaMid = Lo(sectorOffset);
    b.lbaHigh = Hi(sectorOffset);
  }
  if (!FitsByte(count) || !FitsByte(mode) || (tableData && !FitsBits(sectorOffset, 16))) { return Refuse(*this, b); }
  return SendIn(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::VendorReadA8(uint8_t* buf, bool flag) {
  AtaTunnelCdb b = VendorRead(subop::kReadA8, 1);
  b.lbaMid = flag ? 1 : 0;
  return SendIn(*this, b, buf, kSectorBytes);
}

// ---- vendor writes ----

bool CDriveCommand::VendorWrite00() {
  // The drive gets a full sector: 06 05 04 03 02 01 and then zeros.
  uint8_t block[kSectorBytes] = {};
  std::memcpy(block, kVendorWrite00Pattern, sizeof kVendorWrite00Pattern);
  return SendOut(*this, VendorWrite(subop::kWrite00, 1), block, kSectorBytes, U2ASend::Raw);
}

bool CDriveCommand::ResetCard() { return SendControl(*this, VendorControl(subop::kResetCard)); }

bool CDriveCommand::Reset_Smart() { return SendControl(*this, VendorControl(subop::kResetSmart)); }

bool CDriveCommand::Vendor_UnLock_Forzen() {
  // There is nothing to tell the drive beyond the sub-operation, but a vendor write of count 1
  // needs a sector to move, so zeros are sent.
  const uint8_t zeros[kSectorBytes] = {};
  return SendOut(*this, VendorWrite(subop::kUnlockFrozen, 1), zeros, kSectorBytes);
}

bool CDriveCommand::SetCEMap(const uint8_t* buf) {
  AtaTunnelCdb b = VendorWrite(subop::kSetCeMap, 1);
  b.lbaMid = 1;
  return SendOut(*this, b, buf, kSectorBytes);
}

bool CDriveCommand::PreFormat(const uint8_t* buf, int type, bool flag) {
  // The type sets both the length and lbaHigh. Type 0 sends two sectors with lbaHigh 1, type 1 two
  // sectors with 2, and type 2 one sector with 0. Any other type is not refused: it sends two
  // sectors with 0. buf must hold the matching length.
  const uint32_t count = type == 2 ? 1 : 2;
  AtaTunnelCdb b = VendorWrite(subop::kPreFormat, count, kTunnelVendorControl);
  b.lbaLow = flag ? 1 : 0;
  // Marks the control as one that carries data, the counterpart of the marker VendorControl sets,
  // so the block goes through SendOut and not SendControl.
  b.lbaMid = kControlShapeData;
  b.lbaHigh = type == 0 ? 1 : (type == 1 ? 2 : 0);
  return SendOut(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::JumpToBoot() { return SendControl(*this, VendorControl(subop::kJumpToBoot)); }

bool CDriveCommand::CACHE_WRITE_FLASH(const uint8_t* buf, uint32_t b8, uint32_t b9, uint32_t b7, uint32_t count) {
  return WriteWithTaskfileBytes(*this, subop::kCacheWriteFlash, buf, b7, b8, b9, count);
}

bool CDriveCommand::DirectWriteSRAM(const uint8_t* buf, uint32_t count, uint32_t b8, uint32_t b9) {
  return WriteWithTaskfileBytes(*this, subop::kWriteSram, buf, 0, b8, b9, count);
}

bool CDriveCommand::DirectWriteInfoBlock(const uint8_t* buf, uint32_t page) {
  // Page 3 is written as four sectors but read as two, so a buffer sized for DirectReadInfoBlock
  // is too short here.
  const uint32_t count = page == kInfoPageDps ? 4 : 1;
  AtaTunnelCdb b = VendorWrite(subop::kWriteInfoBlock, count);
  b.lbaLow = Lo(page);
  if (!FitsByte(page)) return Refuse(*this, b);
  return SendOut(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::EraseAllBlock(uint32_t eraseType, bool flag) {
  AtaTunnelCdb b = VendorControl(subop::kEraseAll);
  b.lbaLow = flag ? 1 : 0;
  b.lbaHigh = Lo(eraseType);
  // Testing before the send matters here: cut to a byte, 0x101 would go out as erase type 0x01.
  if (!FitsByte(eraseType)) return Refuse(*this, b);
  return SendControl(*this, b);
}

bool CDriveCommand::DoCut_EFuse(uint32_t selector, uint32_t value) {
  AtaTunnelCdb b = VendorWrite(subop::kCutEFuse, 1);
  b.lbaLow = Lo(selector);
  b.lbaMid = Lo(value);
  // Both values are tested in full before anything is sent; otherwise 0x1FF would reach the drive
  // as 0xFF.
  if (!FitsByte(selector) || !FitsByte(value)) return Refuse(*this, b);
  const uint8_t zeros[kSectorBytes] = {};
  return SendOut(*this, b, zeros, kSectorBytes, U2ASend::Raw);
}

bool CDriveCommand::ISPProgramPRAM(const uint8_t* buf, uint32_t count, bool flag) {
  // The flag travels in lbaMid; the other two taskfile bytes are 0.
  return WriteWithTaskfileBytes(*this, subop::kProgramPram, buf, 0, flag ? 1 : 0, 0, count);
}

bool CDriveCommand::ISPProgramFlash() { return SendControl(*this, VendorControl(subop::kProgramFlash)); }

bool CDriveCommand::DetectThermalSensor(uint32_t index) {
  AtaTunnelCdb b = VendorControl(subop::kThermalSensor);
  // Only the low four bits of the index are used, and a larger one wraps instead of being refused:
  // 0x12 selects 2.
  b.device = static_cast<uint8_t>(kDeviceDefault | (index & 0x0F));
  // Like the other controls of this shape: the converted block announces one block
  // out, and a bridge waits for it, so the zero block goes with it.
  return SendControl(*this, b);
}

bool CDriveCommand::Write4ByteReg(const uint8_t* buf, uint32_t reg) {
  // The register number goes into lbaMid, as in Read4ByteReg, and buf must supply a full sector.
  return WriteWithTaskfileBytes(*this, subop::kWriteReg, buf, 0, reg, 0, 1);
}

bool CDriveCommand::SetScanBadParameter(const uint8_t* buf) {
  // The block is built once and sent unchanged on each try.
  AtaTunnelCdb b = VendorWrite(subop::kScanBadParameter, 1, kTunnelVendorControl);
  b.lbaMid = kControlShapeData;
  plat::SleepMs(kScanBadParameterPauseMs);
  for (uint32_t attempt = 0; attempt < kScanBadParameterTries; ++attempt) {
    // Any failure is retried, whatever its cause, so a lasting fault is reported only after all
    // ten tries.
    if (SendOut(*this, b, buf, kSectorBytes)) {
      // The pause also follows a success, so the caller's next command does not come straight
      // after this one.
      plat::SleepMs(kScanBadParameterPauseMs);
      return true;
    }
    plat::SleepMs(kScanBadParameterPauseMs);
  }
  return false;
}

bool CDriveCommand::SetScanBadParameterUsb3(const uint8_t* buf) {
  // Same sub-operation as SetScanBadParameter, but as plain PIO out without the shape marker, and
  // sent once with no pauses.
  return SendOut(*this, VendorWrite(subop::kScanBadParameter, 1), buf, kSectorBytes);
}

bool CDriveCommand::Vender_Send_Seed(const uint8_t* buf, uint32_t count) {
  return WriteWithTaskfileBytes(*this, subop::kSendSeed, buf, 0, 0, 0, count);
}

bool CDriveCommand::WriteBBT(const uint8_t* buf, uint32_t count, uint32_t mode, uint32_t byteOffset) {
  // The caller gives bytes, the drive gets sectors: 3 * kSectorBytes goes out as 3. An offset
  // inside a sector is refused below, not rounded down.
  const uint32_t sectorOffset = byteOffset / kSectorBytes;
  AtaTunnelCdb b = VendorWrite(subop::kWriteBbt, count);
  b.lbaLow = Lo(mode);
  b.lbaMid = Lo(sectorOffset);
  b.lbaHigh = Hi(sectorOffset);
  if (!FitsByte(count) || !FitsByte(mode) || byteOffset % kSectorBytes != 0 || !FitsBits(sectorOffset, 16)) {
    return Refuse(*this, b);
  }
  return SendOut(*this, b, buf, count * kSectorBytes);
}

bool CDriveCommand::Vender_Send_Binfile(const uint8_t* buf, uint32_t count, uint32_t blockIndex, bool flag) {
  // The block index has one byte, lbaMid, so 255 is the highest that can be sent.
  return WriteWithTaskfileBytes(*this, subop::kSendBinfile, buf, 0, blockIndex, flag ? 1 : 0, count);
}

bool CDriveCommand::VendorWriteA3() {
  AtaTunnelCdb b = VendorWrite(subop::kWriteA3, 1, kTunnelVendorControl);
  // The shape marker announces data, so a zero sector goes along even though the caller supplies
  // none.
  b.lbaMid = kControlShapeData;
  const uint8_t zeros[kSectorBytes] = {};
  return SendOut(*this, b, zeros, kSectorBytes, U2ASend::Raw);
}

bool CDriveCommand::Vender_InitialPadAndDrive(const uint8_t* buf, uint32_t selector) {
  // The 2 stays in the count register; only the transfer count is lowered on the next line. buf
  // must hold two sectors.
  AtaTunnelCdb b = VendorWrite(subop::kPadAndDrive, 2);
  b.transferCount = 1;  // the block says 1; two sectors move
  b.lbaHigh = Lo(selector);
  if (!FitsByte(selector)) return Refuse(*this, b);
  return SendOut(*this, b, buf, 2 * kSectorBytes);
}

bool CDriveCommand::Scan_SDLL(const uint8_t* buf, uint32_t b8, uint32_t b9, uint32_t b7, uint32_t count) {
  return WriteWithTaskfileBytes(*this, subop::kScanSdll, buf, b7, b8, b9, count);
}

bool CDriveCommand::ISPProgramPRAM_ICode(const uint8_t* buf, uint32_t count, uint32_t b9, uint32_t b8) {
  // The method takes b9 before b8, so the two change places in this call.
  return WriteWithTaskfileBytes(*this, subop::kProgramPramICode, buf, 0, b8, b9, count);
}

bool CDriveCommand::ISPVerifyPRAM_ICode(const uint8_t* buf, uint32_t count, uint32_t b9) {
  return WriteWithTaskfileBytes(*this, subop::kVerifyPramICode, buf, 0, 0, b9, count);
}

bool CDriveCommand::TriggerStatusPolling() {
  const uint8_t zeros[kSectorBytes] = {};
  return SendOut(*this, VendorWrite(subop::kStatusPolling, 1), zeros, kSectorBytes);
}
