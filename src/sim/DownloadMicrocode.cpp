/*
 * Gathers a firmware image sent in pieces, and installs it in a separate step.
 * RunDownloadMicrocode places each piece in a staging buffer at its block offset and notes which
 * blocks came; ApplyPendingMicrocode checks that set against the length in the image's own header
 * before it touches the simulated flash. The staging data is dropped whether or not the image was
 * accepted.
 */
#include "sim/DownloadMicrocode.h"

#include <algorithm>
#include <cstring>

#include "device/ByteOrder.h"
#include "device/layouts/FirmwareHeaderLayout.h"
#include "sim/FirmwareImageBuilder.h"

namespace sim {
namespace {

constexpr uint8_t kDownloadMicrocode = 0x92;
constexpr uint8_t kModeWithOffsets = 0x03;
constexpr size_t kHeader = fwheader::kBytes;

// The image length the assembled header describes; 0 while it is not a header.
uint64_t DescribedLength(const std::vector<uint8_t>& data) {
  // The size check comes first, so the header fields are read only when they are there.
  if (data.size() < kHeader || !fwheader::HasEndMark(data.data())) return 0;
  return kHeader + static_cast<uint64_t>(byteorder::GetBe32(data.data() + fwheader::kPramSize)) +
         byteorder::GetBe32(data.data() + fwheader::kNormalSize);
}

}  // namespace

FeatureResult RunDownloadMicrocode(DriveState& state, const AtaCommand& command, const AtaTransfer& transfer) {
  if (command.command != kDownloadMicrocode) return FeatureResult::NotMine;
  const bool firmware = state.code == CodeState::Production || state.code == CodeState::BurnIn;
  // Count and offset are 16-bit numbers of 512-byte blocks: count 0x40 with LBA low 0x01 means
  // 0x140, or 320 blocks (163,840 bytes).
  const uint32_t blocks = (command.count & 0xFF) | (static_cast<uint32_t>(command.lbaLow) << 8);
  const uint32_t offset = command.lbaMid | (static_cast<uint32_t>(command.lbaHigh) << 8);
  if (!firmware || command.feature != kModeWithOffsets || blocks == 0 || transfer.phase != DataPhase::Out ||
      transfer.data == nullptr || transfer.length != blocks * 512u)
    return FeatureResult::Abort;
  DriveFeatures& f = state.features;
  const size_t end = (static_cast<size_t>(offset) + blocks) * 512u;
  // Pieces may come in any order; a gap is filled with zeros, and only microcodeReceived tells it
  // from data.
  if (f.microcode.size() < end) f.microcode.resize(end, 0);
  std::memcpy(f.microcode.data() + static_cast<size_t>(offset) * 512u, transfer.data, transfer.length);
  for (uint32_t b = 0; b < blocks; ++b) f.microcodeReceived.insert(offset + b);
  return FeatureResult::Done;
}

void ApplyPendingMicrocode(DriveState& state) {
  DriveFeatures& f = state.features;
  const uint64_t length = DescribedLength(f.microcode);
  const uint64_t blocks = (length + 511) / 512;
  // The size test turns away a short set before the loop runs. It isn't enough alone, since the
  // set may hold blocks past the image's end, so each number is looked up too.
  bool complete = length != 0 && f.microcodeReceived.size() >= blocks;
  for (uint64_t b = 0; complete && b < blocks; ++b) complete = f.microcodeReceived.count(static_cast<uint32_t>(b)) != 0;
  if (complete) {
    const uint32_t pram = byteorder::GetBe32(f.microcode.data() + fwheader::kPramSize);
    const uint8_t* head = f.microcode.data() + kHeader + pram;
    FirmwareTag tag;
    // The length test must stay on the left: it ensures that the whole code head lies inside the
    // image before the tag is read.
    complete = length >= kHeader + pram + kFwCodeHeadSize && ReadFirmwareTag(head, kFwCodeHeadSize, tag);
    if (complete) {
      f.flashHead.assign(head, head + kFwCodeHeadSize);
      f.flashImage.clear();
      const uint8_t* data = head + kFwCodeHeadSize;
      const uint64_t bytes = length - (kHeader + pram + kFwCodeHeadSize);
      // Cuts the rest into flash blocks numbered from 0; the last may be shorter, and with no
      // bytes left the map stays empty.
      for (uint64_t k = 0, done = 0; done < bytes; ++k, done += kFwFlashBlockBytes) {
        const uint64_t n = std::min<uint64_t>(kFwFlashBlockBytes, bytes - done);
        f.flashImage[static_cast<uint32_t>(k)].assign(data + done, data + done + n);
      }
      state.HoldFlashFirmware(tag.kind, tag.name);
      ++f.microcodeUpdates;
    }
  }
  f.microcode.clear();
  f.microcodeReceived.clear();
}

}  // namespace sim
