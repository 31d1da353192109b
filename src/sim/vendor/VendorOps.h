// Vendor sub-operations of the simulated drive. The controller's vendor commands are
// ATA 21 (vendor read) and 31 (vendor write) with the sub-operation in the feature
// register. Each sub-operation is one handler function in its own file; the table in
// VendorOpTable.cpp lists which handler serves which (command, sub-operation) and in
// which code states the drive accepts it.
//
// To add one: write `VendorResult MyOp(VendorCall& call)` in its own file here,
// declare it below, and add its row to the table. A handler reads the command and
// the host's buffer from `call`, changes `call.state`, and returns Ok or Abort.
#pragma once

#include <cstdint>

#include "sim/AtaCommand.h"
#include "sim/DriveState.h"

namespace sim {

class SimDrive;

enum class VendorResult : uint8_t { Ok, Abort };

struct VendorCall {
  SimDrive& drive;
  DriveState& state;
  const AtaCommand& command;
  const AtaTransfer& transfer;

  uint8_t SubOp() const { return command.feature; }
  uint8_t Count() const { return static_cast<uint8_t>(command.count); }
  uint8_t B7() const { return command.lbaLow; }
  uint8_t B8() const { return command.lbaMid; }
  uint8_t B9() const { return command.lbaHigh; }
  bool DataIn() const { return transfer.phase == DataPhase::In; }
  bool DataOut() const { return transfer.phase == DataPhase::Out; }
  // Fills the host's buffer (up to its length) from `reply`, zeros after it.
  void Reply(const uint8_t* reply, uint32_t size) const;
};

using VendorHandler = VendorResult (*)(VendorCall& call);

// Code states in which a sub-operation is accepted.
enum : uint8_t {
  kInBoot = 1 << 0,
  kInBurner = 1 << 1,
  kInProduction = 1 << 2,
  kInBurnIn = 1 << 3,
  kInFirmware = kInProduction | kInBurnIn,
  kInAnyCode = kInBoot | kInBurner | kInProduction | kInBurnIn,
};

struct VendorOpRow {
  uint8_t command;  // 0x21 read or 0x31 write
  uint8_t subOp;
  const char* name;
  uint8_t states;
  VendorHandler handler;
};

// The row for (command, sub-operation), or nullptr when the drive has none.
const VendorOpRow* FindVendorOp(uint8_t command, uint8_t subOp);
uint8_t CodeStateBit(CodeState state);

// The ISP download in progress (IspDownload.cpp).
inline constexpr uint32_t kPramCrcGood = 0x55AA55AA;
inline constexpr uint8_t kFlashBlocksGood = 0xBB;    // LBA high: every block arrived intact
inline constexpr uint8_t kFlashBlocksBroken = 0xEE;  // LBA high: a block out of order or damaged
// The seeded section (0-6) holding `address`, -1 none.
int PramSectionAt(const DriveFeatures& f, uint32_t address);
// CRC of section h over the program RAM written; false when a piece is missing.
bool PramSectionCrc(const DriveFeatures& f, int h, uint32_t& crc);
// A burner was seeded and every non-empty section 0-5 passed its CRC check.
bool PramDownloadChecked(const DriveFeatures& f);
bool FlashTransferComplete(const DriveFeatures& f);
// LBA high after a block for flash: kFlashBlocksGood, 0 (blocks to come) or kFlashBlocksBroken.
uint8_t FlashTransferState(const DriveFeatures& f);

// Handlers (one file each).
VendorResult ResetCardOp(VendorCall& call);             // 31/01
VendorResult JumpToBootOp(VendorCall& call);            // 31/0F
VendorResult GetSystemInfoOp(VendorCall& call);         // 21/13
VendorResult GetFlashIdOp(VendorCall& call);            // 21/14
VendorResult ScanAllFlashIdOp(VendorCall& call);        // 21/15
VendorResult ReadInfoBlockOp(VendorCall& call);         // 21/28
VendorResult WriteInfoBlockOp(VendorCall& call);        // 31/25
VendorResult DirectWriteSramOp(VendorCall& call);       // 31/24
VendorResult Write4ByteRegOp(VendorCall& call);         // 31/60
VendorResult Read4ByteRegOp(VendorCall& call);          // 21/61
VendorResult SetCeMapOp(VendorCall& call);              // 31/06
VendorResult ReadUniqueIdOp(VendorCall& call);          // 21/16
VendorResult ReadBbtOp(VendorCall& call);               // 21/7F
VendorResult WriteBbtOp(VendorCall& call);              // 31/81
VendorResult PreFormatOp(VendorCall& call);             // 31/08
VendorResult TriggerStatusPollingOp(VendorCall& call);  // 31/CC
VendorResult ResetSmartOp(VendorCall& call);            // 31/02
VendorResult UnlockFrozenOp(VendorCall& call);          // 31/05
VendorResult DetectThermalSensorOp(VendorCall& call);   // 31/52
VendorResult IspProgramPramOp(VendorCall& call);        // 31/40
VendorResult IspReadPramOp(VendorCall& call);           // 21/12
VendorResult SendSeedOp(VendorCall& call);              // 31/80
VendorResult CheckCrcOp(VendorCall& call);              // 21/30
VendorResult SendBinfileOp(VendorCall& call);           // 31/82
VendorResult IspProgramFlashOp(VendorCall& call);       // 31/41
VendorResult IspVerifyFlashOp(VendorCall& call);        // 21/31
VendorResult IspProgramICodeOp(VendorCall& call);       // 31/BD
VendorResult IspVerifyICodeOp(VendorCall& call);        // 31/BE
VendorResult PadAndDriveOp(VendorCall& call);           // 31/AA  (TimingScanOps.cpp)
VendorResult CacheWriteFlashOp(VendorCall& call);       // 31/21  (TimingScanOps.cpp)
VendorResult ScanSdllOp(VendorCall& call);              // 31/AB  (TimingScanOps.cpp)
VendorResult RdtBadBlockLogOp(VendorCall& call);        // 21/50  (BurnInLogOps.cpp)
VendorResult RdtTemperatureLogOp(VendorCall& call);     // 21/51
VendorResult RdtDramLogOp(VendorCall& call);            // 21/52
VendorResult RdtSpecialLogOp(VendorCall& call);         // 21/54
VendorResult CutEFuseOp(VendorCall& call);              // 31/27
VendorResult EraseAllOp(VendorCall& call);              // 31/26
VendorResult InfoCodeOp(VendorCall& call);              // 21/29, 31/29
VendorResult EraseIspCodeOp(VendorCall& call);          // 21/46

}  // namespace sim
