/*
 * Brings a port-ordered copy of the serials into the form the drives take, then gathers three port
 * lists in one pass; the first list that is not empty decides the message.
 */
#include "run/BarCodeSerialCheck.h"

#include <algorithm>

#include "engine/rules/SerialNumberRule.h"

namespace runstart {

std::string BarCodeSerialRefusal(const std::vector<PortSerial>& serials) {
  std::vector<PortSerial> ordered = serials;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const PortSerial& a, const PortSerial& b) { return a.port < b.port; });
  // Normalized before any check, so the length limit and the comparison see the padded text, not
  // what was typed.
  for (PortSerial& entry : ordered) entry.serial = serial::BarCodeSerial(entry.serial);
  std::string badCharacter, tooLong, twice;
  for (const PortSerial& entry : ordered) {
    if (entry.serial.empty()) continue;
    const std::string bad = serial::BarCodeSerialBadCharacter(entry.serial);
    if (!bad.empty()) badCharacter += std::to_string(entry.port) + " (" + bad + ") ";
    else if (entry.serial.size() > kBarCodeSerialMaxBytes) tooLong += std::to_string(entry.port) + " ";
    // Ports are compared, not positions, so two entries of one port never clash. A serial already
    // listed above is still looked at here.
    const bool held = std::any_of(ordered.begin(), ordered.end(), [&](const PortSerial& other) {
      return other.port != entry.port && other.serial == entry.serial;
    });
    if (held) twice += std::to_string(entry.port) + " ";
  }
  if (!badCharacter.empty())
    return "SN BarCode holds a character no serial number record can carry, Please double check!!\r\n Port:" +
           badCharacter;
  if (!tooLong.empty())
    return "SN BarCode length is not correct (more than " + std::to_string(kBarCodeSerialMaxBytes) +
           " characters), Please double check!!\r\n Port:" + tooLong;
  if (!twice.empty()) return "SN BarCode is Duplicate , Please double check!!\r\n Port:" + twice;
  return {};
}

}  // namespace runstart
