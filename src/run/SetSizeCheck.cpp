/*
 * Works out the sector count a recipe's set size gives each drive and refuses it when the flash
 * cannot hold it. The station overload picks the stations concerned and reads the recipe; the
 * other overload and SetSizeSectors work on the inputs alone. A count of 0 means that no fixed
 * size is set, and nothing is then refused.
 */
#include "run/SetSizeCheck.h"

#include <cstdlib>

#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/InfoBlockRules.h"

namespace runstart {

uint64_t SetSizeSectors(const SetSizeInputs& in) {
  const std::string text = TrimText(in.setSsdSize);
  if (text.empty() || text == "0") return 0;
  const double gigabytes = std::strtof(text.c_str(), nullptr);
  // Written as a negation so that a NaN, which strtof can return, is turned away along with 0 and
  // negative sizes.
  if (!(gigabytes > 0)) return 0;
  uint64_t sectors = infoblock::IdemaSectors(gigabytes);
  const long long lba = std::atoll(TrimText(in.lbaOverride).c_str());
  if (lba > 0) sectors = static_cast<uint64_t>(lba);
  // The percent count starts from the gigabytes again, so it replaces the LBA override as well as
  // the IDEMA count.
  const std::string percent = TrimText(in.percent);
  if (!percent.empty() && percent != "0")
    sectors = infoblock::PercentSectors(gigabytes, std::strtof(percent.c_str(), nullptr));
  return sectors;
}

std::string SetSizeRefusal(const SetSizeInputs& in) {
  const uint64_t sectors = SetSizeSectors(in);
  if (sectors == 0 || in.flashMB <= 0) return {};
  // One MB is 2048 sectors of 512 bytes, hence the shift by 11: 1000 MB hold 2,048,000 sectors,
  // and exactly that many still pass.
  if (sectors <= static_cast<uint64_t>(in.flashMB) << 11) return {};
  return FormatText(
      "SetSSDSize=%s gives each drive %llu sectors (%llu MB), more than its %lld MB of flash "
      "(Flh_Capacity) hold",
      TrimText(in.setSsdSize).c_str(), static_cast<unsigned long long>(sectors),
      static_cast<unsigned long long>(sectors >> 11), in.flashMB);
}

std::string SetSizeRefusal(int station) {
  switch (station) {
    case kStationRDT:
    case kStationReRDT:
    case kStationMP:
    case kStationReMP:
    case kStationEraseMP:
    case kStationQC: break;
    default: return {};
  }
  SetSizeInputs in;
  in.setSsdSize = recipe::Text("Options", "SetSSDSize", 20);
  in.lbaOverride = recipe::Text("Options", "SetSSDSizeLBA", 21);
  in.percent = recipe::tool::Text("SSDSizePercent", 20);
  in.flashMB = std::atoll(TrimText(recipe::Text("Flash Info", "Flh_Capacity", 41)).c_str());
  return SetSizeRefusal(in);
}

}  // namespace runstart
