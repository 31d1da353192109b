// The bar-code serial numbers of the ports as one line's drives take them: each
// fits the info block's serial field (at most 20 bytes, as the bar-code reader's
// bytes), and no two ports hold the same one (one drive, one serial). SN Setting
// (Bar Code) refuses its Save and Start refuses the run on what this finds; a
// serial is never cut to fit.
#pragma once

#include <string>
#include <vector>

namespace runstart {

inline constexpr size_t kBarCodeSerialMaxBytes = 20;

struct PortSerial {
  int port = 0;
  std::string serial;  // as stored (bytes); empty: none
};

// The refusal for `serials` (empty ones are not looked at), empty when each fits
// and none is held twice:
//   "SN BarCode length is not correct (more than 20 characters), Please double check!!\r\n Port:<n> ..."
//   "SN BarCode is Duplicate , Please double check!!\r\n Port:<n> <m> ..." (every port of a
//   serial held twice, in port order)
std::string BarCodeSerialRefusal(const std::vector<PortSerial>& serials);

}  // namespace runstart
