#include "run/BarCodeSerialCheck.h"

#include <algorithm>

namespace runstart {

std::string BarCodeSerialRefusal(const std::vector<PortSerial>& serials) {
  std::vector<PortSerial> ordered = serials;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const PortSerial& a, const PortSerial& b) { return a.port < b.port; });
  std::string tooLong, twice;
  for (const PortSerial& entry : ordered) {
    if (entry.serial.empty()) continue;
    if (entry.serial.size() > kBarCodeSerialMaxBytes) tooLong += std::to_string(entry.port) + " ";
    const bool held = std::any_of(ordered.begin(), ordered.end(), [&](const PortSerial& other) {
      return other.port != entry.port && other.serial == entry.serial;
    });
    if (held) twice += std::to_string(entry.port) + " ";
  }
  if (!tooLong.empty())
    return "SN BarCode length is not correct (more than " + std::to_string(kBarCodeSerialMaxBytes) +
           " characters), Please double check!!\r\n Port:" + tooLong;
  if (!twice.empty()) return "SN BarCode is Duplicate , Please double check!!\r\n Port:" + twice;
  return {};
}

}  // namespace runstart
