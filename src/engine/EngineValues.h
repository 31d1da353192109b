// The values a slot's engine owns, grouped by what they describe. The engine's
// steps write them as its fields (m_Result, m_Slot, m_Drive); the run layer, the
// pages and the dialogs read them through CMPEngine's const views (Result(),
// Slot(), Drive()) and change them only through its named operations.
#pragma once

#include <cstdint>
#include <string>

#include "engine/formats/SystemInfoDecode.h"

// What the last failing step left: its code and message, and the preformat's
// error case.
struct StepResult {
  std::string code;  // e.g. "I_x33"; empty while nothing failed
  std::string message;
  std::string condition;     // "0x%02x" of the last preformat error case
  uint8_t hasCondition = 0;  // `condition` is set
};

// The slot an engine serves and the tester board it sits on.
struct TesterBoardFacts {
  int type = 0;           // page byte 484: 1, 2, 3, 4
  int outputVoltage = 0;  // 0 old FW, 1 5V, 2 3.3V, 3 no card
  int usbGeneration = 0;
  int sataGeneration = 0;
  int sataPowerOn = 0;
  uint8_t infoValid = 0;  // the three above come from tester FW >= 3.03
  std::string fwVersion;  // "%d.%02x"
  std::string pageName;   // 12 characters of the USB page
};

struct SlotIdentity {
  int port = 0;             // drive index handed to CDriveCommand
  int runMode = 0;          // owner's run mode (1, 4, 10 ...)
  int slotNo = 0;           // 1-based slot number
  int stationCode = 0;      // test station number
  std::string stationText;  // the TestStation text the station was read from (ReadStationSetting)
  std::string pcName;       // PC identification in report names
  TesterBoardFacts board;
};

// Which code runs on the drive, as the running-code check sorted its name.
struct RunningCode {
  std::string name;               // as read, leading blanks removed
  uint8_t bootMode = 0;           // boot code runs
  uint8_t burnMode = 0;           // burner code runs
  uint8_t romMode = 0;            // firmware from flash runs
  uint8_t rdtCodeRunning = 0;     // ... and it is a burn-in or self-test firmware
  uint8_t fwNameCharU = 0;        // third character of a non-boot name is 'U'
  std::string bootCodeVersion;    // name from its fifth character
  std::string burnerCodeVersion;  // name from its sixth character
};

// What the steps learned of and measured on the drive under test.
struct DriveFacts {
  RunningCode running;
  std::string serialNumber;  // the drive's serial number (KeepSerialNumber, ForgetSerialNumber)
  uint16_t ceMap = 0;        // bit i = CE i present; 0 = all CEs
  int ceCount = 0;           // flash number
  std::string flashIdText;   // "%02x %02x %02x %02x %02x %02x %02x"
  uint8_t flashMakerCode = 0;
  uint8_t flashDeviceCode = 0;
  SystemInfoValues systemInfo;      // the system information, decoded once
  uint64_t logicalSizeSectors = 0;  // user sectors
  int sataSpeed = 0;                // 1, 2, 3 (0 unknown); 3 behind a bridge
  std::string standByCurrentText;   // "0000" until measured
  std::string wrCurrentText;        // "0000" until measured
  uint32_t rdtTotalSeconds = 0;     // total burn-in seconds of the readout
  uint8_t rdtResultCode = 0;        // result code of the burn-in info record
  // The serial number the drive's IDENTIFY reported in this test, trimmed
  // (NoteReportedSerial): what it carries before a serial is taken or drawn.
  std::string reportedSerial;
};
