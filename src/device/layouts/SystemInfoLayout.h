// The controller firmware's system information record: the reply of the vendor
// read GetSystemInfo with a count of one sector (512 bytes, multi-byte fields
// little-endian). The engine decodes it (CMPEngine::GetSystemInfo) and the
// simulated drive produces it; both take the offsets from here.
//
// Two groups of fields:
//  - the firmware's own fields, whose places the controller defines;
//  - values the later steps need that the firmware's layout does not place for us
//    (channel count, die-capacity code, capacity exponent, DPS-table flag,
//    geometry factor). Their places below are this tool's own choice, at offsets
//    the firmware's fields leave unused; a controller that reports them elsewhere
//    is served by changing this one table.
#pragma once

#include <cstdint>

namespace sysinfo {

inline constexpr uint32_t kRecordBytes = 512;

// ---- the firmware's fields ----
inline constexpr int kCeCount = 0;             // byte: number of flash chips (CEs)
inline constexpr int kCeAddressMode = 2;       // byte
inline constexpr int kDramExponent = 3;        // byte: DRAM MB = 1 << value
inline constexpr int kDiesPerCe = 6;           // byte
inline constexpr int kBlocksPerCe = 28;        // u32
inline constexpr int kSectorsPerPage = 40;     // u32
inline constexpr int kPagesPerBlock = 44;      // u32 (the simulated drive lays it; no step reads it)
inline constexpr int kDashVersion = 201;       // 2 ASCII digits
inline constexpr int kTotalBlocks = 208;       // u32: total physical blocks
inline constexpr int kSectorsPerBlock = 212;   // u32
inline constexpr int kUserBlocks = 216;        // u32
inline constexpr int kInterfaceC = 221;        // bit 2
inline constexpr int kInterfaceB = 222;        // bit 2
inline constexpr int kInterfaceD = 225;        // bit 7
inline constexpr int kSizeRule = 226;          // bit 6 set, bits 2 and 4 clear: exact size
inline constexpr int kPlanePage = 228;         // bit 1 two planes, bit 2 4K page, bit 3 8K page
inline constexpr int kCellPage = 229;          // bit 3 SLC, 4 MLC, 5 TLC, bit 6 2K page
inline constexpr int kFlashSupport = 230;      // bit 4: flash not supported by the firmware
inline constexpr int kPage16K = 231;           // bit 5
inline constexpr int kFourPlanes = 232;        // bit 7
inline constexpr int kFeatureFlags = 233;      // bit 0
inline constexpr int kPadValue0 = 244;         // byte
inline constexpr int kPadValue1 = 245;         // byte
inline constexpr int kErrorInfo = 252;         // u32
inline constexpr int kErrorId = 256;           // u16, 0 = started cleanly
inline constexpr int kFlashDetect = 310;       // bit 0
inline constexpr int kDramTestStart = 312;     // u32
inline constexpr int kCeBitmapLow = 328;       // u32: CE positions 0-31 (bytes 328, 329 are Mapping0/1)
inline constexpr int kCeBitmapHigh = 332;      // u32: CE positions 32-63
inline constexpr int kRunningName = 344;       // 8, ATA order
inline constexpr int kFirmwareDate = 352;      // 8 characters
inline constexpr int kFlashFamily = 361;       // byte
inline constexpr int kDynamicCe = 362;         // byte, nonzero = dynamic CE mapping
inline constexpr int kRdtLoops = 365;          // byte
inline constexpr int kRdtFastPageLoops = 366;  // byte
inline constexpr int kStlLogLength = 464;      // u16

// One flag bit of a flag byte.
struct FlagBit {
  int offset;
  int bit;
  uint8_t Mask() const { return static_cast<uint8_t>(1u << bit); }
};

inline constexpr FlagBit kInterfaceDFlag{kInterfaceD, 7};
inline constexpr FlagBit kInterfaceCFlag{kInterfaceC, 2};
inline constexpr FlagBit kInterfaceBFlag{kInterfaceB, 2};
inline constexpr FlagBit kExactSizeFlag{kSizeRule, 6};  // with the two below clear
inline constexpr FlagBit kSizeRuleBit2{kSizeRule, 2};
inline constexpr FlagBit kSizeRuleBit4{kSizeRule, 4};
inline constexpr FlagBit kTwoPlaneFlag{kPlanePage, 1};
inline constexpr FlagBit kPage4KFlag{kPlanePage, 2};
inline constexpr FlagBit kPage8KFlag{kPlanePage, 3};
inline constexpr FlagBit kSlcFlag{kCellPage, 3};
inline constexpr FlagBit kMlcFlag{kCellPage, 4};
inline constexpr FlagBit kTlcFlag{kCellPage, 5};
inline constexpr FlagBit kPage2KFlag{kCellPage, 6};
inline constexpr FlagBit kFlashUnsupportedFlag{kFlashSupport, 4};
inline constexpr FlagBit kPage16KFlag{kPage16K, 5};
inline constexpr FlagBit kFourPlaneFlag{kFourPlanes, 7};
inline constexpr FlagBit kFeatureFlag{kFeatureFlags, 0};
inline constexpr FlagBit kFlashDetectFlag{kFlashDetect, 0};  // clear = flash detected

inline bool IsSet(const uint8_t* record, FlagBit f) { return (record[f.offset] >> f.bit) & 1; }
inline void Set(uint8_t* record, FlagBit f) { record[f.offset] = static_cast<uint8_t>(record[f.offset] | f.Mask()); }

// ---- this tool's own places ----
inline constexpr int kChannelCount = 1;      // byte: flash channels
inline constexpr int kDieCapacityCode = 4;   // byte: log2 of the die size in GB (3 = 8 GB, 4 = 16 GB)
inline constexpr int kCapacityExponent = 5;  // byte: log2 of the GB per CE
inline constexpr int kDpsTableFlag = 7;      // byte: nonzero = the firmware takes a DPS table
inline constexpr int kGeometryFactor = 8;    // u16: multiplier of the burn-in special-test log amount

struct OwnField {
  const char* name;
  int offset;
  int width;  // bytes
};

// The table of our own places, for the documentation check and the simulator.
inline constexpr OwnField kOwnFields[] = {
    {"channel count", kChannelCount, 1},         {"die-capacity code", kDieCapacityCode, 1},
    {"capacity exponent", kCapacityExponent, 1}, {"DPS-table flag", kDpsTableFlag, 1},
    {"geometry factor", kGeometryFactor, 2},
};

}  // namespace sysinfo
