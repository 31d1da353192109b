#include "sim/DriveReplies.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "device/RdtLogLayout.h"
#include "sim/SimBytes.h"

namespace sim {
namespace {

bool HasInfoBlock(const DriveState& state) {
  auto it = state.infoPages.find(0);
  return it != state.infoPages.end() && it->second.size() >= 512 &&
         std::memcmp(it->second.data(), "Vortel", 6) == 0;
}

void PutWord(std::vector<uint8_t>& b, int word, uint16_t value) { PutLe16(&b[word * 2], value); }

}  // namespace

uint64_t ExportedSectors(const DriveState& state) {
  const uint64_t native = NativeSectors(state);
  const uint64_t hpa = state.features.maxAddress;
  return hpa != 0 && hpa < native ? hpa : native;
}

uint64_t NativeSectors(const DriveState& state) {
  const uint64_t own = state.geometry.UserSectors();
  // The info block's field holds 32 bits: a drive with more sectors keeps its own
  // count whatever the field says.
  if (HasInfoBlock(state) && own <= UINT32_MAX) {
    uint32_t written = GetLe32(&state.infoPages.at(0)[100]);
    if (written != 0) return written;
  }
  return own;
}

std::vector<uint8_t> BuildIdentify(const DriveState& state, const std::string& runningName) {
  std::vector<uint8_t> b(kRecordBytes, 0);
  PutWord(b, 0, 0x0040);
  PutWord(b, 1, 16383);
  PutWord(b, 3, 16);
  PutWord(b, 6, 63);
  const bool fromInfo = HasInfoBlock(state) && state.code != CodeState::BootCode;
  if (fromInfo) {
    const auto& page = state.infoPages.at(0);
    std::memcpy(&b[20], &page[18], 20);   // serial, already in ATA order
    std::memcpy(&b[54], &page[38], 40);   // model
  } else {
    PutAtaText(&b[20], 20, state.serial);
    PutAtaText(&b[54], 40, state.code == CodeState::BootCode ? state.bootModel : state.model);
  }
  PutAtaText(&b[46], 8, runningName);
  PutWord(b, 47, 0x8001);
  PutWord(b, 49, 0x0300);                 // LBA and DMA
  PutWord(b, 53, 0x0006);
  uint64_t sectors = ExportedSectors(state);
  uint32_t sectors28 = static_cast<uint32_t>(std::min<uint64_t>(sectors, 0x0FFFFFFF));
  PutWord(b, 60, static_cast<uint16_t>(sectors28));
  PutWord(b, 61, static_cast<uint16_t>(sectors28 >> 16));
  PutWord(b, 63, 0x0407);
  PutWord(b, 64, 0x0003);
  static const uint16_t kSpeedBits[] = {0x0000, 0x0002, 0x0006, 0x000E};
  uint8_t speed = std::min<uint8_t>(state.sataSpeed, 3);
  PutWord(b, 76, kSpeedBits[speed]);
  PutWord(b, 77, static_cast<uint16_t>(speed << 1));
  PutWord(b, 78, state.devslpSupported ? 0x0100 : 0x0000);
  PutWord(b, 79, state.devslpEnabled ? 0x0100 : 0x0000);
  PutWord(b, 80, 0x01F0);
  PutWord(b, 82, 0x746B);
  PutWord(b, 83, 0x7400);                 // 48-bit address feature set
  PutWord(b, 84, 0x4163);
  PutWord(b, 85, 0x7469);
  PutWord(b, 86, 0xB401);
  PutWord(b, 87, 0x4163);
  PutWord(b, 88, 0x407F);
  PutWord(b, 89, state.securityEraseTime);
  PutLe32(&b[200], static_cast<uint32_t>(sectors));
  PutLe32(&b[204], static_cast<uint32_t>(sectors >> 32));
  PutWord(b, 128, state.securityWord);
  b[282] = state.burnInMarks;
  // Integrity word: signature A5, checksum so that all 512 bytes sum to 0.
  b[510] = 0xA5;
  uint8_t sum = 0;
  for (int i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + b[i]);
  b[511] = static_cast<uint8_t>(-sum);
  return b;
}

std::vector<uint8_t> BuildSystemInfo(const DriveState& state, const std::string& runningName) {
  const FlashGeometry& g = state.geometry;
  std::vector<uint8_t> b(kRecordBytes, 0);
  b[0] = static_cast<uint8_t>(g.PresentCount());
  b[kSysInfoChannels] = g.channels;
  b[2] = g.ceAddressMode;
  b[3] = g.DramExponent();
  b[6] = g.diesPerCe;
  PutLe32(&b[28], g.BlocksPerCe());
  PutLe32(&b[40], g.SectorsPerPage());
  PutLe32(&b[kSysInfoPagesPerBlock], g.pagesPerBlock);
  b[201] = static_cast<uint8_t>(state.dashVersion.size() > 0 ? state.dashVersion[0] : '0');
  b[202] = static_cast<uint8_t>(state.dashVersion.size() > 1 ? state.dashVersion[1] : '0');
  PutLe32(&b[208], g.PhysicalBlocks());
  PutLe32(&b[212], g.SectorsPerBlock());
  PutLe32(&b[216], g.UserBlocks());
  b[222] |= 0x04;                          // interface flag B
  if (g.planesPerDie == 2) b[228] |= 0x02;
  if (g.planesPerDie == 4) b[232] |= 0x80;
  switch (g.pageKB) {
    case 2: b[229] |= 0x40; break;
    case 4: b[228] |= 0x04; break;
    case 8: b[228] |= 0x08; break;
    default: b[231] |= 0x20; break;        // 16K
  }
  switch (g.cell) {
    case CellType::Slc: b[229] |= 0x08; break;
    case CellType::Mlc: b[229] |= 0x10; break;
    case CellType::Tlc: b[229] |= 0x20; break;
  }
  if (state.flashNotSupported) b[230] |= 0x10;
  b[244] = 0x33;                           // pad values
  b[245] = 0x44;
  PutLe32(&b[252], state.errorInfo);
  PutLe16(&b[256], state.errorId);
  PutLe32(&b[312], g.dramMB * 2048u);      // DRAM test range in sectors
  uint64_t map = g.PresentBitmap();
  PutLe32(&b[328], static_cast<uint32_t>(map));
  PutLe32(&b[332], static_cast<uint32_t>(map >> 32));
  PutAtaText(&b[344], 8, runningName);
  std::memcpy(&b[352], "20261201", 8);
  // The tool's own places (device/SystemInfoLayout.h).
  const uint64_t dieGB = (static_cast<uint64_t>(g.blocksPerDie) * g.pagesPerBlock * g.pageKB) >> 20;
  b[sysinfo::kDieCapacityCode] = static_cast<uint8_t>(dieGB == 0 ? 0 : std::bit_width(dieGB) - 1);
  const uint64_t ceGB = dieGB * g.diesPerCe;
  b[sysinfo::kCapacityExponent] = static_cast<uint8_t>(ceGB == 0 ? 0 : std::bit_width(ceGB) - 1);
  PutLe16(&b[sysinfo::kGeometryFactor], static_cast<uint16_t>(g.planesPerDie * g.diesPerCe));
  // Sizes of the burn-in logs.
  const BurnInLogs& logs = state.burnIn;
  PutLe32(&b[rdtlog::kSysBadBlockLogUnits], static_cast<uint32_t>(logs.badBlock.size() / rdtlog::kUnitBytes));
  PutLe32(&b[rdtlog::kSysTemperatureRecords], static_cast<uint32_t>(logs.temperature.size() / rdtlog::temp::kRecord));
  PutLe32(&b[rdtlog::kSysDramRecords], static_cast<uint32_t>(logs.dram.size() / rdtlog::sdr::kRecord));
  PutLe32(&b[rdtlog::kSysSpecialLogUnits], static_cast<uint32_t>(logs.special.size() / rdtlog::kUnitBytes));
  for (const auto& [offset, value] : state.sysInfoBytes) {
    if (offset >= 0 && offset < static_cast<int>(kRecordBytes)) b[offset] = value;
  }
  return b;
}

std::vector<uint8_t> BuildScanAllTable(const DriveState& state) {
  std::vector<uint8_t> b(kRecordBytes, 0);
  for (int i = 0; i < 64; ++i) {
    FlashId id = state.geometry.IdAt(i);
    std::memcpy(&b[i * 8], id.data(), id.size());
  }
  return b;
}

std::vector<uint8_t> BuildDefaultInfoBlock(const DriveState& state) {
  std::vector<uint8_t> b(kRecordBytes, 0);
  std::memcpy(&b[0], "Vortel", 6);
  std::fill(&b[9], &b[18], 0x0C);
  PutAtaText(&b[18], 20, state.serial);
  PutAtaText(&b[38], 40, state.model);
  b[91] = 0x50;
  std::fill(&b[270], &b[290], 0x20);
  PutLe32(&b[100], static_cast<uint32_t>(state.geometry.UserSectors()));
  b[500] = 2;
  b[511] = 0x01;                           // MP good-card mark
  return b;
}

std::map<uint32_t, uint32_t> DefaultRegisters() {
  return {
      {kRegBootSelect, 0},
      {efuse::kRegAccess, 0},
  };
}

}  // namespace sim
