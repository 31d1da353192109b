/*
 * Makes display texts from two raw 512-byte blocks: one function decodes the identity strings, the
 * other formats the flash IDs and collects those that differ from the drive's.
 */
#include "ui/mainpage/FlashIdText.h"

#include <strings.h>

#include <cstdio>

#include "device/layouts/IdentifyLayout.h"

namespace mainpage {

IdentifyTexts DecodeIdentifyTexts(std::span<const uint8_t, 512> id) {
  IdentifyTexts t{identify::TrimmedText(id.data(), identify::kSerial),
                  identify::TrimmedText(id.data(), identify::kFwRevision),
                  identify::TrimmedText(id.data(), identify::kModel)};
  if (t.firmware.size() >= 4 && ::strncasecmp(t.firmware.c_str(), "SBFS", 4) == 0) t.firmware = " - -";
  // Tested last, so that it also replaces the " - -" set just above.
  if (t.serial.empty()) t = {"Not ROM Mode", "Not ROM Mode", "Not ROM Mode"};
  return t;
}

FlashIdTable BuildFlashIdTable(std::span<const uint8_t, 512> table, const std::string& driveFlashId,
                               const std::function<std::string(int)>& flashName) {
  FlashIdTable out;
  std::string mismatch[2];
  for (int i = 0; i < 16; ++i) {
    // Entries lie 8 bytes apart, but only their first 7 bytes are shown and compared.
    const uint8_t* e = table.data() + i * 8;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X %02X %02X %02X", e[0], e[1], e[2], e[3], e[4], e[5], e[6]);
    out.ids[i] = buf;
    if (::strcasecmp(buf, "00 00 00 00 00 00 00") == 0 || ::strcasecmp(buf, driveFlashId.c_str()) == 0) continue;
    const std::string name = flashName ? flashName(i) : std::string();
    // CE 0-7 belong to CH0 and 8-15 to CH1: CE 9 named X adds "9(X), " to CH1, with the trailing
    // comma kept.
    mismatch[i / 8] += name.empty() ? std::to_string(i) + ", " : std::to_string(i) + "(" + name + "), ";
  }
  if (!mismatch[0].empty()) out.error += "CH0: " + mismatch[0];
  if (!mismatch[1].empty()) out.error += "CH1: " + mismatch[1];
  return out;
}

}  // namespace mainpage
