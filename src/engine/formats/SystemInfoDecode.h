// Decoding of the controller's system information record (layout in
// device/SystemInfoLayout.h) into the values the engine keeps: geometry, cell and
// page type, sizes, interface flags, burn-in loop counts, and the messages of the
// firmware's start-up errors.
#pragma once

#include <cstdint>
#include <string>

// The flash type names the configuration check compares with the recipe's Flh_Type.
enum class FlashType : uint8_t {
  None,
  SLC,
  SLC_2K,
  SLC_4K,
  SLC_8K,
  SLC_16K,
  MLC,
  MLC_2K,
  MLC_4K,
  MLC_8K,
  MLC_16K,
  TLC_8K,
  TLC_16K,
};

// "SLC_16K", "MLC", ...; "" for None.
const char* FlashTypeName(FlashType type);

struct SystemInfoValues {
  int ceCount = 0;
  int ceAddressMode = 0;
  int dramSizeMB = 0;
  int diesPerFlash = 0;
  int planesPerDie = 1;
  uint32_t blocksPerCe = 0;
  uint32_t sectorsPerPage = 0;
  int dashVersion = 0;
  uint32_t totalBlocks = 0;
  uint32_t sectorsPerBlock = 0;
  uint32_t userBlocks = 0;
  bool interfaceB = false, interfaceC = false, interfaceD = false;
  bool badBlockCompanion = false;  // goes with interface D
  bool exactSize = false;
  bool twoPlane = false, fourPlane = false;
  bool page2K = false, page4K = false, page8K = false, page16K = false;
  bool slc = false, mlc = false, tlc = false;
  // Byte 229 bit 5 as it stands: the MP operation's erase flag. The cell type reads
  // the same bit as TLC only when neither SLC nor MLC is set.
  bool eraseFlag = false;
  FlashType type = FlashType::None;
  bool flashUnsupported = false;
  bool featureFlag = false;      // byte 233 bit 0
  bool flashDetectFlag = false;  // byte 310 bit 0 clear
  uint32_t dramTestStart = 0;
  uint64_t ceBitmap = 0;
  uint8_t flashFamily = 0;
  bool dynamicCe = false;
  int rdtLoops = 0;
  int rdtFastPageLoops = 0;
  uint16_t stlLogLength = 0;
  uint32_t errorInfo = 0;
  uint16_t errorId = 0;
  // This tool's own places.
  int channelCount = 0;
  int dieCapacityCode = 0;
  int capacityExponent = 0;
  bool dpsTable = false;
  int geometryFactor = 0;
  // Sizes in MB.
  uint32_t physicalSizeMB = 0;
  uint32_t userSizeMB = 0;

  // Burn-in loops of both kinds together.
  int RdtTotalLoops() const { return rdtLoops + rdtFastPageLoops; }
};

// Decodes a 512-byte record (the flash number is taken as the record gives it).
SystemInfoValues DecodeSystemInfo(const uint8_t* record);

// Flash size in MB of `blocks` blocks of `sectorsPerBlock` sectors, computed in
// 64 bits. With exactSize and at least 512 blocks the count is first rounded down
// to a multiple of 512; without exactSize the result is snapped to a power of two.
uint32_t PhysicalSizeMB(uint32_t blocks, uint32_t sectorsPerBlock, bool exactSize);
// The first 2^k (k = 1..21) with 0.8 x 2^k < mb < 1.2 x 2^k, else mb.
uint32_t SnapToPowerOfTwo(uint32_t mb);

// The message of a firmware start-up error (ErrorID != 0).
std::string SystemInfoErrorMessage(uint16_t errorId, uint32_t errorInfo);
// True when the error names failing CEs in ErrorInfo (a "Fail CE" line follows).
bool SystemInfoErrorNamesCes(uint16_t errorId);
