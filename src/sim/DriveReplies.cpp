/*
 * Lays out the drive's reply records as raw byte buffers taken from DriveState, which it only
 * reads. Each builder starts from a zeroed buffer, so a field it does not set reads 0. Identity
 * and capacity pass through one chain: the geometry's sector count, replaced by the info block's
 * when a recognised one holds a count, then capped by the host protected area.
 */
#include "sim/DriveReplies.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "device/layouts/IdentifyLayout.h"
#include "device/layouts/InfoBlockLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "device/layouts/SystemInfoLayout.h"
#include "sim/SimBytes.h"

namespace sim {
namespace {

// Requires page 0 to be full-sized before its maker text is compared. Callers then index
// infoPages.at(0) at fixed offsets without a check of their own, so they must ask here first.
bool HasInfoBlock(const DriveState& state) {
  auto it = state.infoPages.find(0);
  return it != state.infoPages.end() && it->second.size() >= 512 &&
         std::memcmp(it->second.data() + infoblock::kMaker, "Vortel", 6) == 0;
}

// The index counts 16-bit words: word 83 lands in bytes 166 and 167, low byte first.
void PutWord(std::vector<uint8_t>& b, int word, uint16_t value) { PutLe16(&b[word * 2], value); }

void PutText(std::vector<uint8_t>& b, identify::TextField f, const std::string& text) {
  PutAtaText(&b[f.offset], static_cast<size_t>(f.length), text);
}

}  // namespace

uint64_t ExportedSectors(const DriveState& state) {
  const uint64_t native = NativeSectors(state);
  const uint64_t hpa = state.features.maxAddress;
  // The limit can only shrink the drive: with 1000 native sectors, a limit of 600 exports 600,
  // while 0 or 2000 exports 1000.
  return hpa != 0 && hpa < native ? hpa : native;
}

uint64_t NativeSectors(const DriveState& state) {
  const uint64_t own = state.geometry.UserSectors();
  // The info block's field holds 32 bits: a drive with more sectors keeps its own
  // count whatever the field says.
  if (HasInfoBlock(state) && own <= UINT32_MAX) {
    uint32_t written = GetLe32(&state.infoPages.at(0)[infoblock::kSectors]);
    // A count of 0 means the field was left unset and falls through to the geometry.
    if (written != 0) return written;
  }
  return own;
}

std::vector<uint8_t> BuildIdentify(const DriveState& state, const std::string& runningName) {
  namespace id = identify;
  std::vector<uint8_t> b(id::kBytes, 0);
  PutWord(b, 0, 0x0040);
  PutWord(b, 1, 16383);
  PutWord(b, 3, 16);
  PutWord(b, 6, 63);
  // The boot code ignores the info block's serial and model and answers with the boot model
  // instead. The sector count does not follow this switch, as ExportedSectors consults the info
  // block in every code state.
  const bool fromInfo = HasInfoBlock(state) && state.code != CodeState::BootCode;
  if (fromInfo) {
    const auto& page = state.infoPages.at(0);
    // Serial and model, already in ATA order.
    static_assert(infoblock::kSerialLength == id::kSerial.length && infoblock::kModelLength == id::kModel.length);
    std::memcpy(&b[id::kSerial.offset], &page[infoblock::kSerial], infoblock::kSerialLength);
    std::memcpy(&b[id::kModel.offset], &page[infoblock::kModel], infoblock::kModelLength);
  } else {
    PutText(b, id::kSerial, state.serial);
    PutText(b, id::kModel, state.code == CodeState::BootCode ? state.bootModel : state.model);
  }
  PutText(b, id::kFwRevision, runningName);
  PutWord(b, 47, 0x8001);
  PutWord(b, 49, 0x0300);  // LBA and DMA
  PutWord(b, 53, 0x0006);
  uint64_t sectors = ExportedSectors(state);
  // The minimum is taken in 64 bits before narrowing; a plain cast would turn 2^32 + 8 sectors
  // into 8. A larger drive shows the limit here and its full count in the 48-bit words below.
  uint32_t sectors28 = static_cast<uint32_t>(std::min<uint64_t>(sectors, id::kSectors28Limit));
  PutWord(b, id::kWordSectors28, static_cast<uint16_t>(sectors28));
  PutWord(b, id::kWordSectors28 + 1, static_cast<uint16_t>(sectors28 >> 16));
  PutWord(b, 63, 0x0407);
  PutWord(b, 64, 0x0003);
  static const uint16_t kSpeedBits[] = {0x0000, 0x0002, 0x0006, 0x000E};
  // Clamped so that the index stays inside the four-entry table. The table's bits add up with
  // speed: 2 gives 0x0006, 3 gives 0x000E, so a faster drive also reports the slower speeds.
  uint8_t speed = std::min<uint8_t>(state.sataSpeed, 3);
  PutWord(b, id::kWordSataSpeed, kSpeedBits[speed]);
  PutWord(b, id::kWordSataCurrentSpeed, static_cast<uint16_t>(speed << 1));
  PutWord(b, id::kWordDevSleepSupported, state.devslpSupported ? id::kDevSleepBit : 0x0000);
  PutWord(b, id::kWordDevSleepEnabled, state.devslpEnabled ? id::kDevSleepBit : 0x0000);
  PutWord(b, 80, 0x01F0);
  PutWord(b, 82, 0x746B);
  PutWord(b, 83, 0x7400);  // 48-bit address feature set
  PutWord(b, 84, 0x4163);
  PutWord(b, 85, 0x7469);
  PutWord(b, 86, 0xB401);
  PutWord(b, 87, 0x4163);
  PutWord(b, 88, 0x407F);
  PutWord(b, id::kWordEraseTime, state.securityEraseTime);
  // Lowest word first: 0x123456789 sectors become 0x6789, 0x2345, 0x0001 and 0x0000.
  for (int k = 0; k < 4; ++k) PutWord(b, id::kWordSectors48 + k, static_cast<uint16_t>(sectors >> (16 * k)));
  PutWord(b, id::kWordSecurity, state.securityWord);
  // The signature and every other field must be in place before the sum, which covers them; a byte
  // changed afterwards breaks the checksum.
  b[id::kBurnInMarks] = state.burnInMarks;
  // Integrity word: signature A5, checksum so that all 512 bytes sum to 0.
  b[id::kIntegritySignature] = id::kSignature;
  uint8_t sum = 0;
  for (int i = 0; i < id::kIntegrityChecksum; ++i) sum = static_cast<uint8_t>(sum + b[i]);
  // The sum wraps at 256, so its negation completes it to zero: a sum of 0xF0 stores 0x10.
  b[id::kIntegrityChecksum] = static_cast<uint8_t>(-sum);
  return b;
}

std::vector<uint8_t> BuildSystemInfo(const DriveState& state, const std::string& runningName) {
  const FlashGeometry& g = state.geometry;
  using namespace sysinfo;
  std::vector<uint8_t> b(kRecordBytes, 0);
  uint8_t* r = b.data();
  b[kCeCount] = static_cast<uint8_t>(g.PresentCount());
  b[kChannelCount] = g.channels;
  b[kCeAddressMode] = g.ceAddressMode;
  b[kDramExponent] = g.DramExponent();
  b[kDiesPerCe] = g.diesPerCe;
  PutLe32(&b[kBlocksPerCe], g.BlocksPerCe());
  PutLe32(&b[kSectorsPerPage], g.SectorsPerPage());
  PutLe32(&b[kPagesPerBlock], g.pagesPerBlock);
  // A dash version shorter than two characters is filled with '0', so "7" is reported as "70" and
  // an empty one as "00".
  b[kDashVersion] = static_cast<uint8_t>(state.dashVersion.size() > 0 ? state.dashVersion[0] : '0');
  b[kDashVersion + 1] = static_cast<uint8_t>(state.dashVersion.size() > 1 ? state.dashVersion[1] : '0');
  PutLe32(&b[kTotalBlocks], g.PhysicalBlocks());
  PutLe32(&b[kSectorsPerBlock], g.SectorsPerBlock());
  PutLe32(&b[kUserBlocks], g.UserBlocks());
  Set(r, kInterfaceBFlag);
  if (g.planesPerDie == 2) Set(r, kTwoPlaneFlag);
  if (g.planesPerDie == 4) Set(r, kFourPlaneFlag);
  switch (g.pageKB) {
    case 2: Set(r, kPage2KFlag); break;
    case 4: Set(r, kPage4KFlag); break;
    case 8: Set(r, kPage8KFlag); break;
    // Any page size other than 2, 4 or 8 KB is reported as 16 KB.
    default: Set(r, kPage16KFlag); break;
  }
  switch (g.cell) {
    case CellType::Slc: Set(r, kSlcFlag); break;
    case CellType::Mlc: Set(r, kMlcFlag); break;
    case CellType::Tlc: Set(r, kTlcFlag); break;
  }
  if (state.flashNotSupported) Set(r, kFlashUnsupportedFlag);
  b[kPadValue0] = 0x33;
  b[kPadValue1] = 0x44;
  PutLe32(&b[kErrorInfo], state.errorInfo);
  PutLe16(&b[kErrorId], state.errorId);
  // One MB is 2048 sectors of 512 bytes, so 512 MB gives 1048576.
  PutLe32(&b[kDramTestStart], g.dramMB * 2048u);  // DRAM test range in sectors
  uint64_t map = g.PresentBitmap();
  PutLe32(&b[kCeBitmapLow], static_cast<uint32_t>(map));
  PutLe32(&b[kCeBitmapHigh], static_cast<uint32_t>(map >> 32));
  PutAtaText(&b[kRunningName], 8, runningName);
  std::memcpy(&b[kFirmwareDate], "20261201", 8);
  // The tool's own places (device/layouts/SystemInfoLayout.h).
  const uint64_t dieGB = (static_cast<uint64_t>(g.blocksPerDie) * g.pagesPerBlock * g.pageKB) >> 20;
  // The code is the base-2 logarithm, rounded down: 2048 blocks of 512 pages of 16 KB make 16 GB,
  // bit width 5, code 4. Zero is handled apart because its bit width less one would be stored as
  // 0xFF.
  b[kDieCapacityCode] = static_cast<uint8_t>(dieGB == 0 ? 0 : std::bit_width(dieGB) - 1);
  const uint64_t ceGB = dieGB * g.diesPerCe;
  b[kCapacityExponent] = static_cast<uint8_t>(ceGB == 0 ? 0 : std::bit_width(ceGB) - 1);
  PutLe16(&b[kGeometryFactor], static_cast<uint16_t>(g.planesPerDie * g.diesPerCe));
  // Sizes of the burn-in logs.
  const BurnInLogs& logs = state.burnIn;
  // The log sizes are counted in whole units or records; a partial one at the end is dropped by
  // the division.
  PutLe32(&b[rdtlog::kSysBadBlockLogUnits], static_cast<uint32_t>(logs.badBlock.size() / rdtlog::kUnitBytes));
  PutLe32(&b[rdtlog::kSysTemperatureRecords], static_cast<uint32_t>(logs.temperature.size() / rdtlog::temp::kRecord));
  PutLe32(&b[rdtlog::kSysDramRecords], static_cast<uint32_t>(logs.dram.size() / rdtlog::sdr::kRecord));
  PutLe32(&b[rdtlog::kSysSpecialLogUnits], static_cast<uint32_t>(logs.special.size() / rdtlog::kUnitBytes));
  // Must stay the last step so that these bytes win over the derived ones. Offsets outside the
  // record are skipped.
  for (const auto& [offset, value] : state.sysInfoBytes) {
    if (offset >= 0 && offset < static_cast<int>(kRecordBytes)) b[offset] = value;
  }
  return b;
}

std::vector<uint8_t> BuildScanAllTable(const DriveState& state) {
  std::vector<uint8_t> b(kRecordBytes, 0);
  for (int i = 0; i < 64; ++i) {
    FlashId id = state.geometry.IdAt(i);
    // Sixty-four slots of 8 bytes fill the 512-byte record exactly, so an ID must not exceed 8
    // bytes; position 5 starts at byte 40.
    std::memcpy(&b[i * 8], id.data(), id.size());
  }
  return b;
}

std::vector<uint8_t> BuildDefaultInfoBlock(const DriveState& state) {
  namespace ib = infoblock;
  std::vector<uint8_t> b(ib::kSize, 0);
  std::memcpy(&b[ib::kMaker], "Vortel", 6);
  // The fill stops just before the serial field, whose first byte is the exclusive end.
  std::fill(&b[ib::kPadDrives], &b[ib::kSerial], 0x0C);
  PutAtaText(&b[ib::kSerial], ib::kSerialLength, state.serial);
  PutAtaText(&b[ib::kModel], ib::kModelLength, state.model);
  // A few template bytes of a drive that left the factory line (no step reads them).
  constexpr int kTemplateByte = 91, kTemplateBlanks = 270, kTemplateBlanksEnd = 290;
  b[kTemplateByte] = 0x50;
  std::fill(&b[kTemplateBlanks], &b[kTemplateBlanksEnd], 0x20);
  // Keeps the low 32 bits only. NativeSectors ignores this field when the geometry's count does
  // not fit, so a cut value never becomes the capacity.
  PutLe32(&b[ib::kSectors], static_cast<uint32_t>(state.geometry.UserSectors()));
  b[ib::kVersionMark] = 2;
  b[ib::kGoodMark] = ib::kGoodMarkMp;
  return b;
}

std::map<uint32_t, uint32_t> DefaultRegisters() {
  return {
      {kRegBootSelect, 0},
      {efuse::kRegAccess, 0},
  };
}

}  // namespace sim
