// Information services: custom firmware name, flash database lookup, the version
// record, and the mapping, scan-all and info-block reads on a simulated drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SlotEngineFixture.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SlotEngineFixture;
using simtest::SimTestLine;

// Checks the engine's information services by writing settings first, calling one service, then
// comparing its result and its report text. The name, flash database and version cases need no
// drive: their input is a set of table rows or a database file written by the test. The last drive
// cases declare a SimTestLine before the engine, so the engine is destroyed before the line it
// talks to. An expected failure is checked through Result() and through buffers filled beforehand
// with a known byte.
class InfoServiceTest : public SlotEngineFixture {};

TEST_F(InfoServiceTest, CustomFirmwareNameFromTheFileName) {
  // An empty reportLine means that the row expects no "File Name" text in the report; any other
  // text must appear there as a whole line.
  struct Case {
    const char* setName;
    const char* mpBinCode;
    const char* fileName;
    bool useSetName;
    const char* result;
    const char* reportLine;
  };
  // The name is built from the file's stem, without folder or extension. For the 16 characters
  // ABCDEFGH12345678 the result takes name[8] = 1, leaves out name[9] = 2, takes name[10] to
  // name[15] = 345678 and puts a 0 in front to reach eight characters: 01345678. The 21-character
  // stem gives only P and RSTU, so three zeros fill it up. A stem of 17 characters fits neither
  // form and yields an empty name.
  const Case cases[] = {
      {"", "ABCDEFGH12345678.bin", "", false, "01345678", ""},                       // 16: name[9] skipped
      {"", "D:\\FW\\QX7310\\ABCDEFGHIJKLMNOPQRSTU.BIN", "", false, "000PRSTU", ""},  // 21: name[16] skipped
      {"", "ABCDEFGHIJKLMNOPQ.bin", "", false, "", "The format of file Name is not correct!"},
      {"", "..\\ABCDEFGH12345678", "", false, "01345678", ""},           // no extension
      {"", "", "X:\\A.B\\ABCDEFGH12345678.bin", false, "01345678", ""},  // the caller's file name
      {"", "", "", false, "", "File Name is not empty!"},
      {"MYFW01", "ABCDEFGH12345678.bin", "", false, "MYFW01", ""},  // no file name: the set name
      {"MYFW01", "ABCDEFGH12345678.bin", "ZZ.bin", false, "01345678", ""},
      {"MYFW01", "ABCDEFGH12345678.bin", "ZZ.bin", true, "MYFW01", ""},
      {"", "ABCDEFGH12345678.bin", "", true, "", ""},  // asked for an empty set name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mpBinCode) + " / " + c.fileName);
    // The set name is used when useSetName is true or when the caller gives no file name.
    // Otherwise the name comes from ISP_MPBINCode, and the caller's file name is the source only
    // when that setting is empty: ZZ.bin beside ABCDEFGH12345678.bin still gives 01345678.
    SetParam("Options", "Set Firmware Name", c.setName);
    SetParam("Device Info", "ISP_MPBINCode", c.mpBinCode);
    auto engine = SlotEngine();
    EXPECT_EQ(engine->GetCustomFwName(c.useSetName, c.fileName), c.result);
    // Rows that follow the "File Name is not empty!" row again expect no such text, so the report
    // read here must not carry lines over from earlier rows.
    const std::string report = Report(1);
    if (*c.reportLine) EXPECT_NE(report.find(std::string("   ") + c.reportLine + " \r\n"), std::string::npos) << report;
    else EXPECT_EQ(report.find("File Name"), std::string::npos) << report;
  }
}

TEST_F(InfoServiceTest, FlashBinTypeFromTheFlashDatabase) {
  // The IDs and types are stored with mixed letter case and outer blanks on purpose. A lookup must
  // ignore both and return the type trimmed, so " TSB3D " comes back as TSB3D.
  WriteFile("Configuration/System/FlashInfo.ini",
            "[General Info]\r\nTotalCount=3\r\n"
            "[Flh_0]\r\nFlh_ID=98 3C 98 B3 76 72 08\r\nFlh_MPBinType= TSB3D \r\n"
            "[Flh_1]\r\nFlh_ID=  2c 84 64 54 a9 00 00  \r\nFlh_MPBinType=MU64\r\n"
            "[Flh_2]\r\nFlh_ID=45 3c a5 93 7e d0 0c\r\nFlh_MPBinType=SD7D\r\n"
            "[Flh_3]\r\nFlh_ID=ad de 14 ab 42 00 00\r\nFlh_MPBinType=HY\r\n");
  auto engine = SlotEngine();
  EXPECT_EQ(engine->FindFlashMPBinType("98 3c 98 b3 76 72 08"), "TSB3D");
  EXPECT_EQ(engine->FindFlashMPBinType("2C 84 64 54 A9 00 00"), "MU64");
  EXPECT_EQ(engine->FindFlashMPBinType("ad de 14 ab 42 00 00"), "");  // beyond TotalCount
  // An ID that no section holds gives an empty string rather than an error.
  EXPECT_EQ(engine->FindFlashMPBinType("00 00 00 00 00 00 00"), "");

  // The same engine is used after the file is rewritten, so a lookup has to read the database
  // again instead of keeping the first one.
  WriteFile("Configuration/System/FlashInfo.ini",
            "[General Info]\r\nTotalCount=2000000000\r\n[Flh_0]\r\nFlh_ID=98 3c\r\nFlh_MPBinType=X\r\n");
  // The search has to be bounded by the sections that exist: with one section and a count of two
  // billion, both the hit and the miss must return promptly.
  EXPECT_EQ(engine->FindFlashMPBinType("98 3C"), "X");
  EXPECT_EQ(engine->FindFlashMPBinType("11 22"), "");  // a hand-edited count does not run away
  WriteFile("Configuration/System/FlashInfo.ini", "[General Info]\r\nTotalCount=0\r\n[Flh_0]\r\nFlh_ID=98\r\n");
  EXPECT_EQ(engine->FindFlashMPBinType("98"), "");

  // Numbers with gaps (an entry deleted by hand): the count is of entries, in the
  // order of their numbers.
  WriteFile("Configuration/System/FlashInfo.ini",
            "[General Info]\r\nTotalCount=3\r\n"
            "[Flh_7]\r\nFlh_ID=77\r\nFlh_MPBinType=SEVEN\r\n"
            "[Flh_0]\r\nFlh_ID=00\r\nFlh_MPBinType=ZERO\r\n"
            "[Flh_2]\r\nFlh_ID=22\r\nFlh_MPBinType=TWO\r\n"
            "[Flh_9]\r\nFlh_ID=99\r\nFlh_MPBinType=NINE\r\n"
            "[Flh_x]\r\nFlh_ID=xx\r\nFlh_MPBinType=NONE\r\n");
  // Sorted by number the entries are 0, 2, 7 and 9, and a count of 3 admits the first three.
  // Taking the count as a limit on the number itself would lose entry 7.
  EXPECT_EQ(engine->FindFlashMPBinType("22"), "TWO");
  EXPECT_EQ(engine->FindFlashMPBinType("77"), "SEVEN");
  EXPECT_EQ(engine->FindFlashMPBinType("99"), "");  // the fourth entry, beyond the count
  EXPECT_EQ(engine->FindFlashMPBinType("xx"), "");  // no entry number
}

TEST_F(InfoServiceTest, VersionRecord) {
  // Byte 0 of the record combines a project number with flags: QX7310L gives 1, and a "_T" part
  // adds 0x80, hence 0x81. Bytes 1 and 2 are the two digit pairs after the V, byte 3 is the number
  // after "_T", and byte 4 comes from the end of the firmware file name, with 255 when none is
  // taken. V1234_T12 therefore reads 12, 34, 12.
  struct Case {
    const char* project;
    const char* build;
    const char* mpBin;
    std::vector<uint8_t> record;
  };
  const Case cases[] = {
      {"", "V0200", "", {0x00, 2, 0, 0, 255}},
      {"QX7310L", "V0201_T5", "", {0x81, 2, 1, 5, 255}},
      {"qx7310l", "V0201", "", {0x01, 2, 1, 0, 255}},
      {"TZ8840", "V1234_T12", "", {0x82, 12, 34, 12, 255}},
      {" RM5170 ", "V0300", "", {0x03, 3, 0, 0, 255}},
      {"KDW7310", "V0300", "", {0x04, 3, 0, 0, 255}},
      {"QX7310", "V0300", "", {0x00, 3, 0, 0, 255}},
      {"", "V0300", "D:\\bin\\A15002R01207.bin", {0x40, 3, 0, 0, 7}},  // R six from the end, ends in 07
      {"", "V0300", "D:\\bin\\A15002A01207.bin", {0x00, 3, 0, 0, 7}},
      {"", "V0300", "QX15003R1207.bin", {0x00, 3, 0, 0, 255}},
      {"", "V0300", "15002.bin  ", {0x00, 3, 0, 0, 2}},
      {"", "V", "", {0x00, 0, 0, 0, 255}},  // short texts read as empty
      {"", "V03", "", {0x00, 3, 0, 0, 255}},
      {"", "_T7", "", {0x00, 0, 0, 0, 255}},  // "_T" at the first character does not count
      {"", "V0300_T", "", {0x80, 3, 0, 0, 255}},
      {"", "", "abc", {0x00, 0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.project) + " " + c.build + " " + c.mpBin);
    // MPVersion is called on the class, without an engine, so it can only work from the settings
    // current at the call. All three are set for each row, which also clears what the row before
    // left.
    SetTool("MPVerProjectName", c.project);
    SetTool("BuildVersion", c.build);
    SetParam("Device Info", "ISP_MPBINCode", c.mpBin);
    // No row expects a 9, so a byte that MPVersion fails to write shows up as a mismatch.
    uint8_t record[5] = {9, 9, 9, 9, 9};
    CMPEngine::MPVersion(record);
    EXPECT_EQ(std::vector<uint8_t>(record, record + 5), c.record);
  }
}

TEST_F(InfoServiceTest, MappingScanAllAndInfoBlockOnTheDrive) {
  // The CE map 0x0305 has bits 0, 2, 8 and 9 set. The checks on the mapping bytes and on the scan
  // table below both follow from it.
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nce_map = 0x0305\nsysinfo.244 = 5A\n");
  auto engine = SlotEngine();
  ASSERT_TRUE(engine->GetSystemInfoMapping());
  // The first pad value is the byte planted through sysinfo.244; the second is not in the line's
  // text, so it is the simulated drive's own.
  EXPECT_EQ(engine->m_PadValue0, 0x5A);
  EXPECT_EQ(engine->m_PadValue1, 0x44);
  // The map is split with its low byte first: 0x0305 gives 0x05 and then 0x03.
  EXPECT_EQ(engine->m_Mapping0, 0x05);
  EXPECT_EQ(engine->m_Mapping1, 0x03);

  // The fill value differs from both an ID byte and the zero of an absent CE, so the checks prove
  // that the table was written.
  std::vector<uint8_t> table(512, 0xEE);
  ASSERT_TRUE(engine->GetScanAllFlashID(table.data()));
  // Each CE has eight bytes in the table. CE 0 and CE 2 are in the map and start with 0x98 at
  // offsets 0 and 16, while CE 1 is absent and reads 0 at offset 8. Offset 8 * 9 + 1 = 73 is the
  // second ID byte of CE 9.
  EXPECT_EQ(table[0], 0x98);
  EXPECT_EQ(table[8], 0x00);
  EXPECT_EQ(table[16], 0x98);
  EXPECT_EQ(table[8 * 9 + 1], 0x3C);

  std::vector<uint8_t> block(512);
  // Neighbouring bytes differ, and the cast wraps the product: i = 37 gives 259, stored as 3.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  // The flag chooses the direction: true writes the block to the drive, false reads it back into
  // the buffer.
  ASSERT_TRUE(engine->ReadWriteInfoBlock(block.data(), true));
  std::vector<uint8_t> back(512, 0);
  ASSERT_TRUE(engine->ReadWriteInfoBlock(back.data(), false));
  EXPECT_EQ(back, block);
}

TEST_F(InfoServiceTest, InfoBlockFailureRecordsOnlyItsMessage) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nstate = boot\n");
  auto engine = SlotEngine();
  // An earlier code is planted so the test can tell a replaced message from a replaced code: the
  // info block steps must overwrite the first and keep the second.
  engine->SetError("P_x01", "earlier");
  std::vector<uint8_t> block(512, 0);
  EXPECT_FALSE(engine->ReadWriteInfoBlock(block.data(), false));
  EXPECT_EQ(engine->Result().message, "Issue DirectReadInfoBlock Command Fail");
  EXPECT_EQ(engine->Result().code, "P_x01");
  EXPECT_FALSE(engine->ReadWriteInfoBlock(block.data(), true));
  EXPECT_EQ(engine->Result().message, "Issue DirectWriteInfoBlock Command Fail");
  // The failed step writes the report line itself, so a caller that reported it again would double
  // it.
  EXPECT_NE(Report(1).find("[ Fail ]  Error Message : Issue DirectWriteInfoBlock Command Fail \r\n"),
            std::string::npos);

  // These faults hit the system information and scan-all commands, which differ in what they
  // record: the mapping read sets a code and a message, the scan does not set a code.
  SimTestLine failing(
      "[line]\nslots = 1\n[slot 1]\nfault = vendor=0x13 -> status=2\nfault = vendor=0x15 -> status=2\n");
  auto other = SlotEngine();
  EXPECT_FALSE(other->GetSystemInfoMapping());
  EXPECT_EQ(other->Result().code, "I_x08");
  EXPECT_EQ(other->Result().message, "Issue GetSystemInfo Command Failed.");
  // The code has to be emptied first, or the I_x08 of the mapping read would hide whether the scan
  // sets one.
  other->ClearError();
  std::vector<uint8_t> table(512, 0xEE);
  EXPECT_FALSE(other->GetScanAllFlashID(table.data()));
  EXPECT_EQ(other->Result().code, "");
  // A failed scan leaves the caller's table as it was, so its contents say nothing about the drive
  // unless the call returned true.
  EXPECT_EQ(table, std::vector<uint8_t>(512, 0xEE));
}

TEST_F(InfoServiceTest, RawDump) {
  auto engine = SlotEngine();
  // The zero, the line-end bytes and 0x1A are values that a text-mode or string-based write could
  // change or stop at. The expected string is built with an explicit length for the same reason,
  // as its first byte is zero.
  const uint8_t bytes[] = {0x00, 0xFF, 0x0D, 0x0A, 0x1A};
  ASSERT_TRUE(engine->SaveBufferToFileRaw(".\\dump.bin", bytes, sizeof bytes));
  EXPECT_EQ(ReadFile("dump.bin"), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  // A missing folder is not created; the save returns false.
  EXPECT_FALSE(engine->SaveBufferToFileRaw(".\\no-such-folder\\dump.bin", bytes, sizeof bytes));
}

}  // namespace
