// What the ISP handlers share about a download in progress: where a program-RAM
// address falls in the seeded section table, a section's CRC over what was
// written, and the state of a normal-code transfer for flash.
#include <algorithm>

#include "sim/FirmwareImageBuilder.h"
#include "sim/vendor/VendorOps.h"

namespace sim {

int PramSectionAt(const DriveFeatures& f, uint32_t address) {
  for (size_t h = 0; h < f.seedSections.size(); ++h) {
    const auto& sec = f.seedSections[h];
    if (sec.length != 0 && address >= sec.address && address - sec.address < sec.length) return static_cast<int>(h);
  }
  return -1;
}

bool PramSectionCrc(const DriveFeatures& f, int h, uint32_t& crc) {
  const auto& sec = f.seedSections[static_cast<size_t>(h)];
  std::vector<uint8_t> data;
  data.reserve(sec.length);
  // The pieces as the download lays them: one transfer every 64 KiB from the start.
  for (uint64_t done = 0; done < sec.length; done += 0x10000) {
    auto it = f.pramData.find(static_cast<uint32_t>(sec.address + done));
    const uint64_t piece = std::min<uint64_t>(0x10000, sec.length - done);
    if (it == f.pramData.end() || it->second.size() != piece) return false;
    data.insert(data.end(), it->second.begin(), it->second.end());
  }
  crc = ImageCrc32(data.data(), data.size());
  return true;
}

bool PramDownloadChecked(const DriveFeatures& f) {
  if (f.seededBurnerName.empty()) return false;
  for (int h = 0; h < 6; ++h)
    if (f.seedSections[static_cast<size_t>(h)].length != 0 && f.crcGood.count(h) == 0) return false;
  return true;
}

bool FlashTransferComplete(const DriveFeatures& f) {
  return !f.seededFirmwareName.empty() && !f.blocksBroken && f.bytesReceived == f.seededDataBytes;
}

uint8_t FlashTransferState(const DriveFeatures& f) {
  if (f.blocksBroken) return kFlashBlocksBroken;
  return FlashTransferComplete(f) ? kFlashBlocksGood : 0;
}

}  // namespace sim
