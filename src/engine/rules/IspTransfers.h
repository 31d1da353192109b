// How a firmware image is cut into the transfers of its ISP download: the program
// RAM sections in 64 KiB loops, the I-code section, the normal code's blocks for
// flash and the DOWNLOAD MICROCODE transfers; and the checks that refuse an image
// whose section table or normal-code size would make those transfers read outside
// the image or send less than the firmware. Pure functions over the image bytes;
// the steps in MPEngineIspPram.cpp, MPEngineIspFlash.cpp and MPEngineBringUp.cpp
// send what they return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/layouts/IspReplyLayout.h"
#include "engine/formats/FirmwareImage.h"

namespace isp {

inline constexpr uint32_t kSectorBytes = 512;
inline constexpr uint32_t kLoopSectors = 128;  // one transfer: 64 KiB
inline constexpr uint32_t kLoopBytes = kLoopSectors * kSectorBytes;
inline constexpr uint32_t kSeedSectors = 32;  // the 16 KiB head of a code
inline constexpr uint32_t kPramSections = 6;  // sections 0-5; 6 is the I-code
inline constexpr uint32_t kICodeSection = 6;
inline constexpr uint32_t kCrcGood = ispreply::kCrcGood;  // CRC reply bytes 8-11
inline constexpr uint32_t kCrcReplyOffset = ispreply::kCrcResult;
inline constexpr uint8_t kFlashCheckGood = 0xBB;  // card-state LBA high after a transfer

// The 512-byte target block of DirectWriteSRAM: [0-3] address, [4-7] byte count
// (little-endian), the rest zero.
inline constexpr uint32_t kTargetAddress = 0;
inline constexpr uint32_t kTargetBytes = 4;
std::vector<uint8_t> TargetBlock(uint32_t address, uint32_t bytes);

// One transfer of a loop plan.
struct Transfer {
  uint32_t source = 0;  // image offset of the data
  uint32_t sectors = 0;
  uint32_t loop = 0;       // loop number (the last transfer: the number of full loops)
  bool remainder = false;  // the last transfer of fewer than 128 sectors
};
// `bytes` from image offset `source` in transfers of 128 sectors, then one of the
// remaining (bytes / 512) mod 128 sectors when that is not 0. A fraction of a
// sector is not sent (the image checks refuse such lengths before).
std::vector<Transfer> LoopTransfers(uint32_t source, uint32_t bytes);

// The section table of an image that passed the header check, and the image
// offsets of the sections' data: sections 0-5 end to end from 0x4200, section 6
// behind them.
struct SectionPlan {
  fwimage::Section sections[fwimage::kSectionCount];
  uint32_t source[fwimage::kSectionCount] = {};
};
// Refuses (false, message) a table whose data would not fit: 0x4200 + the sum of
// the lengths must lie within the PRAM code, the image and the image buffer.
bool PlanSections(const uint8_t* image, uint32_t length, uint32_t pramSize, SectionPlan& plan, std::string& error);

// The normal code's data for flash: from 0x4200 + PRAM size, (normal size / 512 -
// 32) sectors. Refuses (false, message) a normal size under 16 KiB or not a whole
// number of sectors, and data that would run past the image.
struct FlashPlan {
  uint32_t source = 0;
  uint32_t sectors = 0;
  std::vector<Transfer> blocks;
};
bool PlanFlash(uint32_t length, uint32_t pramSize, uint32_t normalSize, FlashPlan& plan, std::string& error);

// DOWNLOAD MICROCODE: the whole image in 512-byte blocks (a partial last block
// counts), 128 blocks a transfer at block offset n x 128, then the rest. No empty
// transfer.
struct MicrocodeTransfer {
  uint32_t blockOffset = 0;
  uint32_t blocks = 0;
  bool remainder = false;
};
std::vector<MicrocodeTransfer> PlanMicrocode(uint32_t length);
// The blocks of a transfer, the last one padded with zeros past the image.
std::vector<uint8_t> MicrocodeData(const uint8_t* image, uint32_t length, const MicrocodeTransfer& transfer);

}  // namespace isp
