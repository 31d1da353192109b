// The drive command object: every command the tool sends to a drive, or to the
// tester board in front of it, is built in m_Cdb by one of the builders below and
// sent with SendCommand, which opens the device, sends one pass-through request,
// records the OS error, closes the device and returns one result code:
//
//   0            request done, SCSI status 0; or CHECK CONDITION whose sense only
//                reports the ATA registers of a pass-through command (RECOVERED
//                ERROR or NO SENSE with 00/1D, AtaReturnSense.h): that command completed
//   status byte  request done, the device or board reported that status (2 = CHECK CONDITION;
//                for an ATA PASS-THROUGH answered ILLEGAL REQUEST 20/00, invalid
//                command operation code, the debug output also says that the
//                bridge does not pass ATA commands)
//   OS error     the request failed with that error; or 1117 when a GOOD command
//                moved fewer bytes than its fixed length (a short transfer: the
//                residual is kept in LastResidual, the unfilled tail of a read is
//                zero)
//   1            10 tries were all sent back unstarted, the request failed without
//                an error number, or an exception was raised during a try
//   -256         the device could not be opened
//
// A try is sent again only when the transport proves it never started on the
// device (ScsiResult::notStarted: a busy queue, see platform/LinuxErrors.h); an
// abort, a reset, a transport error, EIO or a time-out may have left the command
// run, and repeating an erase, a program or a step of a sequence would leave the
// drive in a state no single run produces, so those end the command at once.
//
// The transport mode is the object's own, taken once when it is made (from the
// process-wide g_bU2AMode unless the maker names one); builders and engine steps
// ask the object (IsU2A), never the process-wide value.
// Tester mode: the device is "\\.\PhysicalDrive<index>". When tester discovery bound
// that number to a board (TesterBinding.h), the object keeps the board's identity
// from its construction and each open goes to the disk with that identity, under
// whatever number it has then; a board no longer present fails the open (2), and
// a handle that turns out to hold another disk is closed again (1167).
// U2A mode: the device is the link of mapping entry index - 1 of g_RootDevice. The object binds at construction to the port location code of
// that entry and opens that port's current link at every open, so a refill of
// g_RootDevice that shifts the mapping table cannot redirect a running slot to a
// neighbour's drive. Without a port code (index out of range, empty entry) the
// entry at index - 1 is used as it stands at each open.
//
// Builders clear m_Cdb, fill it, convert it in U2A mode (ConvertCdbForU2A), send
// it with SendCommand(m_DriveIndex, m_Cdb, ...) and return true exactly when the
// result is 0. A builder that meets a count or address that does not fit its field
// refuses with RefuseBadArgument() instead of sending a truncated block.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/AtaReturnSense.h"
#include "device/PassThroughBlock.h"
#include "device/U2AConversion.h"
#include "platform/Transport.h"

// How a command object reaches its drive: through a tester board (vendor blocks go
// as built) or through a USB-to-ATA bridge (U2A: blocks converted to ATA
// PASS-THROUGH, drive index = 1-based mapping entry).
enum class TransportMode : uint8_t { Tester = 0, U2A = 1 };

// The process-wide mode (g_bU2AMode) as it stands now.
TransportMode ProcessTransportMode();

// An open device: the transport's handle, kept together with the transport it
// came from so that the transport outlives it.
class DriveHandle {
 public:
  DriveHandle() = default;
  DriveHandle(std::shared_ptr<plat::IDeviceTransport> transport, std::unique_ptr<plat::IDeviceHandle> handle)
      : transport_(std::move(transport)), handle_(std::move(handle)) {}
  explicit operator bool() const { return handle_ != nullptr; }
  plat::IDeviceHandle* operator->() const { return handle_.get(); }
  void reset() {
    handle_.reset();
    transport_.reset();
  }

 private:
  std::shared_ptr<plat::IDeviceTransport> transport_;
  std::unique_ptr<plat::IDeviceHandle> handle_;
};

class CDriveCommand {
 public:
  using DeviceHandle = DriveHandle;

  static constexpr int kOpenTries = 10;
  static constexpr uint32_t kOpenRetryMs = 5;
  static constexpr int kSendTries = 10;
  static constexpr uint32_t kSendRetryMs = 50;
  static constexpr int kResultOpenFailed = -256;
  static constexpr uint32_t kDefaultTimeoutSeconds = 900;

  // In the process-wide transport mode as it stands now.
  explicit CDriveCommand(int driveIndex);
  CDriveCommand(int driveIndex, TransportMode mode);
  ~CDriveCommand();
  // U2A: binds the object's drive index to the port `portCode` (a location code
  // settled before the run's workers were posted) instead of the port its index
  // named when the object was made; an empty code keeps that binding.
  void BindPort(const std::string& portCode);
  CDriveCommand(const CDriveCommand&) = delete;
  CDriveCommand& operator=(const CDriveCommand&) = delete;

  // Up to 10 tries, 5 ms apart; nullptr when every try failed (m_LastError then
  // holds the OS error of the last try).
  DeviceHandle OpenDrive(int driveIndex);
  // Dismounts (outcome ignored) and closes; the handle is empty afterwards.
  void CloseDrive(DeviceHandle& handle);

  // Fills the 80-byte request block; -1 (block untouched) when cdbLength > 16.
  static int BuildPassThrough(PassThroughBlock& block, uint32_t cdbLength, const uint8_t* cdb, uint8_t direction,
                              uint32_t transferLength, uint32_t timeoutSeconds);

  // See the result codes above. `cdb` is 16 bytes; length 0 sends no data and no
  // buffer whatever dataIn says.
  int SendCommand(int driveIndex, const uint8_t* cdb, bool dataIn, void* buffer, uint32_t length,
                  uint32_t timeoutSeconds);

  // Copies m_Cdb (the block as sent, converted in U2A mode) and m_LastError.
  void GetLastCommand(uint8_t* cdbOut16, uint32_t& lastError) const;

  // In place; block I/O blocks are read by the given layout.
  static void ConvertCdbForU2A(uint8_t* cdb, BlockIoLayout layout = BlockIoLayout::B);

  // For builders: records the bad-argument error (87) without sending and returns
  // a nonzero result code to hand back in place of SendCommand's.
  int RefuseBadArgument();

  TransportMode Mode() const { return m_Mode; }
  bool IsU2A() const { return m_Mode == TransportMode::U2A; }

  // Port location code this object opens in U2A mode; empty when it follows the
  // mapping index.
  const std::string& BoundPort() const { return m_BoundPort; }
  // The board this object opens in tester mode; empty when it opens by number.
  const std::optional<plat::DiskIdentity>& BoundBoard() const { return m_BoundBoard; }
  // The device path this object opens for its own drive index at this moment
  // (empty when there is none).
  std::string CurrentDevicePath() const { return ResolveDevicePath(m_DriveIndex); }

  // The 80-byte block of the last try (header, status and sense as returned);
  // kept for debug output.
  const PassThroughBlock& LastRequestBlock() const { return m_LastRequest; }

  // The ATA output registers that the last try's sense data carried (a bridge
  // answering CK_COND or protocol 15 by the standard, or a failed pass-through
  // command), as the 14-byte register reply; empty when it carried none.
  const std::optional<AtaRegisterReply>& ReturnedRegisters() const { return m_ReturnedRegisters; }
  // Bytes of the last try's data phase that were not moved.
  uint32_t LastResidual() const { return m_LastResidual; }

  // ---- command builders ----
  // Vendor command set (DriveCommandVendor.cpp). Time-out 900 s except the two
  // flash-ID reads (6 s). Counts are one byte (0-255); a count, offset or address
  // that does not fit its field is refused (false, m_LastError 87, nothing sent).
  // Byte arguments (b7, b8, b9, selectors) above 0xFF are refused the same way.
  static constexpr uint32_t kFlashIdTimeoutSeconds = 6;

  // 0: send failed; 1: sent (and, with readBack in tester mode, accepted); 2: the
  // drive answered without enabling the key. U2A mode: own 12-byte form, no read-back.
  int AP_Key(bool readBack);
  bool TunnelNull();

  bool EraseISPCode(uint8_t* buf);
  bool VendorRead11(uint8_t* buf, uint32_t b8, uint32_t b9, uint32_t b7, uint32_t count);
  bool DirectReadSRAM(uint8_t* buf, uint32_t count, uint32_t b8, uint32_t b9);
  bool ISPReadPRAM_DDR(uint8_t* buf, uint32_t count, uint32_t selector);
  bool GetSystemInfo(uint8_t* buf, uint32_t count);
  bool GetFlashID(uint8_t* buf, uint32_t flashNo);
  bool ScanAllFlashID(uint8_t* buf);
  bool ReadUniqueID(uint8_t* buf, uint32_t selector, uint32_t address);
  bool DirectReadInfoBlock(uint8_t* buf, uint32_t page);
  bool UpdateInfoCode(uint8_t* buf, bool read);
  bool Vender_Check_CRC(uint8_t* buf, uint32_t count);
  bool ISPVerifyFlash(uint8_t* buf, uint32_t count, uint32_t b8, uint32_t b9);
  bool Get_RDT_BadBlock_Log(uint8_t* buf, uint32_t selector, uint32_t offset, uint32_t count);
  bool Get_RDT_Temperature_Time_Log(uint8_t* buf, uint32_t selector, uint32_t offset, uint32_t count);
  bool Get_RDT_SDR_Log(uint8_t* buf, uint32_t selector, uint32_t offset, uint32_t count);
  bool Get_RDT_BadBlock_SpecialLog(uint8_t* buf, uint32_t count, uint32_t offset);
  bool Read4ByteReg(uint8_t* buf, uint32_t reg);
  bool VendorRead72(uint8_t* buf, uint32_t count);
  bool Get_ALLBadBlockCount_perCE(uint8_t* buf);
  bool Get_ALLBadBlockAddress_perCE(uint8_t* buf, uint32_t count);
  bool Get_LaterBadBlockCount_perCE(uint8_t* buf);
  bool Get_LaterBadBlockAddress_perCE(uint8_t* buf, uint32_t count);
  bool Get_EarlyBadBlockCount_perCE(uint8_t* buf);
  bool Get_EarlyBadBlockAddress_perCE(uint8_t* buf, uint32_t count);
  bool Get_BurnerEarlyBadCount_perCE(uint8_t* buf);
  bool Get_BurnerEarlyBadAddress_perCE(uint8_t* buf, uint32_t count);
  // mode 0 table data (sectorOffset in [8..9]), 1 table header, 2 burn-in record.
  bool ReadBBT(uint8_t* buf, uint32_t count, uint32_t mode, uint32_t sectorOffset);
  bool VendorReadA8(uint8_t* buf, bool flag);

  bool VendorWrite00();
  bool ResetCard();
  bool Reset_Smart();
  bool Vendor_UnLock_Forzen();
  bool SetCEMap(const uint8_t* buf);
  bool PreFormat(const uint8_t* buf, int type, bool flag);
  bool JumpToBoot();
  bool CACHE_WRITE_FLASH(const uint8_t* buf, uint32_t b8, uint32_t b9, uint32_t b7, uint32_t count);
  bool DirectWriteSRAM(const uint8_t* buf, uint32_t count, uint32_t b8, uint32_t b9);
  bool DirectWriteInfoBlock(const uint8_t* buf, uint32_t page);
  bool EraseAllBlock(uint32_t eraseType, bool flag);
  bool DoCut_EFuse(uint32_t selector, uint32_t value);
  bool ISPProgramPRAM(const uint8_t* buf, uint32_t count, bool flag);
  bool ISPProgramFlash();
  bool DetectThermalSensor(uint32_t index);
  bool Write4ByteReg(const uint8_t* buf, uint32_t reg);
  // Paced: 100 ms, then up to 10 sends 100 ms apart, 100 ms more after success.
  bool SetScanBadParameter(const uint8_t* buf);
  bool SetScanBadParameterUsb3(const uint8_t* buf);
  bool Vender_Send_Seed(const uint8_t* buf, uint32_t count);
  // byteOffset must be a multiple of 512; [8..9] carry byteOffset / 512.
  bool WriteBBT(const uint8_t* buf, uint32_t count, uint32_t mode, uint32_t byteOffset);
  bool Vender_Send_Binfile(const uint8_t* buf, uint32_t count, uint32_t blockIndex, bool flag);
  bool VendorWriteA3();
  bool Vender_InitialPadAndDrive(const uint8_t* buf, uint32_t selector);
  bool Scan_SDLL(const uint8_t* buf, uint32_t b8, uint32_t b9, uint32_t b7, uint32_t count);
  bool ISPProgramPRAM_ICode(const uint8_t* buf, uint32_t count, uint32_t b9, uint32_t b8);
  bool ISPVerifyPRAM_ICode(const uint8_t* buf, uint32_t count, uint32_t b9);
  bool TriggerStatusPolling();

  // Block I/O (DriveCommandBlockIo.cpp). Layout A takes a byte length (a multiple
  // of 512, 1 to 255 sectors); layout B a sector count (1 to 65535). LBAs below 2^48.
  bool WriteDataPIO48(const uint8_t* buf, uint32_t byteLength, uint64_t lba);
  bool ReadDataPIO48(uint8_t* buf, uint32_t byteLength, uint64_t lba);
  bool WriteDataUDMA48(const uint8_t* buf, uint32_t byteLength, uint64_t lba);
  bool ReadDataUDMA48(uint8_t* buf, uint32_t byteLength, uint64_t lba);
  bool WriteDataPIO48Usb3(const uint8_t* buf, uint32_t count, uint64_t lba);
  bool ReadDataPIO48Usb3(uint8_t* buf, uint32_t count, uint64_t lba);
  bool WriteDataUDMA48Usb3(const uint8_t* buf, uint32_t count, uint64_t lba);
  bool ReadDataUDMA48Usb3(uint8_t* buf, uint32_t count, uint64_t lba);

  // Tester board (DriveCommandBoard.cpp). Board replies are 16 bytes. In tester
  // mode the board answers at once: its queries and controls time out after 10 s,
  // the power blocks (card power, card power reset, tester reset, power-ground
  // short test) after 30 s; in U2A mode a converted block reaches the drive and
  // keeps the 900 s.
  static constexpr uint32_t kBoardTimeoutSeconds = 10;
  static constexpr uint32_t kBoardPowerTimeoutSeconds = 30;
  bool CardDetect(uint8_t* buf, uint32_t length);
  bool DisableDEVSLP(uint32_t mode);
  bool DEVSLP_IO_Control(uint32_t mode);
  bool DEVSLP_SET_Feature(uint32_t mode);
  bool AdjustCardVoltage(uint32_t level);
  bool GetCardCurrent(uint8_t* buf, uint32_t length);
  bool GetMaxCurrent(uint8_t* buf, uint32_t length);
  bool ClearCurrentBuffer();
  bool GetTesterFwVersion(uint8_t* buf);
  bool GetICFWName(uint8_t* buf);
  // controllerFlag is taken because the power sequencing hands it over; the block
  // has no byte for it.
  bool SetCardPower(uint32_t type, uint32_t delay, uint32_t supplyMode, uint32_t switchForm,
                    bool controllerFlag = false);
  bool PowerResetCard(uint32_t delay, uint32_t a, uint32_t b, bool flag);
  static constexpr uint32_t kPowerResetTesterSettleMs = 100;
  bool PowerResetTester(uint32_t arg);
  bool Power_Ground_Short(uint8_t* buf, uint32_t length);
  bool ReadUSBPage(uint8_t* buf, uint32_t length);

  // Standard ATA through the tunnel, SCSI and pass-through (DriveCommandAta.cpp).
  // 28-bit transfers: 1 to 256 sectors (256 goes as count 0, ATA's own encoding),
  // 1 to 255 in U2A mode (bridges read a count of 0 differently); LBA below 2^28.
  bool Identify(uint8_t* buf);
  bool WriteDataUDMA(const uint8_t* buf, uint32_t byteLength, uint64_t lba);
  bool ReadDataUDMA(uint8_t* buf, uint32_t byteLength, uint64_t lba);
  bool WriteDataPIO(const uint8_t* buf, uint32_t byteLength, uint64_t lba);
  bool ReadDataPIO(uint8_t* buf, uint32_t byteLength, uint64_t lba);
  bool DMA_Write_DDR(const uint8_t* buf, uint32_t count, uint64_t lba);
  bool DMA_Read_DDR(uint8_t* buf, uint32_t count, uint64_t lba);
  bool WriteSectorsDmaProto(const uint8_t* buf, uint32_t count, uint64_t lba);
  bool ReadSectorsDmaProto(uint8_t* buf, uint32_t count, uint64_t lba);
  bool WriteBuffer();
  bool WriteBufferData(const uint8_t* buf);
  // blocks below 2^16 (1 to 255 in U2A mode: a bridge reads the count field only).
  bool DownLoadMicroCode(const uint8_t* buf, uint32_t blocks, uint32_t offset);
  bool FLUSH_CACHE();
  bool SecuritySetPassword(const uint8_t* buf);
  bool SecurityUnlock(const uint8_t* buf);
  bool SecurityErasePrepare();
  bool SecurityEraseUnit(const uint8_t* buf);
  bool SecurityFreezeLock();
  bool SecurityDisablePassword(const uint8_t* buf);
  bool SMART_READ_DATA(uint8_t* buf);
  bool SMART_Return_Status();
  bool DCO_Identify(uint8_t* buf);
  bool DCO_Set(const uint8_t* buf);
  bool StandBy_Imd();
  bool ReadNativeMaxAddress();
  bool SetMaxAddress(uint64_t lba, bool volatileFlag);
  bool TestUnitReady();
  bool Inquiry(uint8_t* buf);
  bool DeviceResetPT16();
  // ---- end of command builders ----

  uint8_t m_Cdb[16] = {};
  uint32_t m_LastError = 0;
  int m_DriveIndex = 0;

 private:
  // The device path of `driveIndex` at this moment; empty when there is none.
  std::string ResolveDevicePath(int driveIndex) const;
  // False when this object is bound to a board and `handle` holds another disk.
  bool HoldsBoundBoard(const plat::IDeviceHandle& handle, int driveIndex) const;

  TransportMode m_Mode = TransportMode::Tester;
  std::string m_BoundPort;
  // U2A: the link of the bound port as found at RootDeviceGeneration() == m_LinkGeneration
  // (0: not looked up yet). An object is used by one thread at a time.
  mutable std::string m_BoundLink;
  mutable uint64_t m_LinkGeneration = 0;
  std::optional<plat::DiskIdentity> m_BoundBoard;  // tester mode: the board discovery bound
  PassThroughBlock m_LastRequest = {};
  std::optional<AtaRegisterReply> m_ReturnedRegisters;
  uint32_t m_LastResidual = 0;
};
