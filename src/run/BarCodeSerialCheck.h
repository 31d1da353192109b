// The bar-code serial numbers of the ports as one line's drives take them
// (serial::BarCodeSerial: trimmed, short ones padded with '0' to 12): each holds
// only characters the drive's serial field and every record of it can carry
// (serial::BarCodeSerialBadCharacter), fits the field (at most 20 characters), and
// no two ports hold the same one as the drives would report them (one drive, one
// serial: "123" and "000000000123" are one). SN Setting (Bar Code) refuses its
// Save, Start refuses the run and the serial-scan form a scan on what this finds;
// a serial is never cut or changed to fit.
#pragma once

#include <string>
#include <vector>

#include "engine/rules/SerialNumberRule.h"

namespace runstart {

inline constexpr size_t kBarCodeSerialMaxBytes = serial::kFieldLength;  // the drive's serial field

struct PortSerial {
  int port = 0;
  std::string serial;  // as stored or typed (bytes); empty: none
};

// The refusal for `serials` (empty ones are not looked at), empty when each can be
// a drive's serial and none is held twice; the first of:
//   "SN BarCode holds a character no serial number record can carry, Please double
//    check!!\r\n Port:<n> (<character>) ..." (TAB, control and non-ASCII bytes,
//    , = " ' \ / : * ? < > |)
//   "SN BarCode length is not correct (more than 20 characters), Please double check!!\r\n Port:<n> ..."
//   "SN BarCode is Duplicate , Please double check!!\r\n Port:<n> <m> ..." (every port of a
//   serial held twice, in port order)
std::string BarCodeSerialRefusal(const std::vector<PortSerial>& serials);

}  // namespace runstart
