// The bar-code serial numbers of the 24 tester ports, as the SN Setting (Bar
// Code) dialog saves them: one key "Port_No<n>" per port in [General Info] of the
// serial-number settings file. A port whose slot holds a drive must have a serial
// (else the save is refused with the list of such ports), and its serial is
// left-padded with "0" to 12 characters; other ports are stored as typed, blanks
// at either end cut from both. A serial holding a character no record of it can
// carry, longer than 20 characters, or one two ports hold (as the drives would
// report them) refuses the save with the list of its ports
// (run/BarCodeSerialCheck.h); nothing is cut.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "engine/rules/SerialNumberRule.h"

namespace mainpage {

inline constexpr int kBarCodePorts = 24;
inline constexpr size_t kBarCodePadTo = serial::kBarCodePadTo;

using BarCodeSerials = std::array<std::string, kBarCodePorts>;  // port 1 first

std::string BarCodeKey(int port);  // "Port_No<port>"

// The serial a drive takes from the text (serial::BarCodeSerial): trimmed, then
// left-padded with "0" to 12 characters; longer texts stay as they are.
std::string PadBarCodeSerial(const std::string& serial);

struct BarCodeSave {
  std::string refusal;    // the message box text, empty when the save goes on
  BarCodeSerials values;  // what is written, when not refused
};
BarCodeSave PrepareBarCodeSave(const BarCodeSerials& typed, const std::function<bool(int port)>& holdsDrive);

// Reads the 24 serials (trimmed) from the serial-number settings file, and writes
// them back as one locked, atomic change of that file.
BarCodeSerials ReadBarCodeSerials();
bool WriteBarCodeSerials(const BarCodeSerials& values);

}  // namespace mainpage
