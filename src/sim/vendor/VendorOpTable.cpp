/*
 * Maps an ATA command and its sub-operation to a table row with the handler and a mask of code
 * states, turns a code state into the matching mask bit, and fills the host's buffer for handlers
 * that send data back. The lookup reports a row whatever state the drive is in, so a caller has to
 * test the row's states against CodeStateBit itself before it calls the handler. The table is
 * constant, so lookups share no changing state.
 */
#include "sim/vendor/VendorOps.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

// clang-format off
const VendorOpRow kVendorOps[] = {
  // cmd   sub   name                  accepted in    handler
  {0x31, 0x01, "ResetCard",            kInAnyCode,    &ResetCardOp},
  {0x31, 0x0F, "JumpToBoot",           kInAnyCode,    &JumpToBootOp},
  {0x21, 0x13, "GetSystemInfo",        kInAnyCode,    &GetSystemInfoOp},
  {0x21, 0x14, "GetFlashID",           kInAnyCode,    &GetFlashIdOp},
  {0x21, 0x15, "ScanAllFlashID",       kInAnyCode,    &ScanAllFlashIdOp},
  {0x31, 0x24, "DirectWriteSRAM",      kInAnyCode,    &DirectWriteSramOp},
  {0x31, 0x25, "DirectWriteInfoBlock", kInBurner | kInFirmware, &WriteInfoBlockOp},
  {0x21, 0x28, "DirectReadInfoBlock",  kInBurner | kInFirmware, &ReadInfoBlockOp},
  {0x31, 0x60, "Write4ByteReg",        kInAnyCode,    &Write4ByteRegOp},
  {0x21, 0x61, "Read4ByteReg",         kInAnyCode,    &Read4ByteRegOp},
  {0x31, 0x06, "SetCEMap",             kInBurner | kInFirmware, &SetCeMapOp},
  {0x21, 0x16, "ReadUniqueID",         kInAnyCode,    &ReadUniqueIdOp},
  {0x21, 0x7F, "ReadBBT",              kInBurner | kInFirmware, &ReadBbtOp},
  {0x31, 0x81, "WriteBBT",             kInBurner | kInFirmware, &WriteBbtOp},
  {0x31, 0x08, "PreFormat",            kInBurner | kInFirmware, &PreFormatOp},
  {0x31, 0xCC, "TriggerStatusPolling", kInAnyCode,    &TriggerStatusPollingOp},
  {0x31, 0x02, "Reset_Smart",          kInFirmware,   &ResetSmartOp},
  {0x31, 0x05, "Vendor_UnLock_Forzen", kInFirmware,   &UnlockFrozenOp},
  {0x31, 0x52, "DetectThermalSensor",  kInBurner | kInFirmware, &DetectThermalSensorOp},
  {0x31, 0x40, "ISPProgramPRAM",       kInBoot | kInBurner, &IspProgramPramOp},
  {0x21, 0x12, "ISPReadPRAM_DDR",      kInAnyCode,    &IspReadPramOp},
  {0x31, 0x80, "Vender_Send_Seed",     kInAnyCode,    &SendSeedOp},
  {0x21, 0x30, "Vender_Check_CRC",     kInBoot | kInBurner, &CheckCrcOp},
  {0x31, 0x82, "Vender_Send_Binfile",  kInBurner,     &SendBinfileOp},
  {0x31, 0x41, "ISPProgramFlash",      kInBurner,     &IspProgramFlashOp},
  {0x21, 0x31, "ISPVerifyFlash",       kInBurner | kInFirmware, &IspVerifyFlashOp},
  {0x31, 0xBD, "ISPProgramPRAM_ICode", kInBoot | kInBurner, &IspProgramICodeOp},
  {0x31, 0xBE, "ISPVerifyPRAM_ICode",  kInBoot | kInBurner, &IspVerifyICodeOp},
  {0x31, 0xAA, "Vender_InitialPadAndDrive", kInBurner | kInFirmware, &PadAndDriveOp},
  {0x31, 0x21, "CACHE_WRITE_FLASH",    kInBurner | kInFirmware, &CacheWriteFlashOp},
  {0x31, 0xAB, "Scan_SDLL",            kInBurner | kInFirmware, &ScanSdllOp},
  {0x21, 0x50, "Get_RDT_BadBlock_Log", kInBurnIn,     &RdtBadBlockLogOp},
  {0x21, 0x51, "Get_RDT_Temperature_Time_Log", kInBurnIn, &RdtTemperatureLogOp},
  {0x21, 0x52, "Get_RDT_SDR_Log",      kInBurnIn,     &RdtDramLogOp},
  {0x21, 0x54, "Get_RDT_BadBlock_SpecialLog", kInBurnIn, &RdtSpecialLogOp},
  {0x31, 0x27, "DoCut_EFuse",          kInBurner | kInFirmware, &CutEFuseOp},
  {0x31, 0x26, "EraseAllBlock",        kInBurner | kInFirmware, &EraseAllOp},
  {0x21, 0x29, "UpdateInfoCode(read)", kInBurner | kInFirmware, &InfoCodeOp},
  {0x31, 0x29, "UpdateInfoCode",       kInBurner | kInFirmware, &InfoCodeOp},
  {0x21, 0x46, "EraseISPCode",         kInBurner | kInFirmware, &EraseIspCodeOp},
};
// clang-format on

}  // namespace

// Scans from the top and returns the first match, so a second row for the same pair would never be
// reached. Both bytes have to match: 0x29 is listed under 0x21 and under 0x31. The pointer leads
// into the static table and stays valid for the whole run.
const VendorOpRow* FindVendorOp(uint8_t command, uint8_t subOp) {
  for (const auto& row : kVendorOps) {
    if (row.command == command && row.subOp == subOp) return &row;
  }
  return nullptr;
}

// The bit is meant to be ANDed with a row's states. Production gives 4, which meets kInFirmware (4
// | 8 = 12) but not kInBurnIn (8), so the burn-in logs are closed to it.
uint8_t CodeStateBit(CodeState state) {
  switch (state) {
    case CodeState::BootCode: return kInBoot;
    case CodeState::Burner: return kInBurner;
    case CodeState::Production: return kInProduction;
    case CodeState::BurnIn: return kInBurnIn;
  }
  // A value outside the four enumerators gets no bit, and 0 ANDed with a row's mask accepts
  // nothing.
  return 0;
}

void VendorCall::Reply(const uint8_t* reply, uint32_t size) const {
  if (transfer.data == nullptr) return;
  // The shorter side wins: a 512-byte reply into a 4-byte buffer copies 4 bytes.
  uint32_t n = std::min(size, transfer.length);
  // With nothing to copy, `reply` is not touched.
  if (n > 0) std::memcpy(transfer.data, reply, n);
  // Clears the tail so that no old bytes of the host's buffer pass for reply data: 16 bytes into a
  // 512-byte buffer leave 496 zeros.
  if (transfer.length > n) std::memset(transfer.data + n, 0, transfer.length - n);
}

}  // namespace sim
