// The 512-byte burn-in (RDT) parameter block that the burn-in form of the preformat
// sends: its byte places, the recipe values it is laid from, and the pure laying
// of the bytes with the report lines that go with them. Reading the recipe is the
// engine's (CMPEngine::ReadRdtRecipe); laying it is this file's.
//
// Multi-byte fields are little-endian; the serial number is in ATA order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rdtblock {

inline constexpr size_t kSize = 512;

inline constexpr size_t kMagic = 0;            // "RDT"
inline constexpr size_t kFlashTest = 3;        // 0 with only_do_Flash = 1, else 1
inline constexpr size_t kCycle = 4;            // u32: half the cycles (rounded up) + 1
inline constexpr size_t kCycleSlc = 8;         // u32: half the SLC cycles (rounded up)
inline constexpr size_t kCycleHalf = 12;       // u32: half the cycles (rounded up)
inline constexpr size_t kStartWait = 16;       // u32
inline constexpr size_t kFirstLastBlock = 20;  // u16
inline constexpr size_t kEccThreshold = 22;    // u16, 0xFFFF when not given
inline constexpr size_t kReverseTest = 25;
inline constexpr size_t kFlashInterface = 26;
inline constexpr size_t kFlashClock = 27;
inline constexpr size_t kSdrTest = 28;  // 0 with only_do_SDR = 1, else 1
inline constexpr size_t kBurnIn = 29;
inline constexpr size_t kSlcEccThreshold = 30;  // u16
inline constexpr size_t kSerial = 32;           // 20 characters, ATA order, odd pad 0x00
inline constexpr size_t kSerialLength = 20;
inline constexpr size_t kFlashDrive = 54;      // info block byte 7
inline constexpr size_t kPadDriveEnable = 55;  // info block byte 8
inline constexpr size_t kPadDrives = 56;       // info block bytes 9-17
inline constexpr size_t kPadDriveCount = 9;
inline constexpr size_t kFrameRead = 65;
inline constexpr size_t kMultiPlane = 66;
inline constexpr size_t kGpioMode = 67;
inline constexpr size_t kRmaFlow = 68;
inline constexpr size_t kPadOdtEnable = 237;  // info block byte 237
inline constexpr size_t kPadOdt = 238;        // info block byte 238
inline constexpr size_t kFlashOdt = 263;      // info block byte 263
// 308-317 and 386-387: the timing values at the info block's places (InfoBlockLayout.h).
inline constexpr size_t kCeMap = 416;        // u16
inline constexpr size_t kMaxEraseBad = 418;  // percent, 1-100
inline constexpr size_t kMaxProgramBad = 419;
inline constexpr size_t kPatterns = 432;  // 6 x u32, 0xFFFFFFFF when not given
inline constexpr size_t kPatternCount = 6;
inline constexpr size_t kTestFlags = 456;  // u32, bits below; time-out limit from bit 12
inline constexpr size_t kBoardType = 460;
inline constexpr size_t kPlaneMaxBad = 461;
inline constexpr size_t kSlcBlockRatio = 462;
inline constexpr size_t kMaxReadBad = 463;
// Special tests of TLC drives.
inline constexpr size_t kTlcCycle = 464;     // u16
inline constexpr size_t kTlcInterval = 466;  // u16
inline constexpr size_t kTlcQuantity = 468;  // u16
inline constexpr size_t kTlcStart = 470;     // u16, 0 with random blocks
inline constexpr size_t kTlcEnd = 472;       // u16, 0 with random blocks
inline constexpr size_t kEccBit = 474;
inline constexpr size_t kRandomBlock = 475;
inline constexpr size_t kTlcWait = 476;
inline constexpr size_t kSlcWait = 478;
inline constexpr size_t kSlcCycle = 480;
inline constexpr size_t kSlcInterval = 481;
inline constexpr size_t kSlcQuantity = 482;  // u16
inline constexpr size_t kSlcStart = 484;     // u16
inline constexpr size_t kSlcEnd = 486;       // u16
inline constexpr size_t kPortId = 488;       // bit 0

// Test flag bits.
inline constexpr uint32_t kSkipSortCheck = 1u << 0;
inline constexpr uint32_t kSkipEarlyBadTest = 1u << 1;
inline constexpr uint32_t kSkipEraseTest = 1u << 2;
inline constexpr uint32_t kSkipProgramTest = 1u << 3;
inline constexpr uint32_t kSkipReadTest = 1u << 4;
inline constexpr uint32_t kMultiPlaneTest = 1u << 5;
inline constexpr uint32_t kReadRetryTest = 1u << 6;
inline constexpr uint32_t kDynamicCe = 1u << 7;
inline constexpr uint32_t kCacheTest = 1u << 8;
inline constexpr int kTimeOutLimitShift = 12;

// The most log entries the special tests may cost.
inline constexpr long kMaxLogAmount = 200000;

// One special test (TLC or SLC) as the recipe gives it.
struct SpecialTest {
  int cycle = 0;        // 0: not run
  int interval = 1;     // ECC log interval
  int randomBlock = 0;  // bit 0: random blocks
  int start = 0;
  int end = 0;
  int quantity = 0;  // the count of random blocks
  int waitTime = 0;
};

// Everything the block is laid from: recipe values as read (texts of hexadecimal
// keys already read as numbers, absent ones empty) and the engine's own values.
struct Recipe {
  bool onlyFlash = false;
  int cycle = 1;
  int cycleSlc = 0;
  int startWait = 15;
  std::optional<unsigned long> firstLastBlock;
  std::optional<unsigned long> eccThreshold;
  int reverseTest = 0;
  int flashInterface = 0;
  int flashClock = 0;
  bool onlySdr = false;
  bool burnIn = false;
  std::optional<unsigned long> slcEccThreshold;
  std::string serialNumber;
  // Info block bytes 7, 8, 9-17, 237, 238 and 263.
  uint8_t flashDrive = 0;
  uint8_t padDriveEnable = 0;
  std::array<uint8_t, kPadDriveCount> padDrives{};
  uint8_t padOdtEnable = 0;
  uint8_t padOdt = 0;
  uint8_t flashOdt = 0;
  int frameRead = 0;
  int multiPlaneCmd = 0;
  bool multiPlaneEnable = false;
  bool gpioMode = false;
  bool rmaFlow = false;
  // Timing values of the interface scan and the pad values.
  int channels = 0;
  int scanValueRe[2] = {};
  int scanValueWr[2] = {};
  int readMaxDuty[2] = {};
  int padValue0 = 0;
  int padValue1 = 0;
  std::optional<unsigned long> ceMap;
  int maxEraseBad = 0;
  int maxProgramBad = 0;
  std::array<std::optional<unsigned long>, kPatternCount> patterns{};
  int dynamicCe = 0;
  int cacheTest = 0;
  uint32_t skipAndTestFlags = kReadRetryTest;  // the kSkip... and test bits of the recipe
  int timeOutLimit = 0;
  int boardType = 0;
  int planeMaxBad = 0;  // already resolved (the automatic capacity's percent when chosen)
  int slcBlockRatio = 0;
  int maxReadBad = 0;
  bool tlc = false;  // special tests run on TLC drives only
  SpecialTest tlcSpecial;
  SpecialTest slcSpecial;
  int eccBit = 0;
  int geometryFactor = 0;
  bool portId = false;
};

struct Laid {
  std::array<uint8_t, kSize> bytes{};
  std::vector<std::string> lines;  // report lines, in order
  size_t planeRatioLine = 0;       // index of the line of the per-plane ratio
  long logAmount = 0;              // log entries the special tests cost
  bool logTooLarge = false;        // special tests run and cost more than kMaxLogAmount
};

Laid Lay(const Recipe& recipe);

// A percentage byte: 1-100 as given, anything else 100.
uint8_t Percent(int value);

}  // namespace rdtblock
