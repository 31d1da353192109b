// Replies of the tester board (and, for the card detect, of the USB-to-ATA bridge):
// their byte places, and the decoded forms the engine keeps. The simulated board
// builds its replies from the same places.
//
//   card detect     16 bytes from the board; in U2A mode the bridge's 14-byte ATA
//                   status descriptor in the same 16-byte buffer
//   tester page     528 bytes of the board's USB page (ReadUSBPage)
//   current         16 bytes: the idle reading at 10-11, the maximum at 0-1 (high
//                   byte first)
//   firmware        16 bytes: major at 8, minor at 9
//   short test      16 bytes: the 5 V rail's flag at 7, the 3.3 V rail's at 8
//   voltage adjust  16 bytes: a refused adjustment sets any of 10-12
//   running name    16 bytes: the controller's running firmware name at 0, 8
//                   characters in ATA order
//   register reply  the drive's output registers after a non-data taskfile, in
//                   the order of `boardregs`
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/AtaReturnSense.h"
#include "device/ByteOrder.h"
#include "device/DriveCommand.h"

// The drive's output registers as the board lays them, from a group's first byte:
// in the card-detect reply (carddetect::kRegisters) and in the register reply.
namespace boardregs {

inline constexpr size_t kError = 0;
inline constexpr size_t kCount = 1;
inline constexpr size_t kLbaLow = 2;
inline constexpr size_t kLbaMid = 3;
inline constexpr size_t kLbaHigh = 4;
inline constexpr size_t kDevice = 5;
inline constexpr size_t kStatus = 6;      // register reply only
inline constexpr size_t kReplyBytes = 7;  // of the register reply's 16

}  // namespace boardregs

namespace carddetect {

inline constexpr size_t kBytes = 16;

// Tester board form.
inline constexpr size_t kDetect = 5;      // 1 device present, 4 none inserted, 5 detect time-out
inline constexpr size_t kBusy = 7;        // nonzero while the board still detects
inline constexpr size_t kState = 8;       // card state
inline constexpr size_t kRegisters = 10;  // error, count, LBA low, mid, high, device
inline constexpr size_t kRegisterCount = 6;
inline constexpr size_t kStatusWord = 13;  // u16 LE (over LBA mid and high)

// Bridge form: the ATA status return descriptor (AtaReturnSense.h).
inline constexpr size_t kBridgeError = atareturn::kError;
inline constexpr size_t kBridgeCount = atareturn::kCount;
inline constexpr size_t kBridgeLbaLow = atareturn::kLbaLow;
inline constexpr size_t kBridgeLbaMid = atareturn::kLbaMid;
inline constexpr size_t kBridgeStatusWord = atareturn::kLbaBits40;  // u16 LE (over LBA 47:40 and 23:16)
inline constexpr size_t kBridgeLbaHigh = atareturn::kLbaHigh;
inline constexpr size_t kBridgeDevice = atareturn::kDevice;
inline constexpr size_t kBridgeState = atareturn::kStatus;

}  // namespace carddetect

// Card states after a command the drive works on: done, or done with the error bit.
inline constexpr uint8_t kCardDone = 0x50;
inline constexpr uint8_t kCardFailed = 0x51;

// The ATA output registers of the drive's last command.
struct CardRegisters {
  uint8_t error = 0;
  uint8_t count = 0;
  uint8_t lbaLow = 0;
  uint8_t lbaMid = 0;
  uint8_t lbaHigh = 0;
  uint8_t device = 0;
};

struct CardDetectReply {
  std::array<uint8_t, carddetect::kBytes> bytes{};  // as received (report dumps)
  uint8_t detect = 0;                               // tester form only
  uint8_t busy = 0;                                 // tester form only
  uint8_t state = 0;
  uint32_t statusWord = 0;
  CardRegisters registers;

  // `form` names the layout of the 16 bytes: the board's, or the bridge's descriptor.
  static CardDetectReply Decode(const uint8_t* bytes16, TransportMode form) {
    using namespace carddetect;
    CardDetectReply r;
    for (size_t i = 0; i < kBytes; ++i) r.bytes[i] = bytes16[i];
    r.detect = bytes16[kDetect];
    r.busy = bytes16[kBusy];
    if (form == TransportMode::U2A) {
      r.state = bytes16[kBridgeState];
      r.statusWord = byteorder::GetLe16(bytes16 + kBridgeStatusWord);
      r.registers = {bytes16[kBridgeError],  bytes16[kBridgeCount],   bytes16[kBridgeLbaLow],
                     bytes16[kBridgeLbaMid], bytes16[kBridgeLbaHigh], bytes16[kBridgeDevice]};
    } else {
      r.state = bytes16[kState];
      r.statusWord = byteorder::GetLe16(bytes16 + kStatusWord);
      const uint8_t* g = bytes16 + kRegisters;
      r.registers = {g[boardregs::kError],  g[boardregs::kCount],   g[boardregs::kLbaLow],
                     g[boardregs::kLbaMid], g[boardregs::kLbaHigh], g[boardregs::kDevice]};
    }
    return r;
  }
};

namespace testerpage {

inline constexpr uint32_t kBytes = 528;
inline constexpr size_t kVendorId = 8;    // u16 LE, the board's USB vendor ID
inline constexpr size_t kProductId = 10;  // u16 LE, the board's USB product ID
inline constexpr size_t kName = 98;       // one character every other byte
inline constexpr size_t kNameLength = 12;
// The name ends in the board's slot number, two hex digits (characters 10 and 11).
inline constexpr size_t kSlotDigitHigh = kName + 2 * 10;
inline constexpr size_t kSlotDigitLow = kName + 2 * 11;
inline constexpr size_t kMakerTag = 196;  // six characters naming the board's maker
inline constexpr size_t kMakerTagLength = 6;
inline constexpr size_t kUsbGeneration = 256;
inline constexpr size_t kSataGeneration = 257;
inline constexpr size_t kSataPowerOn = 258;
inline constexpr size_t kCalibrationTag = 458;  // "TUCR" when the board is calibrated
inline constexpr size_t kCalibration = 462;     // raw reading of the calibration current, high byte first
inline constexpr size_t kTesterType = 484;      // 1 2.5" 5 V, 2 1.8" 3.3 V, 3 SATA V2.5, 4 SATAIII V3.x
inline constexpr size_t kOutputVoltage = 486;   // 0 old firmware, 1 5 V, 2 3.3 V, 3 no card

}  // namespace testerpage

struct TesterPage {
  int testerType = 0;
  int outputVoltage = 0;
  int usbGeneration = 0;
  int sataGeneration = 0;
  int sataPowerOn = 0;
  std::string name;  // up to 12 characters, up to the first 0
  bool calibrated = false;
  uint8_t calibrationHi = 0;
  uint8_t calibrationLo = 0;

  static TesterPage Decode(const uint8_t* page) {
    using namespace testerpage;
    TesterPage p;
    p.testerType = page[kTesterType];
    p.outputVoltage = page[kOutputVoltage];
    p.usbGeneration = page[kUsbGeneration];
    p.sataGeneration = page[kSataGeneration];
    p.sataPowerOn = page[kSataPowerOn];
    for (size_t i = 0; i < kNameLength && page[kName + 2 * i] != 0; ++i)
      p.name += static_cast<char>(page[kName + 2 * i]);
    p.calibrated = page[kCalibrationTag] == 'T' && page[kCalibrationTag + 1] == 'U' &&
                   page[kCalibrationTag + 2] == 'C' && page[kCalibrationTag + 3] == 'R';
    p.calibrationHi = page[kCalibration];
    p.calibrationLo = page[kCalibration + 1];
    return p;
  }
};

namespace boardreply {

inline constexpr size_t kBytes = 16;
inline constexpr size_t kIdleCurrent = 10;  // high, low
inline constexpr size_t kMaxCurrent = 0;    // high, low
inline constexpr size_t kFwMajor = 8;
inline constexpr size_t kFwMinor = 9;
inline constexpr size_t kShort5V = 7;          // power-ground short test: nonzero = short on the 5 V rail
inline constexpr size_t kShort3V3 = 8;         // ... on the 3.3 V rail
inline constexpr size_t kVoltageRefused = 10;  // voltage adjust: bytes 10-12 all 0 when done
inline constexpr size_t kVoltageRefusedBytes = 3;
inline constexpr size_t kRunningName = 0;  // running firmware name, ATA order
inline constexpr size_t kRunningNameLength = 8;

}  // namespace boardreply
