#include "sim/FlashImage.h"

#include <algorithm>
#include <fstream>

#include "device/ByteOrder.h"
#include "device/layouts/FirmwareHeaderLayout.h"
#include "sim/FirmwareImageBuilder.h"

namespace sim {
namespace {

constexpr size_t kHeaderBytes = fwheader::kBytes;
constexpr size_t kCodeHeadBytes = 0x4000;
constexpr size_t kFlashBlockBytes = 0x10000;
constexpr size_t kMaxImageBytes = 64u << 20;

}  // namespace

bool PutImageInFlash(DriveState& state, const std::vector<uint8_t>& image, std::string& why) {
  if (image.size() < kHeaderBytes || !fwheader::HasEndMark(image.data())) {
    why = "is not a firmware image (no header ending 55 AA)";
    return false;
  }
  const uint64_t pram = byteorder::GetBe32(image.data() + fwheader::kPramSize);
  const uint64_t normal = byteorder::GetBe32(image.data() + fwheader::kNormalSize);
  // The sizes are held in 64 bits, so their sum cannot wrap past the check. The lower limit
  // ensures a whole 16 KiB head for the tag reading and the copy below.
  if (normal < kCodeHeadBytes || kHeaderBytes + pram + normal > image.size()) {
    why = "has no whole normal code (sizes in its header beyond the file)";
    return false;
  }
  const uint8_t* code = image.data() + kHeaderBytes + pram;
  FirmwareTag tag;
  if (!ReadFirmwareTag(code, kCodeHeadBytes, tag) || (tag.kind != 'M' && tag.kind != 'R')) {
    why = "has no firmware tag in its normal code";
    return false;
  }
  DriveFeatures& f = state.features;
  // Without this, the upper blocks of a longer earlier image would remain behind a shorter one.
  f.flashImage.clear();
  // Block 0 starts behind the head. A normal code of 0x24400 bytes gives two blocks of 0x10000 and
  // a last one of 0x400.
  for (size_t at = kCodeHeadBytes, block = 0; at < normal; at += kFlashBlockBytes, ++block) {
    const size_t n = std::min<size_t>(kFlashBlockBytes, static_cast<size_t>(normal - at));
    f.flashImage[static_cast<uint32_t>(block)].assign(code + at, code + at + n);
  }
  f.flashHead.assign(code, code + kCodeHeadBytes);
  state.HoldFlashFirmware(tag.kind, tag.name);
  return true;
}

std::vector<uint8_t> BuiltInImage(const DriveState& state) {
  FirmwareImageSpec spec;
  // A drive running neither firmware, such as one in boot code, goes by the kind its flash holds.
  spec.rdt = state.code == CodeState::BurnIn ||
             (state.code != CodeState::Production && state.flashFirmwareKind == CodeState::BurnIn);
  spec.name = spec.rdt ? state.burnInName : state.productionName;
  spec.burnerName = state.burnerName;
  return BuildImage(spec);
}

bool ReadImageFile(const std::string& hostPath, std::vector<uint8_t>& image, std::string& why) {
  std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0) {
    why = "cannot read " + hostPath;
    return false;
  }
  // Checked before the resize, so an oversized file costs no memory.
  if (static_cast<uint64_t>(size) > kMaxImageBytes) {
    why = hostPath + " is larger than an image can be";
    return false;
  }
  image.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(image.data()), size)) {
    why = "cannot read " + hostPath;
    return false;
  }
  ScrambleImageFile(image);  // the scrambling undoes itself
  return true;
}

}  // namespace sim
