// The one check of bar-code serials (SN Setting (Bar Code)'s Save, Start, the
// serial-scan form, the draw): a serial is what the drive will carry and report
// (trimmed, short ones padded with '0' to 12), holds only characters its field and
// every record of it can carry, fits the field, and no two ports hold one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rules/SerialNumberRule.h"
#include "run/BarCodeSerialCheck.h"

namespace {

using runstart::BarCodeSerialRefusal;
using runstart::PortSerial;

TEST(BarCodeSerialTest, TheSerialIsWhatTheDriveWillReport) {
  const struct {
    std::string text, serial;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"123", "000000000123"},
      {"000000000123", "000000000123"},
      {"123 ", "000000000123"},  // a trailing blank is no part of it
      {"\tQX0001\r\n", "000000QX0001"},
      {"QX 0001", "00000QX 0001"},  // a blank inside stays
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {"ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRSTU"},  // never cut: refused by length
  };
  for (const auto& c : cases) EXPECT_EQ(serial::BarCodeSerial(c.text), c.serial) << "[" << c.text << "]";
}

TEST(BarCodeSerialTest, CharactersNoRecordCanCarryAreNamed) {
  const struct {
    std::string serial, named;
  } cases[] = {
      {"QX-0001_A.B+C#(1)[2]", ""},
      {"QX 0001", ""},
      {"QX,0001", "','"},  // the results line's separator
      {"QX=0001", "'='"},  // the error log's key holds the serial
      {"QX\t0001", "TAB"},
      {"QX\x01", "0x01"},
      {"QX\x7F", "0x7F"},
      {"QX\xC3\xA9", "0xC3"},  // not ASCII: a character is no longer a byte
      {"QX\"1\"", "'\"'"},
      {"'QX'", "'''"},
      {"QX\\1", "'\\'"},
      {"QX/1", "'/'"},
      {"QX:1", "':'"},
      {"QX*1", "'*'"},
      {"QX?1", "'?'"},
      {"QX<1", "'<'"},
      {"QX>1", "'>'"},
      {"QX|1", "'|'"},
  };
  for (const auto& c : cases) EXPECT_EQ(serial::BarCodeSerialBadCharacter(c.serial), c.named) << c.serial;
}

TEST(BarCodeSerialTest, RefusalNamesThePortsOfWhatIsWrong) {
  const std::string badCharacter =
      "SN BarCode holds a character no serial number record can carry, Please double check!!\r\n Port:";
  const std::string tooLong =
      "SN BarCode length is not correct (more than 20 characters), Please double check!!\r\n Port:";
  const std::string twice = "SN BarCode is Duplicate , Please double check!!\r\n Port:";
  const struct {
    const char* what;
    std::vector<PortSerial> serials;
    std::string refusal;
  } cases[] = {
      {"distinct serials", {{1, "QX0001"}, {2, "QX0002"}, {3, ""}, {4, ""}}, ""},
      {"a comma", {{1, "QX0001"}, {3, "QX,0003"}}, badCharacter + "3 (',') "},
      {"a tab and a non-ASCII byte", {{5, "QX\t5"}, {2, "QX\xE9"}}, badCharacter + "2 (0xE9) 5 (TAB) "},
      {"21 characters", {{2, std::string(21, '7')}}, tooLong + "2 "},
      {"20 characters and a blank", {{2, std::string(20, '7') + " "}}, ""},
      {"a character before the length", {{1, std::string(21, '7')}, {2, "A,B"}}, badCharacter + "2 (',') "},
      {"the same serial twice", {{1, "QX0001"}, {4, "QX0001"}}, twice + "1 4 "},
      {"the same once padded", {{1, "123"}, {2, "000000000123"}}, twice + "1 2 "},
      {"the same but a trailing blank", {{3, "QX0000000007 "}, {1, "QX0000000007"}}, twice + "1 3 "},
      {"blank and empty are none", {{1, " "}, {2, ""}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BarCodeSerialRefusal(c.serials), c.refusal) << c.what;
}

}  // namespace
