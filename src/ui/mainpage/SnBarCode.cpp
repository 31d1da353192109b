/*
 * Checks, normalizes, loads and stores the bar-code serials of the tester ports.
 * PrepareBarCodeSave touches no file: it returns either a refusal text or the values that
 * WriteBarCodeSerials can then store. Port n sits at array index n - 1 throughout.
 */
#include "ui/mainpage/SnBarCode.h"

#include "device/StationHelpers.h"
#include "device/layouts/IdentifyLayout.h"
#include "engine/FormatText.h"
#include "engine/rules/SerialNumberRule.h"
#include "platform/Profile.h"
#include "run/BarCodeSerialCheck.h"

namespace mainpage {

namespace {

constexpr unsigned kSerialReadChars = 260;

}  // namespace

std::string BarCodeKey(int port) { return "Port_No" + std::to_string(port); }

std::string PadBarCodeSerial(const std::string& serial) { return serial::BarCodeSerial(serial); }

BarCodeSave PrepareBarCodeSave(const BarCodeSerials& typed, const std::function<bool(int)>& holdsDrive) {
  BarCodeSave save;
  std::string empty;
  for (int port = 1; port <= kBarCodePorts; ++port) {
    // Blanks alone count as empty. Ports without a drive may stay empty.
    if (holdsDrive(port) && identify::Trimmed(typed[static_cast<size_t>(port - 1)]).empty())
      empty += std::to_string(port) + " ";
  }
  if (!empty.empty()) {
    save.refusal = "Serial Numbers Empty \r\n Port:" + empty;
    return save;
  }
  std::vector<runstart::PortSerial> serials;
  for (int port = 1; port <= kBarCodePorts; ++port) {
    // Blanks at either end are no part of a serial: the drive reports its serial
    // without them.
    const std::string text = identify::Trimmed(typed[static_cast<size_t>(port - 1)]);
    // Only a port with a drive is padded, so an empty port without one stays empty instead of
    // turning into a row of zeros.
    save.values[static_cast<size_t>(port - 1)] = holdsDrive(port) ? PadBarCodeSerial(text) : text;
    serials.push_back({port, save.values[static_cast<size_t>(port - 1)]});
  }
  // A serial is never cut to fit, and no two ports hand out the same one.
  save.refusal = runstart::BarCodeSerialRefusal(serials);
  // A refused save hands back empty values, so no partly accepted set is left in the result.
  if (!save.refusal.empty()) save.values = {};
  return save;
}

BarCodeSerials ReadBarCodeSerials() {
  BarCodeSerials serials;
  const std::string file = SerialNumberFilePath();
  for (int port = 1; port <= kBarCodePorts; ++port)
    serials[static_cast<size_t>(port - 1)] =
        TrimText(plat::GetProfileString(kGeneralInfoSection, BarCodeKey(port), "", file, kSerialReadChars));
  return serials;
}

bool WriteBarCodeSerials(const BarCodeSerials& values) {
  // The 24 keys are set within a single edit of the file, so the ports change together rather than
  // through separate writes.
  return plat::EditProfileFile(SerialNumberFilePath(), [&](plat::ini::IniDocument& doc) {
    for (int port = 1; port <= kBarCodePorts; ++port)
      doc.Set(kGeneralInfoSection, BarCodeKey(port), values[static_cast<size_t>(port - 1)]);
    return true;
  });
}

}  // namespace mainpage
