// Preformat: the 1024-byte info-write block and the 512-byte burn-in parameter
// block byte by byte, the exact command blocks of both forms, and the waits on a
// simulated drive in virtual time (ready, error report in both wordings on the
// tester and the bridge path, no card, time-out), the DPS table and the time limit;
// every path of the step held whole in a golden file of commands and report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/GoldenFile.h"
#include "engine/GoldenLog.h"
#include "engine/ProgressTarget.h"
#include "engine/SimStepFixture.h"
#include "engine/formats/PreformatTables.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "support/TestFacts.h"

using enginetest::SimStepFixture;

namespace {

// Builds the expected bytes of the two preformat blocks by hand and compares them with the
// engine's, then runs the whole preformat against a simulated drive in slot 3. The block tests
// call the builders directly, so param.ini, drive facts and engine fields go straight into a
// buffer. The drive tests follow a block through the command log into the drive's info pages or
// burn-in parameters, and read the outcome from the engine's result and the report. The last test
// holds commands, report and progress of its paths in one golden file, in table order.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  // The bound asks for two characters, so a lone last digit is dropped: "52 4" gives just 0x52.
  for (size_t i = 0; i + 1 < text.size();) {
    // A space is skipped only where a pair would begin, so the two digits of a byte must stand
    // together: "5 2" gives 0x05 and loses the 2.
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // std::stoul throws on a pair such as "zz", so a mistyped table fails the test and does not
    // turn into a zero byte.
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// The default SMART attribute array, as the drive expects it.
const char* const kDefaultRows[] = {
    "01 32 0B 00 00 00 00 00 00 01 00 00 00 00 00 00", "05 32 13 00 00 00 00 00 02 03 00 00 00 00 00 00",
    "09 00 12 00 00 00 00 00 00 06 00 00 00 00 00 00", "0C 00 12 00 00 00 00 00 07 06 00 00 00 00 00 00",
    "A1 00 12 00 00 00 00 00 05 03 00 00 00 00 00 00", "A3 32 03 00 00 00 00 00 01 03 00 00 00 00 00 00",
    "A5 00 00 00 00 00 00 00 01 02 00 00 00 00 00 00", "A6 00 00 00 00 00 00 00 0B 02 00 00 00 00 00 00",
    "A7 00 00 00 00 00 00 00 02 02 00 00 00 00 00 00", "AC 00 12 00 00 00 00 00 02 05 00 00 00 00 00 00",
    "AD 00 22 00 00 00 00 00 02 07 00 00 00 00 00 00", "C0 00 12 00 00 00 00 00 08 06 00 00 00 00 00 00",
    "C2 00 23 00 00 03 00 03 00 08 00 00 00 00 00 00", "C4 00 00 00 00 00 00 00 02 03 00 00 00 00 00 00",
    "C6 00 12 00 00 00 00 00 01 00 00 00 00 00 00 00", "C7 32 0B 00 00 00 00 00 04 01 00 00 00 00 00 00",
    "F1 00 12 00 00 00 00 00 02 04 00 00 00 00 00 00", "F2 00 12 00 00 00 00 00 22 04 00 00 00 00 00 00",
};

// The first half is the caller's info page, which must have 512 readable bytes; the second half is
// the attribute array. Its 18 default rows of 16 bytes fill offsets 512 to 799, and everything
// from 800, the first free entry, to 1023 stays zero.
std::vector<uint8_t> ExpectedInfoWrite(const uint8_t* info) {
  std::vector<uint8_t> b(1024, 0);
  std::memcpy(b.data(), info, 512);
  for (size_t r = 0; r < 18; ++r) {
    std::vector<uint8_t> row = Hex(kDefaultRows[r]);
    std::memcpy(b.data() + 512 + 16 * r, row.data(), 16);
  }
  return b;
}

// Fills the page with values that repeat only after 256 bytes (byte 0 is 1, byte 1 is 8, byte 37
// is 260 cut to 4), so a copy that is off by a few bytes shows as a mismatch.
void FillInfo(CMPEngine& e) {
  for (int i = 0; i < 512; ++i) e.m_InfoBlockBuffer[i] = static_cast<uint8_t>(i * 7 + 1);
}

// Stands in front of each param.ini text written here, because WriteFile replaces the file whole
// and the controller type would otherwise be lost.
const std::string kBaseParam = "[Device Info]\r\nControllerType=QX7310\r\n";

}  // namespace

// The limit is a base by size times a factor by channels: 8 channels take the base as it is, 4
// double it, and the other counts here (2, 1 and 0) triple it. The base is 20 s up to 16384 MB and
// doubles with each doubling of the size, up to 1280 s above 524288 MB. So 32768 MB on 2 channels
// gives 40 x 3 = 120 s.
TEST(PreformatTables, TimeLimitBySizeAndChannels) {
  struct Row {
    // A bound belongs to the lower band: with 8 channels 524288 still gets 640 s, and 524289 gets
    // 1280 s.
    uint64_t mb;
    int channels;
    int seconds;
  } rows[] = {{16384, 4, 40},    {16385, 8, 40},    {32768, 2, 120},  {65536, 8, 80},
              {131072, 2, 480},  {262144, 4, 640},  {524288, 8, 640}, {524289, 8, 1280},
              {600000, 4, 2560}, {600000, 1, 3840}, {0, 0, 60}};
  for (const Row& r : rows) EXPECT_EQ(preformat::TimeLimitSeconds(r.mb, r.channels), r.seconds) << r.mb;
}

class PreformatBlockTest : public SimStepFixture {};

TEST_F(PreformatBlockTest, InfoWriteBlockWithToggleAndOverrides) {
  auto e = RunEngine();
  e->WriteReport("START", true);
  FillInfo(*e);
  // Filled with 0xEE so that bytes the builder does not clear, such as the unused entries from
  // offset 800 on, differ from the expected zeros.
  std::vector<uint8_t> block(1024, 0xEE);
  ASSERT_TRUE(e->BuildPreformatInfoBlock(block.data()));
  EXPECT_EQ(block, ExpectedInfoWrite(e->m_InfoBlockBuffer));

  // B7 from the catalogue into the first free entry (row 18), C2 (row 12) cleared,
  // then byte overrides of the array (hexadecimal).
  WriteFile("param.ini", kBaseParam +
                             "[Options]\r\nEnableSmartB7=1\r\nDisableSmartC2=1\r\nDisableSmartB7=1\r\n"
                             "[Smart_Array]\r\nByte_0=ff\r\nByte_511=1A\r\nByte_20=7\r\n");
  // Same engine and buffer, new param.ini: the builder reads the settings on each call and starts
  // again from the default array.
  ASSERT_TRUE(e->BuildPreformatInfoBlock(block.data()));
  std::vector<uint8_t> expected = ExpectedInfoWrite(e->m_InfoBlockBuffer);
  // Entry 12 lies at 512 + 16 x 12 = 704. B7 is expected in entry 18 and not in this freed one, so
  // its place is chosen before C2 goes.
  std::memset(expected.data() + 512 + 16 * 12, 0, 16);
  std::vector<uint8_t> b7 = Hex("B7 00 00 00 00 00 00 00 0B 02 00 00 00 00 00 00");
  std::memcpy(expected.data() + 512 + 16 * 18, b7.data(), 16);
  // Byte_n of the array lands at 512 + n: Byte_511 is the last byte of the block, and Byte_20,
  // given as 7, is byte 4 of entry 1.
  expected[512] = 0xFF;
  expected[1023] = 0x1A;
  expected[532] = 0x07;
  EXPECT_EQ(block, expected);

  // DisableSmartB7 acts before EnableSmartB7: on an array that already holds B7
  // (here through the first free entry after a first enable) only the first is cleared.
  WriteFile("param.ini", kBaseParam + "[Options]\r\nDisableSmartB7=1\r\n[Smart_Array]\r\nByte_16=B7\r\n");
  ASSERT_TRUE(e->BuildPreformatInfoBlock(block.data()));
  // Nothing of the previous file carries over: C2 is back and entry 18 is empty. Byte_16 is the
  // first byte of entry 1 and turns from 05 into B7 only after DisableSmartB7 has looked for it,
  // so the other 15 bytes of that entry survive.
  expected = ExpectedInfoWrite(e->m_InfoBlockBuffer);
  expected[528] = 0xB7;  // the override comes after the toggles
  EXPECT_EQ(block, expected);
}

TEST_F(PreformatBlockTest, InfoWriteBlockFromAnOutsideFile) {
  auto e = RunEngine();
  e->WriteReport("START", true);
  FillInfo(*e);
  std::vector<uint8_t> block(1024, 0);

  // A named file that cannot be loaded fails the build. There is no return to the default array,
  // even with a Byte_3 override at hand.
  WriteFile("param.ini", kBaseParam + "[Smart_Array]\r\nSmart_FileName=.\\smart\\none.bin\r\nByte_3=44\r\n");
  EXPECT_FALSE(e->BuildPreformatInfoBlock(block.data()));
  EXPECT_EQ(e->Result().code, "S_xMA");
  // The failure message shows the host path, while the report line checked at the end of this test
  // keeps the spelling of the setting.
  EXPECT_EQ(e->Result().message,
            "Load Outside Smart Array File: " + plat::ToHostPath(".\\smart\\none.bin") + " failed!!!");

  // A file of the wrong length is refused with a code of its own; it is neither padded nor used in
  // part.
  dir_.write("smart/short.bin", std::string(100, 'x'));
  WriteFile("param.ini", kBaseParam + "[Smart_Array]\r\nSmart_FileName=.\\smart\\short.bin\r\n");
  EXPECT_FALSE(e->BuildPreformatInfoBlock(block.data()));
  EXPECT_EQ(e->Result().code, "S_xMB");
  EXPECT_EQ(e->Result().message, "Smart Array File Size != 512 (100) !!!");

  std::string array(512, '\0');
  // Counts down from 255, so byte 3 is 252 (FC). Had the Byte_3 override of 44 been applied on top
  // of the file, the comparison below would catch it.
  for (int i = 0; i < 512; ++i) array[i] = static_cast<char>(255 - i % 256);
  dir_.write("smart/array.bin", array);
  WriteFile("param.ini", kBaseParam + "[Smart_Array]\r\nSmart_FileName=.\\smart\\array.bin\r\nByte_3=44\r\n");
  ASSERT_TRUE(e->BuildPreformatInfoBlock(block.data()));
  EXPECT_EQ(0, std::memcmp(block.data(), e->m_InfoBlockBuffer, 512));
  EXPECT_EQ(0, std::memcmp(block.data() + 512, array.data(), 512));  // the file replaces the override too
  EXPECT_TRUE(ReportHas("Modify Smart Array: from OutSide File .\\smart\\array.bin"));
}

TEST_F(PreformatBlockTest, RdtParameterBlockGolden) {
  WriteFile("param.ini",
            kBaseParam +
                "MP_BoardType=2\r\n"
                "[RDT]\r\nCycle=3\r\nCycle_SLC=5\r\nOnlyFirstLastBlock=1A\r\nonly_do_SDR=1\r\n"
                "SLC_ECC_threshold=28\r\nFrame_Read=2\r\nMultiPlane_CMD=3\r\nRDTGPIOmode=1\r\n"
                "RDT_MaxEraseBadBlkRatio=0\r\nRDT_MaxProgBadBlkRatio=150\r\n"
                "RDT_WrRdPattern0=A5A5A5A5\r\nRDT_WrRdPattern3=12345678\r\n"
                "SkipFLH_EraseTest_QX=1\r\nRDT_FLH_CacheTest=1\r\nTimeOutLimit_QX=3\r\n"
                "RDT_Plane_MaxBadBlkRatio_QX=40\r\nRDT_SLC_BLK_Ratio_QX=0\r\nRDT_MaxReadBadBlkRatio=101\r\n"
                "Special_Test_Cycle=10\r\nECCLoginterval=2\r\nStart_Select_Block=100\r\n"
                "End_Select_Block=199\r\nECC_bit=40\r\nSpecial_Test_Wait_Time=5\r\n"
                "SLC_Special_Test_Cycle=4\r\nSLC_Start_Select_Block=10\r\nSLC_End_Select_Block=19\r\n"
                "SLC_Special_Test_Wait_Time=9\r\nMLC_Enable_PortID=1\r\n"
                "[02_RDT]\r\nRDT_DynamicCE_En=1\r\n"
                "[Options]\r\nCHCEMap=F0F\r\n");
  auto e = RunEngine();
  e->WriteReport("START", true);
  TestFacts::Drive(*e).serialNumber = "SN12345";
  // Info bytes 7 to 17 reappear as one run at offsets 54 to 64 of the parameter block: 11 22, then
  // 30 to 38.
  e->m_InfoBlockBuffer[7] = 0x11;
  e->m_InfoBlockBuffer[8] = 0x22;
  for (int i = 0; i < 9; ++i) e->m_InfoBlockBuffer[9 + i] = static_cast<uint8_t>(0x30 + i);
  e->m_InfoBlockBuffer[237] = 0xA1;
  e->m_InfoBlockBuffer[238] = 0xA2;
  e->m_InfoBlockBuffer[263] = 0xA3;
  TestFacts::Drive(*e).systemInfo.channelCount = 2;
  // Scan values take two bytes each, low byte first, so 0x8005 is expected as 05 80 at offset 308.
  // The two read values come before the two write values.
  e->ScanValueRe[0] = 0x8005;
  e->ScanValueRe[1] = 0x12;
  e->ScanValueWr[0] = 0x33;
  e->ScanValueWr[1] = 0x44;
  e->m_ReadMaxDuty[0] = 0x1FF;
  e->m_ReadMaxDuty[1] = 7;
  e->m_PadValue0 = 0x21;
  e->m_PadValue1 = 0x300;
  TestFacts::Drive(*e).systemInfo.tlc = 1;
  TestFacts::Drive(*e).systemInfo.geometryFactor = 3;

  // The builder has to clear the 512 bytes itself, since the expected block is zero wherever
  // nothing below writes to it.
  std::vector<uint8_t> b(512, 0xEE);
  ASSERT_TRUE(e->BuildRdtParameterBlock(b.data(), true));

  std::vector<uint8_t> x(512, 0);
  auto put = [&](size_t at, const std::string& hex) {
    std::vector<uint8_t> v = Hex(hex);
    std::memcpy(x.data() + at, v.data(), v.size());
  };
  put(0, "52 44 54 01");               // "RDT", flash test on
  put(4, "03 00 00 00 03 00 00 00");   // h + 1 = 3; SLC (5 + 1) / 2 = 3
  put(12, "02 00 00 00 0F 00 00 00");  // h = 2; start_wait_time 15
  put(20, "1A 00 FF FF 00 01");        // first/last block; ECC threshold not given; reverse test (Cycle > 1)
  put(26, "00 04 00 01 28 00");        // interface and clock of the burn-in mode; SDR off; burn-in flag; SLC ECC
  // ATA order swaps the bytes of each pair, so "SN" becomes 4E 53. The last character, 5, is
  // paired with a zero and gives 00 35; spaces then fill the field to 20 bytes.
  put(32, "4E 53 32 31 34 33 00 35 20 20 20 20 20 20 20 20 20 20 20 20");  // "SN12345" in ATA order
  put(54, "11 22 30 31 32 33 34 35 36 37 38 02 03 01");
  x[237] = 0xA1;
  x[238] = 0xA2;
  x[263] = 0xA3;
  put(308, "05 80 12 00 33 00 44 00 21");  // scan values; pad value 0x300 does not fit and is left 0
  put(386, "FF 07");
  put(416, "0F 0F 64 64");  // CE map; erase and program ratios 0 and 150 sent as 100
  // Six patterns of four bytes, low byte first, so 12345678 goes out as 78 56 34 12. The ones the
  // recipe does not give (1, 2, 4 and 5) are sent as FF.
  put(432, "A5 A5 A5 A5 FF FF FF FF FF FF FF FF 78 56 34 12 FF FF FF FF FF FF FF FF");
  put(456, "C4 31 00 00 02 28 64 64");  // flags 0x31C4; board type; plane 40; SLC 0 -> 100; read 101 -> 100
  // Cycle 10 and log interval 2 come first, then the quantity, which counts both ends: 199 - 100 +
  // 1 = 100. After it stand start 100, end 199 (C7), ECC 40 (28), the random flag 0 and wait time
  // 5.
  put(464, "0A 00 02 00 64 00 64 00 C7 00 28 00 05");
  // The SLC fields have another order: wait time 9, cycle 4, a log interval of 1 because none is
  // given, quantity 19 - 10 + 1 = 10, start 10 and end 19 (13).
  put(478, "09 00 04 01 0A 00 0A 00 13 00 01");
  EXPECT_EQ(b, x);
  EXPECT_TRUE(ReportHas("     Setting ECC threshold= 0xffff"));
  EXPECT_TRUE(ReportHas("     Record SN on Log: SN12345"));
  EXPECT_TRUE(ReportHas("Set CE Map: F0F"));
  EXPECT_TRUE(ReportHas("RDT Max bad block ratio per plane: 40"));
}

TEST_F(PreformatBlockTest, RdtParameterBlockRules) {
  struct Case {
    // Cycle sets two counts: 3 gives 3 at offset 4 and 2 at offset 12, and an absent key counts as
    // 1 and gives 2 and 1. With 0 both are zero, so the one at offset 4 is not simply the other
    // plus one.
    const char* rdt;
    // The special tests depend on it: Special_Test_Cycle=2 fills the bytes from 464 on for a TLC
    // drive and leaves them zero for another.
    bool tlc;
    size_t at;
    // Only as many bytes as the row lists are compared, so a row cannot fail through a field it
    // does not name.
    const char* bytes;  // expected bytes at `at`
  } cases[] = {
      {"Cycle=3\r\n", false, 4, "03 00 00 00 00 00 00 00 02 00 00 00"},
      {"Cycle=0\r\n", false, 4, "00 00 00 00 00 00 00 00 00 00 00 00"},
      {"Cycle=2\r\n", false, 25, "01"},
      {"Cycle=1\r\nRDT_Reverse_Test=0\r\n", false, 25, "00"},
      {"", false, 4, "02 00 00 00 00 00 00 00 01 00 00 00"},  // Cycle defaults to 1
      {"RDT_MaxEraseBadBlkRatio=50\r\nRDT_MaxProgBadBlkRatio=100\r\n", false, 418, "32 64"},
      {"RDT_MaxReadBadBlkRatio=-3\r\n", false, 463, "64"},
      {"MultiPlane_CMD=4\r\nMultiplan_Enable=1\r\n", false, 66, "01"},
      {"only_do_Flash=1\r\n", false, 3, "00"},
      {"FLH_ReadRetryTest_QX=0\r\nSkipFLH_SortCheck_QX=1\r\n", false, 456, "01 00 00 00"},
      {"ECC_threshold=3C\r\n", false, 22, "3C 00"},
      // Random blocks: the quantity is Block_Quantity and the range is 0.
      {"Special_Test_Cycle=2\r\nRandom_Block=1\r\nBlock_Quantity=7\r\nStart_Select_Block=5\r\nEnd_Select_Block=9\r\n",
       true, 464, "02 00 01 00 07 00 00 00 00 00 00 01"},
      // The SLC special test alone: ECC_bit and Random_Block as for the TLC test, its own
      // quantity, no range with random blocks.
      {"SLC_Special_Test_Cycle=6\r\nRandom_Block=1\r\nECC_bit=9\r\nSLC_Block_Quantity=12\r\n"
       "SLC_Start_Select_Block=5\r\nSLC_End_Select_Block=9\r\nSLC_ECCLoginterval=3\r\nSLC_Special_Test_Wait_Time=4\r\n",
       true, 464, "00 00 00 00 00 00 00 00 00 00 09 01 00 00 04 00 06 03 0C 00 00 00 00 00"},
      // Special tests are for TLC drives only.
      {"Special_Test_Cycle=2\r\nStart_Select_Block=5\r\nEnd_Select_Block=9\r\n", false, 464, "00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    WriteFile("param.ini", kBaseParam + "[RDT]\r\n" + c.rdt);
    auto e = RunEngine();
    TestFacts::Drive(*e).systemInfo.tlc = c.tlc ? 1 : 0;
    TestFacts::Drive(*e).systemInfo.geometryFactor = 1;
    std::vector<uint8_t> b(512, 0);
    ASSERT_TRUE(e->BuildRdtParameterBlock(b.data(), false)) << c.rdt;
    std::vector<uint8_t> want = Hex(c.bytes);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + c.at, b.begin() + c.at + want.size()), want) << c.rdt;
  }

  // Special tests that would log more than 200,000 entries are refused.
  WriteFile("param.ini", kBaseParam +
                             "[RDT]\r\nSpecial_Test_Cycle=10\r\nStart_Select_Block=0\r\nEnd_Select_Block=999\r\n"
                             "SLC_Special_Test_Cycle=1\r\nSLC_Start_Select_Block=0\r\nSLC_End_Select_Block=1\r\n"
                             "ECCLoginterval=0\r\n");
  // The first test alone comes to exactly 200,000, which is still allowed; the 40 entries of the
  // SLC test push the sum over, so both have to be added before the check. An ECCLoginterval of 0
  // leaves the count undivided.
  auto e = RunEngine();
  e->WriteReport("START", true);
  TestFacts::Drive(*e).systemInfo.tlc = 1;
  TestFacts::Drive(*e).systemInfo.geometryFactor = 20;  // 1000 x 20 x 10 = 200,000, plus 2 x 20 x 1
  std::vector<uint8_t> b(512, 0);
  EXPECT_FALSE(e->BuildRdtParameterBlock(b.data(), false));
  EXPECT_EQ(e->Result().code, "M_F55");
  EXPECT_EQ(e->Result().message, "Log quantity too much !!");
}

// Works in slot 3 throughout: the line text, the engine, the drive and the log have to name the
// same slot, or the checks would read one that never ran the step.
class PreformatSimTest : public SimStepFixture {
 protected:
  // The pattern is filled in before the step, because the preformat takes the info page from the
  // engine's buffer and not from the drive.
  std::unique_ptr<CMPEngine> Engine(simtest::SimTestLine& line) {
    auto e = SlotEngine(line, 3);
    FillInfo(*e);
    return e;
  }
  // Picks vendor writes with sub-operation 08, which leaves out the DPS table's own write. The
  // protocol in byte 3 is not tested here, so a block with a wrong one is still returned and fails
  // the byte comparison in the test.
  static std::vector<sim::LoggedCommand> Preformats(simtest::SimTestLine& line) {
    std::vector<sim::LoggedCommand> out;
    for (const auto& c : line.slot(3).Log().Entries())
      if (c.cdb[0] == 0x08 && c.cdb[1] == 0xF2 && c.cdb[2] == 0x71 && c.cdb[4] == 0x31 && c.cdb[5] == 0x08)
        out.push_back(c);
    return out;
  }
};

TEST_F(PreformatSimTest, InfoFormStoresBlockSmartArrayAndDpsTable) {
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester"));
  auto e = Engine(line);
  // These facts choose the table together: a drive with the DPS feature, TLC flash and die
  // capacity code 4 gets the TLC 128G data.
  TestFacts::Drive(*e).systemInfo.dpsTable = 1;
  TestFacts::Drive(*e).systemInfo.tlc = 1;
  TestFacts::Drive(*e).systemInfo.dieCapacityCode = 4;
  // The bar starts at 10 and the step is given a share of 10, so it has to end above 10 and no
  // further than 20.
  CProgressPosition progress(10);
  const uint64_t start = line.clock().NowMs();
  ASSERT_TRUE(e->DoPreFormat(true, &progress, 10, false, true)) << e->Result().message;

  // The command block: protocol 9, vendor write 31, sub-operation 08, count 2,
  // [7] the wait-busy flag, [8] 10, [9] 2 (info write), 1024 bytes out.
  auto sent = Preformats(line);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sim::HexBytes(sent[0].cdb.data(), 16), "08 F2 71 09 31 08 02 01 10 02 A0 02 00 00 00 00");
  EXPECT_EQ(sent[0].length, 1024u);

  const sim::DriveState& d = Drive(line, 3);
  std::vector<uint8_t> expected = ExpectedInfoWrite(e->m_InfoBlockBuffer);
  // The 1024 bytes sent arrive as two pages of 512, the info page as 0 and the attribute array as
  // 1. Page 3 is filled by a separate write after the preformat.
  EXPECT_EQ(d.infoPages.at(0), std::vector<uint8_t>(expected.begin(), expected.begin() + 512));
  EXPECT_EQ(d.infoPages.at(1), std::vector<uint8_t>(expected.begin() + 512, expected.end()));
  ASSERT_EQ(d.infoPages.at(3).size(), 2048u);
  EXPECT_EQ(0, std::memcmp(d.infoPages.at(3).data(), preformat::DpsTableData(preformat::DpsTable::Tlc128G), 2048));
  EXPECT_TRUE(ReportHas("Write DPS Table: DPS_Data_TLC_128G done."));
  EXPECT_TRUE(ReportHas("PreFormat Polling Status:"));
  EXPECT_TRUE(ReportHas("     status:0x50, ErrorCase:0x00"));
  EXPECT_TRUE(ReportHas("PreFormat Polling end."));
  EXPECT_NE(Report().find("PreFormat-WriteInfo process OK.- Total take "), std::string::npos);
  // Polled once a second while the drive was busy for 3 s.
  EXPECT_GE(d.features.statusPolls, 1);
  // Less than 3000 ms would mean that the step returned while the drive was still busy.
  EXPECT_GE(line.clock().NowMs() - start, 3000u);
  EXPECT_GT(progress.GetPos(), 10);
  EXPECT_LE(progress.GetPos(), 20);
}

TEST_F(PreformatSimTest, BurnInFormKeepsTheParameterBlock) {
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester"));
  WriteFile("param.ini", kBaseParam + "[RDT]\r\nCycle=5\r\n[Options]\r\nskip_write_DPSTable=1\r\n");
  auto e = Engine(line);
  TestFacts::Drive(*e).serialNumber = "SIMSN-3";
  // These facts would bring the MLC 128G table, as the next test shows, so page 3 is missing here
  // because of skip_write_DPSTable.
  TestFacts::Drive(*e).systemInfo.dpsTable = 1;
  TestFacts::Drive(*e).systemInfo.mlc = 1;
  TestFacts::Drive(*e).systemInfo.dieCapacityCode = 4;
  ASSERT_TRUE(e->DoPreFormat(false, nullptr, 5, true, false)) << e->Result().message;
  auto sent = Preformats(line);
  ASSERT_EQ(sent.size(), 1u);
  // Against the info form the transfer shrinks from 1024 to 512 bytes, so the counts in bytes 6
  // and 11 drop from 02 to 01. The wait flag in byte 7 is 0, and byte 9 is 00 in place of 02.
  EXPECT_EQ(sim::HexBytes(sent[0].cdb.data(), 16), "08 F2 71 09 31 08 01 00 10 00 A0 01 00 00 00 00");
  EXPECT_EQ(sent[0].length, 512u);
  const sim::DriveState& d = Drive(line, 3);
  ASSERT_EQ(d.features.rdtParameters.size(), 512u);
  std::vector<uint8_t> block(512, 0);
  // Built again from the same engine and settings, with true as in the DoPreFormat call, so the
  // comparison shows that the block reaches the drive unchanged. Whether its content is right is
  // for the block tests to tell.
  ASSERT_TRUE(e->BuildRdtParameterBlock(block.data(), true));
  EXPECT_EQ(d.features.rdtParameters, block);
  EXPECT_EQ(d.infoPages.count(3), 0u);  // skip_write_DPSTable
  EXPECT_NE(Report().find("PreFormat process OK.- Total take "), std::string::npos);
}

// The DPS table follows a good preformat of either form.
TEST_F(PreformatSimTest, BurnInFormWritesTheDpsTableToo) {
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester"));
  WriteFile("param.ini", kBaseParam + "[RDT]\r\nCycle=5\r\n");
  auto e = Engine(line);
  TestFacts::Drive(*e).systemInfo.dpsTable = true;
  TestFacts::Drive(*e).systemInfo.mlc = true;
  TestFacts::Drive(*e).systemInfo.dieCapacityCode = 4;
  ASSERT_TRUE(e->DoPreFormat(false, nullptr, 5, true, false)) << e->Result().message;
  EXPECT_EQ(Drive(line, 3).infoPages.count(3), 1u);
  EXPECT_TRUE(ReportHas("Write DPS Table: DPS_Data_MLC_128G done."));
}

// How the wait ends, for each form of waiting and each transport.
TEST_F(PreformatSimTest, PollingOutcomes) {
  struct Case {
    const char* name;
    bool u2a;
    // True polls the drive and logs its status; false waits on the card state. The two word the
    // same failure differently, so error cases and time-outs appear in both forms.
    bool waitBusy;
    // In order: busy time in ms, final status, error case, then three numbers for the place of the
    // error. Polling reports the first of the three, the card-state wait the other two: 3, 1, 2
    // shows as CE=0x03 in one and as CE Index=0x1, Unit Index=0x2 in the other.
    sim::PreformatPlan plan;
    const char* code;  // empty: passes
    const char* message;
    std::vector<std::string> lines;  // report lines expected
  } cases[] = {
      {"ready, polling", false, true, {2500, 0x50, 0, 0, 0, 0}, "", "", {"PreFormat Polling end."}},
      {"ready, card state", false, false, {2500, 0x50, 0, 0, 0, 0}, "", "", {}},
      {"ready, bridge", true, true, {2500, 0x50, 0, 0, 0, 0}, "", "", {"PreFormat Polling end."}},
      {"error case while polling",
       false,
       true,
       {2000, 0x50, 0x82, 3, 1, 2},
       "F_H07",
       "Issue PreFormat-WriteInfoBlock Command Failed !!!",
       {"CE=0x03, Error Case=0x82", "ECC Status- ECC error.", "find system blk fail- not enough good blk.",
        "     status:0x50, ErrorCase:0x82"}},
      {"error case through the bridge",
       true,
       true,
       {2000, 0x50, 0x41, 2, 1, 2},
       "F_H07",
       "Issue PreFormat-WriteInfoBlock Command Failed !!!",
       {"CE=0x02, Error Case=0x41", "Erase page- not finding good block but get an empty page.",
        "Erase CMD fail-\toccur error when Erase CMD."}},
      // Error case 0xFF: not enough good blocks, read in the form of the path in use.
      {"good blocks not enough",
       false,
       true,
       {2000, 0x50, 0xFF, 1, 0, 0},
       "F_H07",
       "Issue PreFormat-WriteInfoBlock Command Failed !!!",
       {"GoodBlock Not enough !!!"}},
      {"good blocks not enough through the bridge",
       true,
       true,
       {2000, 0x50, 0xFF, 1, 0, 0},
       "F_H07",
       "Issue PreFormat-WriteInfoBlock Command Failed !!!",
       {"GoodBlock Not enough !!!"}},
      {"error case after the card-state wait",
       false,
       false,
       {2000, 0x50, 0x88, 3, 1, 2},
       "F_H07",
       "Issue PreFormat-WriteInfoBlock Command Failed , ErrorCondition= 0x88 ",
       {"   error occur when executing BBT block", "   find system block fail, not enough good block",
        "CE Index=0x1, Unit Index=0x2"}},
      {"error case after the card-state wait, bridge",
       true,
       false,
       {2000, 0x50, 0x10, 0, 5, 6},
       "F_H07",
       "Issue PreFormat-WriteInfoBlock Command Failed , ErrorCondition= 0x10 ",
       {"   occur error when Program CMD", "CE Index=0x5, Unit Index=0x6"}},
      {"51 without an error case",
       false,
       false,
       {2000, 0x51, 0, 0, 0, 0},
       "F_H07",
       "Issue PreFormat-WriteInfoBlock Command Failed , ErrorCondition= 0x00 ",
       {}},
      {"no card", false, false, {1200, 0x00, 0, 0, 0, 0}, "F_H07", "Pretest Fail , Card State Is 0x00", {}},
      {"card state FF", false, false, {1200, 0xFF, 0, 0, 0, 0}, "F_H07", "Pretest Fail , Card State Is 0xFF", {}},
      {"time-out, polling", false, true, {400000, 0x50, 0, 0, 0, 0}, "F_H08", "PreFormat Timeout", {}},
      {"time-out, card state", false, false, {400000, 0x50, 0, 0, 0, 0}, "F_H08", "Pretest Flash Timeout", {}},
  };
  for (const auto& [c, kind] : simtest::OnTheirLines(cases)) {
    SCOPED_TRACE(std::string(c.name) + " " + simtest::KindName(kind));
    simtest::SimTestLine line(enginetest::SimLineText(3, c.u2a ? "u2a" : "tester"), kind);
    Drive(line, 3).features.preformat = c.plan;
    auto e = Engine(line);
    // 65536 MB has a base of 80 s, which 4 channels double. The time-out plans keep the drive busy
    // for 400 s, well beyond the limit, and the other plans for 2.5 s at most.
    TestFacts::Drive(*e).systemInfo.physicalSizeMB = 65536;
    TestFacts::Drive(*e).systemInfo.channelCount = 4;  // 160 s
    const uint64_t start = line.clock().NowMs();
    const bool ok = e->DoPreFormat(true, nullptr, 10, false, c.waitBusy);
    EXPECT_EQ(ok, std::string(c.code).empty());
    if (!ok) {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
      EXPECT_NE(Report().find("[ Fail ]"), std::string::npos);
    }
    for (const std::string& l : c.lines) EXPECT_TRUE(ReportHas(l)) << l;
    // A time-out may come only after the full 160 s, and within 10 s of it, which leaves room for
    // the commands around the wait.
    if (std::string(c.code) == "F_H08") {
      const uint64_t waited = line.clock().NowMs() - start;
      EXPECT_GT(waited, 160000u);
      EXPECT_LT(waited, 170000u);
    }
  }
}

TEST_F(PreformatSimTest, RefusedCommandDecodesTheCardState) {
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\nfault = vendor=0x08 -> status=2\n"));
  auto e = Engine(line);
  EXPECT_FALSE(e->DoPreFormat(false, nullptr, 5, false, true));
  EXPECT_EQ(e->Result().code, "F_H07");
  EXPECT_EQ(e->Result().message, "Issue PreFormat RDT Command Failed !!!");
  // The registers are those the access key left (count 1, LBA low 1).
  EXPECT_TRUE(ReportHas("CE=0x01, Error Case=0x01"));
  EXPECT_TRUE(ReportHas("Erase page- not finding good block but get an empty page."));

  // The access key fails twice: tester reset between the tries, letter H.
  simtest::SimTestLine locked(enginetest::SimLineText(3, "tester", "[slot 3]\nkey_refused = yes\n"));
  auto k = Engine(locked);
  EXPECT_FALSE(k->DoPreFormat(true, nullptr, 5, false, true));
  EXPECT_EQ(k->Result().code, "I_H02");
  EXPECT_EQ(k->Result().message, "Issue AP_Key Failed before PreFormat !!!");
  // One reset for two failed tries: it stands between them and is not repeated after the second.
  EXPECT_EQ(locked.slot(3).Log().CountPrefix({0x08, 0xF2, 0x90}), 1u);
}

// Every path of the preformat, held whole: the commands the slot saw and the
// report it wrote, for each form and wait, recipe choice and flash kind, and the
// failures on the way. One golden file holds the cases in the table's order.
TEST_F(PreformatSimTest, GoldenPathsByRecipeAndFlashKind) {
  // The facts that choose the DPS table. kSlc has the feature but is neither TLC nor MLC, so no
  // table fits it; kNoDps is TLC without the feature. The step passes for both.
  struct Kind {
    bool dpsTable;
    bool tlc;
    bool mlc;
    int dieCapacityCode;
  };
  constexpr Kind kTlc128{true, true, false, 4};
  constexpr Kind kTlc64{true, true, false, 3};
  constexpr Kind kMlc128{true, false, true, 4};
  constexpr Kind kSlc{true, false, false, 4};
  constexpr Kind kNoDps{false, true, false, 4};
  struct Case {
    const char* name;
    const char* mode;  // "tester" or "u2a"
    bool writeInfo;
    bool waitBusy;
    // Joined directly to kBaseParam, so a key without a section header of its own would fall under
    // [Device Info].
    const char* params;  // param.ini text after [Device Info]
    // A fault can be aimed by count: at=2 lets the key before the preformat through and refuses
    // the one before the DPS table. With times=5 the step still passes, by way of a tester reset.
    const char* slot;    // scenario keys of the slot
    Kind kind;
    const char* code;  // empty: passes
    const char* message;
  } cases[] = {
      {"info, polling, TLC 128G", "tester", true, true, "", "", kTlc128, "", ""},
      {"info, card state, TLC 64G", "tester", true, false, "[Options]\r\nEnableSmartB7=1\r\n", "", kTlc64, "", ""},
      {"info, polling, MLC 128G, bridge", "u2a", true, true, "", "", kMlc128, "", ""},
      {"info, DPS table skipped", "tester", true, true, "[Options]\r\nskip_write_DPSTable=1\r\n", "", kTlc128, "", ""},
      {"info, no DPS table for the kind", "tester", true, false, "", "", kSlc, "", ""},
      {"info, drive without DPS table", "tester", true, true, "", "", kNoDps, "", ""},
      {"burn-in, card state, TLC 128G", "tester", false, false, "[RDT]\r\nCycle=2\r\n", "", kTlc128, "", ""},
      {"burn-in, polling, MLC 128G, bridge", "u2a", false, true, "", "", kMlc128, "", ""},
      {"burn-in, DPS table skipped", "tester", false, false, "[Options]\r\nskip_write_DPSTable=1\r\n", "", kMlc128, "",
       ""},
      {"info, command refused", "tester", true, true, "", "fault = vendor=0x08 -> status=2\n", kTlc128, "F_H07",
       "Issue PreFormat-WriteInfoBlock Command Failed !!!"},
      {"burn-in, command refused, bridge", "u2a", false, false, "", "fault = vendor=0x08 -> status=2\n", kTlc128,
       "F_H07", "Issue PreFormat RDT Command Failed !!!"},
      {"burn-in, error case after the card-state wait", "tester", false, false, "", "preformat_error = 24 01 02 03\n",
       kTlc128, "F_H07", "Issue PreFormat-WriteInfoBlock Command Failed , ErrorCondition= 0x24 "},
      {"key refused once", "tester", true, true, "", "fault = key -> status=2\n", kTlc128, "", ""},
      {"key refused through every retry, tester reset", "tester", true, false, "", "fault = key times=5 -> status=2\n",
       kTlc128, "", ""},
      {"key refused on the bridge", "u2a", true, true, "", "fault = key times=always -> status=2\n", kTlc128, "I_H01",
       "Issue AP_Key Failed before PreFormat !!!"},
      {"key refused before the DPS table", "tester", true, true, "", "fault = key at=2 times=always -> status=2\n",
       kTlc128, "I_H01", "Issue AP_Key Failed before PreFormat !!!"},
      {"DPS table refused", "tester", false, true, "", "fault = vendor=0x25 -> status=2\n", kMlc128, "I_H10",
       "Issue Write Info Block Command Fail(DPS Table)"},
  };
  // Gathers the text of all rows for a single comparison after the loop, so adding, moving or
  // renaming a row changes the golden file.
  std::string all;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("param.ini", kBaseParam + c.params);
    simtest::SimTestLine line(enginetest::SimLineText(3, c.mode, std::string("[slot 3]\n") + c.slot));
    auto e = Engine(line);
    TestFacts::Drive(*e).systemInfo.physicalSizeMB = 65536;
    TestFacts::Drive(*e).systemInfo.channelCount = 4;
    TestFacts::Drive(*e).systemInfo.dpsTable = c.kind.dpsTable;
    TestFacts::Drive(*e).systemInfo.tlc = c.kind.tlc;
    TestFacts::Drive(*e).systemInfo.mlc = c.kind.mlc;
    TestFacts::Drive(*e).systemInfo.dieCapacityCode = c.kind.dieCapacityCode;
    CProgressPosition progress(40);
    // The form decides the other arguments: the info write gets a progress share of 10 without the
    // burn-in flag, the parameter form a share of 5 with it.
    const bool ok = e->DoPreFormat(c.writeInfo, &progress, c.writeInfo ? 10 : 5, !c.writeInfo, c.waitBusy);
    EXPECT_EQ(ok, std::string(c.code).empty()) << e->Result().code << " " << e->Result().message;
    if (!ok) {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
    }
    // Failing rows are added too, since the commands and the report of a failure are part of what
    // is held. The checks above are EXPECTs, so a mismatch there does not cut the text short.
    all += std::string("=== ") + c.name + " (progress " + std::to_string(progress.GetPos()) + ")\n" +
           enginetest::LogText(line.slot(3)) + "--- report\n" + enginetest::ReportLines(Report());
  }
  enginetest::ExpectGolden("preformat-paths.txt", all);
}
