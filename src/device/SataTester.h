// Tester discovery: finds the SATA tester boards among the first 25 physical drives
// (INQUIRY product text, then the board's information page with its maker tag and
// USB ids) and fills a table from the slot number each board reports to its
// PhysicalDrive number. Each page that needs the mapping owns one CSataTester.
//
// Every query opens "\\.\PhysicalDrive<n>" once (no retry), sends one buffered
// pass-through request with a 10-second time-out and closes again (no dismount).
// A query returns the open's error when the drive cannot be opened, the OS error
// when the request fails, else the SCSI status (0 = good).
//
// Each board given a slot is bound to its identity (where it sits and the product
// it answered), so that later commands reach that board whatever its number has
// become (TesterBinding.h).
//
// Two boards that report one slot number (of the slots kept) fail the discovery:
// no slot is given, and Error() names both boards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/PassThroughBlock.h"
#include "platform/Transport.h"

class CSataTester {
 public:
  static constexpr int kMaxSlot = 48;
  static constexpr int kScanDrives = 25;  // PhysicalDrive0 .. 24
  static constexpr uint32_t kTimeoutSeconds = 10;
  static constexpr uint32_t kDataAreaBytes = 66'048;
  static constexpr uint32_t kInquiryBytes = 36;
  static constexpr uint32_t kPageBytes = 528;
  static constexpr uint16_t kBoardVendorId = 0x0D7D;
  static constexpr uint16_t kBoardProductId = 0x144F;
  static constexpr const char* kSettingsFile = ".\\TesterSetting.ini";

  using DriveHandle = std::unique_ptr<plat::IDeviceHandle>;

  CSataTester();
  ~CSataTester();
  CSataTester(const CSataTester&) = delete;
  CSataTester& operator=(const CSataTester&) = delete;

  // One try; nullptr (and `osError`) when the drive cannot be opened.
  DriveHandle OpenDrive(int driveNumber, uint32_t& osError);
  void CloseDrive(DriveHandle& handle);

  // Clears the request block and the data area and fills the header; -1 (nothing
  // written) when cdbLength is above 16, else 0. The block always says 16.
  int BuildPassThrough(uint32_t cdbLength, const uint8_t* cdb, bool dataIn, uint32_t length, uint32_t timeoutSeconds);

  int TestUnitReady(int driveNumber);
  int ReadUSBPage(int driveNumber);
  int Inquiry(int driveNumber);

  // True when at least one tester board was found, every board that counted
  // reported a valid slot number and no two of them one slot. The main page passes
  // a flag and a text, the settings page one text: neither is used.
  bool DetectSATATesters();
  bool DetectSATATesters(int flag, const std::string& text);
  bool DetectSATATesters(const std::string& unused);

  // Value of one or two hexadecimal digits ("ff" 255, "1G" 1, anything else 0).
  static int HexDigitsToInt(const std::string& text);

  // Why the last discovery failed when a board made it fail (two boards that report
  // one slot); empty otherwise.
  const std::string& Error() const { return m_Error; }

  // Data of the last query (the data area).
  const uint8_t* Data() const { return m_pData; }
  const PassThroughBlock& Request() const { return m_Request; }

  // PhysicalDrive number per slot number 1..48 (0 = no tester in that slot).
  int m_SlotDrive[kMaxSlot + 1] = {};
  // The identity of each slot's board at discovery (empty when the transport cannot
  // tell); recorded for command objects too (TesterBinding.h).
  plat::DiskIdentity m_SlotIdentity[kMaxSlot + 1];

 private:
  int Query(int driveNumber, const uint8_t* cdb, uint32_t length);
  static bool IsTesterProduct(const uint8_t* inquiry);
  // The INQUIRY product text, blanks trimmed.
  static std::string ProductText(const uint8_t* inquiry);
  // The identity of the disk now behind `driveNumber`; false when it is not the
  // product that answered (the numbers moved during the scan).
  bool IdentifyBoard(int driveNumber, const std::string& product, plat::DiskIdentity& identity);

  PassThroughBlock m_Request{};
  std::vector<uint8_t> m_DataArea;
  DriveHandle m_Handle;
  uint16_t m_ExpectedIds[2] = {0, 0};
  const uint8_t* m_pData = nullptr;
  std::string m_Error;
};
