/*
 * Computes the decisions and display texts of the station operations from values passed in,
 * touching neither drive nor settings. Sizes are brought to units of 2,048 sectors before they are
 * compared, so that a drive's reported size and a setting in gigabytes can be held against each
 * other. The capacity result and the identity texts then go into the MP pass text, while the
 * burn-in text is built from bad-block counts and a raw info record. In the pass texts '*'
 * separates the lines.
 */
#include "run/OperationRules.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "device/layouts/IdentifyLayout.h"
#include "engine/FormatText.h"
#include "engine/formats/InfoBlockRules.h"

namespace oprules {
namespace {

// Offsets of the 64-byte burn-in info record that the pass text reads.
constexpr size_t kRunFlags = 23;  // bit 7: loop counts doubled
constexpr size_t kRunTemperature = 49;
constexpr size_t kRunVersion = 50;  // four characters
constexpr size_t kRunLoopsSet = 56;
constexpr size_t kRunLoopsDone = 57;
constexpr size_t kRunSlcEcc = 58;
constexpr size_t kRunTlcEcc = 59;
constexpr size_t kRunSeconds = 60;  // u32, little-endian

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// Compared as text, not as a number: "" and " 0 " are unset, but "00" counts as set.
bool IsSet(const std::string& text) {
  const std::string t = Trim(text);
  return !t.empty() && t != "0";
}

}  // namespace

std::string BadEraseTypeMessage(const std::string& text, const std::string& section) {
  return FormatText("EraseType=%s of [%s] is not a hexadecimal erase type", text.c_str(), section.c_str());
}

// There are three outcomes to tell apart: a byte, nullopt with valid true (nothing set), and
// nullopt with valid false (bad text). "9" gives 0x09, and "1F5" gives 0x1F because the third
// character is ignored.
std::optional<uint8_t> ParseEraseType(const std::string& text, bool& valid) {
  valid = true;
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  const std::string digits = t.substr(0, 2);
  // Checked before the conversion because strtoul stops quietly at the first bad character: "1G"
  // would become type 1.
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      valid = false;
      return std::nullopt;
    }
  }
  return static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

uint64_t IdemaMegabytes(uint64_t gigabytes) {
  // Signed, so that sizes under 50 GB subtract from the base. 100 GB gives 195,371,568 sectors,
  // which the shift turns into 95,396 MB.
  const int64_t sectors = 97696368 + 1953504 * (static_cast<int64_t>(gigabytes) - 50);
  return sectors <= 0 ? 0 : static_cast<uint64_t>(sectors) >> 11;
}

uint64_t SizedMegabytes(uint64_t gigabytes, const std::string& sizePercent) {
  if (!IsSet(sizePercent)) return IdemaMegabytes(gigabytes);
  // The percent as the info block reads it (a single-precision number).
  const float percent = std::strtof(Trim(sizePercent).c_str(), nullptr);
  return infoblock::PercentSectors(static_cast<double>(gigabytes), percent) >> 11;
}

// True when the capacity needs exactly this many CEs, not one fewer. With 4 CEs of 32,768 MB the
// bounds are 96 and 128, so 97 to 128 GB fit and 96 does not.
bool RdtCapacityFits(uint32_t capacityGB, uint32_t ceCount, uint32_t perCeMB) {
  // Without this, ceCount - 1 would wrap to a huge count below.
  if (ceCount == 0) return false;
  const uint64_t upper = (uint64_t{ceCount} * perCeMB) >> 10;
  const uint64_t lower = (uint64_t{ceCount - 1} * perCeMB) >> 10;
  return lower < capacityGB && capacityGB <= upper;
}

MpCapacityResult CheckMpCapacity(const MpCapacityInputs& in) {
  MpCapacityResult result;
  uint64_t sizeMB = 0;
  // SetSSDSize acts only as a switch here; its number is not compared. A logical size of 0 falls
  // through to the disk size, and that in turn to the flash estimate.
  if (!Trim(in.setSsdSize).empty()) sizeMB = in.logicalSectors >> 11;
  if (sizeMB == 0) sizeMB = in.driveBytes >> 20;
  if (sizeMB == 0 && !in.usePartialSize) {
    const uint32_t flashMB = in.halveFlash ? in.flashCapacity >> 1 : in.flashCapacity;
    // Halving comes before the 80 %, and the fraction is dropped: 131,072 MB gives 104,857, or
    // 52,428 when halved.
    sizeMB = static_cast<uint64_t>(static_cast<double>(flashMB) * 0.8);
  }
  // Only the reported figure is clamped to 32 bits; the checks below use the full sizeMB.
  result.capacityMB = static_cast<uint32_t>(std::min<uint64_t>(sizeMB, UINT32_MAX));

  const uint64_t maxMB = in.maxCapacity > 0 ? SizedMegabytes(static_cast<uint64_t>(in.maxCapacity), in.sizePercent) : 0;
  // The range is checked only with a maximum set that is not below the minimum, so a minimum alone
  // has no effect. A minimum of 0 leaves the lower end open.
  if (in.maxCapacity > 0 && in.maxCapacity >= in.minCapacity) {
    const uint64_t minMB =
        in.minCapacity > 0 ? SizedMegabytes(static_cast<uint64_t>(in.minCapacity), in.sizePercent) : 0;
    if (sizeMB > maxMB || sizeMB < minMB) result.fits = false;
  }
  const std::string capacity = Trim(in.capacity);
  if (!in.autoCapacity && !capacity.empty() && capacity != "default") {
    const uint64_t gigabytes = std::strtoull(capacity.c_str(), nullptr, 10);
    // An exact match in whole megabytes, with no tolerance: for "100" and no size percent the
    // drive must come to 95,396 MB.
    if (sizeMB != SizedMegabytes(gigabytes, in.sizePercent)) result.fits = false;
  }
  return result;
}

std::string ModelText(const uint8_t* page, int slotNumber) {
  const size_t shown = slotNumber == 8 ? static_cast<size_t>(identify::kModel.length) : 20;
  return identify::LinedText(page, identify::kModel, shown);
}

std::string SerialText(const uint8_t* page) {
  return identify::LinedText(page, identify::kSerial, static_cast<size_t>(identify::kSerial.length));
}

std::string IdentifySerial(const uint8_t* page) { return identify::TrimmedText(page, identify::kSerial); }

int SetSsdSizeTarget(const std::string& setSsdSize) {
  const std::string t = Trim(setSsdSize);
  if (t.empty()) return 0;
  return static_cast<int>(std::atof(t.c_str()));
}

std::string MpPassText(const MpPassInputs& in) {
  // The number in brackets is the automatically selected capacity if there is one, else the
  // target.
  const int chosen = in.autoCapacity && in.selectedCapacity != 0 ? in.selectedCapacity : in.target;
  const int mb = static_cast<int>(in.capacityMB);
  std::string size;
  // 95,396 MB with 100 chosen reads "95396 MB*93(100) GB" below 24 slots and "93(100) GB" from 24
  // on. Exactly 1,024 MB is still shown in MB.
  if (in.capacityMB > 1024) {
    size = in.slotNumber < 24 ? FormatText("%d MB*%d(%d) GB", mb, mb >> 10, chosen)
                              : FormatText("%d(%d) GB", mb >> 10, chosen);
  } else {
    size = FormatText("%d(%d) MB", mb, chosen);
  }
  // An automatic selection below the target drops size, model and serial from the text.
  if (in.autoCapacity && in.selectedCapacity != 0 && in.selectedCapacity < in.target) return "Pass";
  // A model text that already ends in '*' brings its own line break, so the format leaves one out
  // to avoid an empty line.
  const bool modelEndsInStar = !in.model.empty() && in.model.back() == '*';
  return FormatText(modelEndsInStar ? "Pass*%s*%s%s" : "Pass*%s*%s*%s", size.c_str(), in.model.c_str(),
                    in.serial.c_str());
}

RdtCounts RdtCountsFromBlockInfo(const BlockInfoRecord& record) {
  RdtCounts counts;
  for (int ce = 0; ce < 16; ++ce) {
    const int channel = ce < 8 ? 0 : 1;
    for (int plane = 0; plane < blockinfo::kPlanes; ++plane) {
      counts.ob[ce] += record.early[ce][channel][plane];
      counts.rb[ce] += record.later[ce][channel][plane].laterBad;
      // Unlike ob and rb, this is one total over all 16 CEs.
      counts.progBB += record.later[ce][channel][plane].programFail;
    }
  }
  return counts;
}

// Reads up to byte 63 of `run`, so the caller must pass the full 64 bytes.
std::string RdtPassText(const RdtCounts& counts, const uint8_t* run, bool fromTable) {
  std::string text = fromTable ? "Pass*CE:OB+OLB/RB*" : "Pass*CE:OB/RB*";
  uint32_t allOb = 0, allRb = 0;
  for (int ce = 0; ce < 16; ++ce) {
    const unsigned ob = counts.ob[ce], rb = counts.rb[ce];
    // The first CE of each channel carries the channel label; the others are indented instead.
    if (ce == 0 || ce == 8) text += FormatText("CH%d %02d:%u/%u*", ce < 8 ? 0 : 1, ce, ob, rb);
    else text += FormatText("        %02d:%u/%u*", ce, ob, rb);
    allOb += ob;
    allRb += rb;
  }
  text += FormatText(fromTable ? "All OB+OLB/RB:%u/%u*" : "All OB/RB:%u/%u*", allOb, allRb);
  text += FormatText("ProgBB:%u*", counts.progBB);
  // The degree sign as the status box's code page holds it (Big5 A2 58).
  text += FormatText(
      "T(\xA2\x58"
      "C):%d*",
      run[kRunTemperature]);
  // The colon stands in for the first version character, which is skipped; a zero byte ends the
  // rest early. The characters "A123" show as "FW:123".
  std::string version = ":";
  for (size_t i = kRunVersion + 1; i < kRunVersion + 4 && run[i] != 0; ++i) version += static_cast<char>(run[i]);
  text += FormatText("FW%s*", version.c_str());
  text += FormatText("ECC(T/S):%d/%d*", run[kRunTlcEcc], run[kRunSlcEcc]);
  // Applies to both loop figures: 3 done of 5 set reads "6/10" with bit 7 on.
  const int factor = (run[kRunFlags] & 0x80) ? 2 : 1;
  text += FormatText("Loop(T/S):%d/%d*", run[kRunLoopsDone] * factor, run[kRunLoopsSet] * factor);
  // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a signed
  // int.
  const uint32_t s = static_cast<uint32_t>(run[kRunSeconds]) | static_cast<uint32_t>(run[kRunSeconds + 1]) << 8 |
                     static_cast<uint32_t>(run[kRunSeconds + 2]) << 16 |
                     static_cast<uint32_t>(run[kRunSeconds + 3]) << 24;
  // 7,325 seconds give 2 h, 2 min and 5 s, shown as 02:02:05. Hours are not wrapped into days.
  const uint32_t h = s / 3600, m = (s - 3600 * h) / 60;
  text += FormatText("Time:%02u:%02u:%02u", h, m, s - 60 * m - 3600 * h);
  return text;
}

}  // namespace oprules
