/*
 * Turns a raw 512-byte record into SystemInfoValues and start-up error numbers into text.
 * DecodeSystemInfo copies plain fields, settles groups of flags by a fixed priority, and then
 * derives the flash type and the sizes from what it has already stored. TypeOf reads the page and
 * cell flags, and PhysicalSizeMB needs the block counts and exactSize, so those have to be filled
 * in first. The error functions keep no state and depend only on the numbers passed in.
 */
#include "engine/formats/SystemInfoDecode.h"

#include "device/ByteOrder.h"
#include "device/layouts/SystemInfoLayout.h"

namespace {

using namespace sysinfo;

// Works on the decoded flags, not the record, so it must run after the page and cell flags are
// set. SLC and MLC without a page flag fall back to the bare name.
FlashType TypeOf(const SystemInfoValues& v) {
  // The largest page whose flag is set counts.
  int page = v.page16K ? 16 : v.page8K ? 8 : v.page4K ? 4 : v.page2K ? 2 : 0;
  if (v.slc) {
    switch (page) {
      case 16: return FlashType::SLC_16K;
      case 8: return FlashType::SLC_8K;
      case 4: return FlashType::SLC_4K;
      case 2: return FlashType::SLC_2K;
      default: return FlashType::SLC;
    }
  }
  if (v.mlc) {
    switch (page) {
      case 16: return FlashType::MLC_16K;
      case 8: return FlashType::MLC_8K;
      case 4: return FlashType::MLC_4K;
      case 2: return FlashType::MLC_2K;
      default: return FlashType::MLC;
    }
  }
  // TLC has names for 16K and 8K pages only; with a smaller page or no page flag the type is None.
  if (v.tlc) {
    if (page == 16) return FlashType::TLC_16K;
    if (page == 8) return FlashType::TLC_8K;
  }
  return FlashType::None;
}

}  // namespace

// Returns string literals, so the pointer stays valid and the caller must not free it.
const char* FlashTypeName(FlashType type) {
  switch (type) {
    case FlashType::None: return "";
    case FlashType::SLC: return "SLC";
    case FlashType::SLC_2K: return "SLC_2K";
    case FlashType::SLC_4K: return "SLC_4K";
    case FlashType::SLC_8K: return "SLC_8K";
    case FlashType::SLC_16K: return "SLC_16K";
    case FlashType::MLC: return "MLC";
    case FlashType::MLC_2K: return "MLC_2K";
    case FlashType::MLC_4K: return "MLC_4K";
    case FlashType::MLC_8K: return "MLC_8K";
    case FlashType::MLC_16K: return "MLC_16K";
    case FlashType::TLC_8K: return "TLC_8K";
    case FlashType::TLC_16K: return "TLC_16K";
  }
  return "";
}

uint32_t SnapToPowerOfTwo(uint32_t mb) {
  // Widened because 5 * size can exceed 32 bits.
  const uint64_t size = mb;
  // The windows of neighbouring powers do not overlap (1.2 p lies below 0.8 * 2p), so at most one
  // matches. 122000 becomes 131072, since 524288 < 610000 < 786432.
  for (int k = 1; k <= 21; ++k) {
    const uint64_t p = 1ull << k;
    // 0.8 p < size < 1.2 p, in integers.
    if (4 * p < 5 * size && 5 * size < 6 * p) return static_cast<uint32_t>(p);
  }
  // Sizes in the gap between two windows come back unchanged: 100000 is too large for 65536 and
  // too small for 131072. So do 0 and sizes beyond the window of 2^21.
  return mb;
}

uint32_t PhysicalSizeMB(uint32_t blocks, uint32_t sectorsPerBlock, bool exactSize) {
  uint64_t counted = blocks;
  // Counts below 512 are left alone, as the mask would make them 0.
  if (exactSize && blocks >= 512) counted = blocks & ~511u;
  // The shift by 11 divides by the 2048 sectors of 512 bytes in a MB. 2000 blocks of 1024 sectors
  // give 1000 MB, snapped to 1024; with exactSize, 1536 blocks are counted and the result is 768.
  const uint64_t mb = (counted * sectorsPerBlock) >> 11;
  // A size that does not fit 32 bits is held at the maximum instead of wrapping to a small number.
  const uint32_t size = mb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(mb);
  return exactSize ? size : SnapToPowerOfTwo(size);
}

SystemInfoValues DecodeSystemInfo(const uint8_t* r) {
  SystemInfoValues v;
  v.ceCount = r[kCeCount];
  v.ceAddressMode = r[kCeAddressMode];
  // The byte is an exponent: 10 means 1024 MB. From 31 on the shift would not fit an int, so the
  // size is 0.
  v.dramSizeMB = r[kDramExponent] < 31 ? (1 << r[kDramExponent]) : 0;
  v.diesPerFlash = r[kDiesPerCe];
  v.blocksPerCe = byteorder::GetLe32(r + kBlocksPerCe);
  v.sectorsPerPage = byteorder::GetLe32(r + kSectorsPerPage);
  // Leading decimal digits of the two characters, as a string-to-number call reads them.
  for (int i = 0; i < 2 && r[kDashVersion + i] >= '0' && r[kDashVersion + i] <= '9'; ++i)
    v.dashVersion = v.dashVersion * 10 + (r[kDashVersion + i] - '0');
  v.totalBlocks = byteorder::GetLe32(r + kTotalBlocks);
  v.sectorsPerBlock = byteorder::GetLe32(r + kSectorsPerBlock);
  v.userBlocks = byteorder::GetLe32(r + kUserBlocks);

  // D is tested before C and C before B, so at most one interface flag is set even if the record
  // has several bits on.
  if (IsSet(r, kInterfaceDFlag)) {
    v.interfaceD = true;
    v.badBlockCompanion = true;
  } else if (IsSet(r, kInterfaceCFlag)) {
    v.interfaceC = true;
  } else if (IsSet(r, kInterfaceBFlag)) {
    v.interfaceB = true;
  }
  // Either size-rule bit cancels the exact size, which sends PhysicalSizeMB down the snapping
  // path.
  v.exactSize = IsSet(r, kExactSizeFlag) && !IsSet(r, kSizeRuleBit2) && !IsSet(r, kSizeRuleBit4);

  v.twoPlane = IsSet(r, kTwoPlaneFlag);
  v.fourPlane = IsSet(r, kFourPlaneFlag);
  // The four-plane flag wins if both are set; with neither, a die counts as one plane.
  v.planesPerDie = v.fourPlane ? 4 : v.twoPlane ? 2 : 1;
  v.page4K = IsSet(r, kPage4KFlag);
  v.page8K = IsSet(r, kPage8KFlag);
  v.page2K = IsSet(r, kPage2KFlag);
  v.page16K = IsSet(r, kPage16KFlag);
  // At most one cell type is kept, in the order SLC, MLC, TLC; TypeOf relies on this choice.
  if (IsSet(r, kSlcFlag)) {
    v.slc = true;
  } else if (IsSet(r, kMlcFlag)) {
    v.mlc = true;
  } else if (IsSet(r, kTlcFlag)) {
    v.tlc = true;
  }
  v.eraseFlag = IsSet(r, kTlcFlag);
  v.type = TypeOf(v);

  v.flashUnsupported = IsSet(r, kFlashUnsupportedFlag);
  v.featureFlag = IsSet(r, kFeatureFlag);
  // Inverted: true when the record's bit is clear.
  v.flashDetectFlag = !IsSet(r, kFlashDetectFlag);
  v.dramTestStart = byteorder::GetLe32(r + kDramTestStart);
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  v.ceBitmap = static_cast<uint64_t>(byteorder::GetLe32(r + kCeBitmapLow)) |
               (static_cast<uint64_t>(byteorder::GetLe32(r + kCeBitmapHigh)) << 32);
  v.flashFamily = r[kFlashFamily];
  v.dynamicCe = r[kDynamicCe] != 0;
  v.rdtLoops = r[kRdtLoops];
  v.rdtFastPageLoops = r[kRdtFastPageLoops];
  v.stlLogLength = byteorder::GetLe16(r + kStlLogLength);
  v.errorInfo = byteorder::GetLe32(r + kErrorInfo);
  v.errorId = byteorder::GetLe16(r + kErrorId);

  v.channelCount = r[kChannelCount];
  v.dieCapacityCode = r[kDieCapacityCode];
  v.capacityExponent = r[kCapacityExponent];
  v.dpsTable = r[kDpsTableFlag] != 0;
  v.geometryFactor = byteorder::GetLe16(r + kGeometryFactor);

  v.physicalSizeMB = PhysicalSizeMB(v.totalBlocks, v.sectorsPerBlock, v.exactSize);
  // The user size is neither rounded nor snapped: 1900 blocks of 1024 sectors stay 950 MB, where a
  // physical size of 950 would become 1024.
  const uint64_t user = (static_cast<uint64_t>(v.userBlocks) * v.sectorsPerBlock) >> 11;
  v.userSizeMB = user > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(user);
  return v;
}

// The listed errors are the exceptions; any other number, even one without its own message or 0,
// returns true. Ask only when there is an error, and add a new number here if its ErrorInfo holds
// no CEs.
bool SystemInfoErrorNamesCes(uint16_t errorId) {
  switch (errorId) {
    case 0x10:
    case 0x20:
    case 0x100:
    case 0x200:
    case 0x400:
    case 0x4000:
    case 0x4001:
    case 0x8000: return false;
    default: return true;
  }
}

// errorInfo changes the text only for 0x4001 and 0x8000. The low case labels are decimal, so 11
// and 0x10 (16) are different errors.
std::string SystemInfoErrorMessage(uint16_t errorId, uint32_t errorInfo) {
  switch (errorId) {
    case 1: return "     Code block program with out error, but read empty.";
    case 2: return "     Code block miss.";
    case 3: return "     ID page read uncorrectable.";
    case 4: return "     HW_SET_FLASH_OVERDRIVE_FAIL.";
    case 5: return "     ID page spare mismatch.";
    case 7: return "     Firmware revision incorrect.";
    case 8: return "     ID page CRC error.";
    case 11: return "     Code block read abnormal.";
    case 0x10: return "     HW_INIT_ERR_PLL_NOT_LOCK";
    case 0x20: return "     HW_INIT_ERR_FLASH_IO_POWER_FAIL";
    case 0x100: return "     HW_INIT_ERR_FLASH_READY_BUSY";
    case 0x200: return "     HW_INIT_ERR_CE0_NOT_EXIST";
    case 0x400: return "     HW_INIT_ERR_FLASH_NOT_SUPPORT";
    case 0x1001: return "     Erase operation time out.";
    case 0x1002: return "     Program operation time out.";
    case 0x1004: return "     Read operation time out.";
    case 0x4000: return "     HW_INIT_ERR_DDR_COMPARE_FAIL";
    case 0x4001:
      // Compared as a whole number, not bit by bit: an errorInfo of 3 gets the general text, not
      // those of 1 and 2.
      switch (errorInfo) {
        case 1: return "     DDR ECC/CRC/UNC error.-ZONE1_DDR_ECC";
        case 2: return "     DDR ECC/CRC/UNC error.-ZONE2_DDR_ECC";
        case 4: return "     DDR ECC/CRC/UNC error.-ZONE3_DDR_ECC";
        case 8: return "     DDR ECC/CRC/UNC error.-ZONE3_INVALID";
        default: return "     DDR ECC/CRC/UNC error.";
      }
    case 0x8000:
      switch (errorInfo) {
        case 1: return "     DDR_SIZE_NO_SUPPORT";
        case 2: return "     DDR_WRITE_TEST_FAIL";
        case 255: return "     DDR_TEST_TIME_OUT";
        default: return "     HW_INIT_ERR_DDR_INIT_FAIL.";
      }
    default: return "Have Error happened, check Error_ID & Error_Info. !!!";
  }
}
