// The values a slot's engine owns, grouped by what they describe. The run layer,
// the pages and the dialogs read them through CMPEngine's accessors (Result(),
// Drive(), Slot()) and tests set them as values; the engine's own steps keep
// writing them under the names the flows use (m_ErrorCode, m_ROMMode, ...), which
// CMPEngine binds to the fields below.
#pragma once

#include <cstdint>
#include <string>

#include "engine/formats/SystemInfoDecode.h"

// What the last failing step left: its code and message, and the preformat's
// error case.
struct StepResult {
  std::string code;          // m_ErrorCode, e.g. "I_x33"; empty while nothing failed
  std::string message;       // m_ErrorMessage
  std::string condition;     // m_ErrorCondition: "0x%02x" of the last preformat error case
  uint8_t hasCondition = 0;  // m_bErrorCondition: `condition` is set
};

// The slot an engine serves and the tester board it sits on.
struct TesterBoardFacts {
  int type = 0;            // m_TesterType, page byte 484: 1, 2, 3, 4
  int outputVoltage = 0;   // m_TesterOutputVoltage: 0 old FW, 1 5V, 2 3.3V, 3 no card
  int usbGeneration = 0;   // m_UsbGeneration
  int sataGeneration = 0;  // m_SataGeneration
  int sataPowerOn = 0;     // m_SataPowerOn
  uint8_t infoValid = 0;   // m_TesterInfoValid: the three above come from tester FW >= 3.03
  std::string fwVersion;   // m_TesterFwVersion, "%d.%02x"
  std::string pageName;    // m_TesterPageName, 12 characters of the USB page
};

struct SlotIdentity {
  int port = 0;         // m_Port: drive index handed to CDriveCommand
  int runMode = 0;      // m_RunMode: owner's run mode (1, 4, 10 ...)
  int slotNo = 0;       // m_SlotNo: 1-based slot number
  int stationCode = 0;  // m_StationCode: test station number
  std::string pcName;   // m_PcName: PC identification in report names
  TesterBoardFacts board;
};

// Which code runs on the drive, as the running-code check sorted its name.
struct RunningCode {
  std::string name;               // m_RunningFwName: as read, leading blanks removed
  uint8_t bootMode = 0;           // m_BootMode: boot code runs
  uint8_t burnMode = 0;           // m_BurnMode: burner code runs
  uint8_t romMode = 0;            // m_ROMMode: firmware from flash runs
  uint8_t rdtCodeRunning = 0;     // m_bRdtCodeRunning: ... and it is a burn-in or self-test firmware
  uint8_t fwNameCharU = 0;        // m_bFwNameCharU: third character of a non-boot name is 'U'
  std::string bootCodeVersion;    // m_BootCodeVersion: name from its fifth character
  std::string burnerCodeVersion;  // m_BurnerCodeVersion: name from its sixth character
};

// What the steps learned of and measured on the drive under test.
struct DriveFacts {
  RunningCode running;
  std::string serialNumber;          // m_SerialNumber: the drive's serial number
  std::string identifySerialNumber;  // m_IdentifySerialNumber: second copy (label mode)
  uint16_t ceMap = 0;                // m_CeMap: bit i = CE i present; 0 = all CEs
  int ceCount = 0;                   // m_CeCount: flash number
  std::string flashIdText;           // m_FlashIdText: "%02x %02x %02x %02x %02x %02x %02x"
  uint8_t flashMakerCode = 0;        // m_FlashMakerCode
  uint8_t flashDeviceCode = 0;       // m_FlashDeviceCode
  SystemInfoValues systemInfo;       // m_SystemInfo: the system information, decoded once
  uint64_t logicalSizeSectors = 0;   // m_LogicalSize_Sectors: user sectors
  int sataSpeed = 0;                 // m_DeviceSataSpeed: 1, 2, 3 (0 unknown); 3 behind a bridge
  std::string standByCurrentText;    // m_StandByCurrentText: "0000" until measured
  std::string wrCurrentText;         // m_WRCurrentText: "0000" until measured
  uint32_t rdtTotalSeconds = 0;      // m_RdtTotalSeconds: total burn-in seconds of the readout
  uint8_t rdtResultCode = 0;         // m_RdtResultCode: result code of the burn-in info record
};
