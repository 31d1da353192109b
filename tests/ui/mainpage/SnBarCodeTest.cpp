// The bar-code serials' save rule: refused ports, padding only for ports with drives.
#include "ui/mainpage/SnBarCode.h"

#include <gtest/gtest.h>

using namespace mainpage;

namespace {

TEST(SnBarCode, PaddingAndRefusal) {
  BarCodeSerials typed;
  typed[1] = "12345";               // port 2, drive: padded
  typed[2] = "54321 ";              // port 3, no drive: as typed, blanks cut
  typed[4] = std::string(20, '9');  // port 5, drive: long enough already
  typed[5] = "ABCDEFGHIJKL";        // port 6, drive: exactly 12
  const auto drives = [](int port) { return port == 2 || port == 5 || port == 6; };
  const BarCodeSave save = PrepareBarCodeSave(typed, drives);
  EXPECT_EQ(save.refusal, "");
  EXPECT_EQ(save.values[1], "000000012345");
  EXPECT_EQ(save.values[2], "54321");
  EXPECT_EQ(save.values[4], std::string(20, '9'));
  EXPECT_EQ(save.values[5], "ABCDEFGHIJKL");
  EXPECT_EQ(save.values[0], "");  // empty and without a drive: written empty

  // The serial a drive would take from a port without one counts as a serial:
  // the drive placed there would report the padded one.
  typed[2] = "12345";
  EXPECT_EQ(PrepareBarCodeSave(typed, drives).refusal, "SN BarCode is Duplicate , Please double check!!\r\n Port:2 3 ");

  typed[1].clear();
  typed[4].clear();
  EXPECT_EQ(PrepareBarCodeSave(typed, drives).refusal, "Serial Numbers Empty \r\n Port:2 5 ");
  EXPECT_EQ(BarCodeKey(24), "Port_No24");
}

}  // namespace
