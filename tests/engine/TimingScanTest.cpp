// The flash interface timing-window scan: the pad and drive block byte for byte,
// the sign-magnitude offsets, and the step on a simulated drive: the duties it
// programs, the windows and duties it chooses, its log, what reaches the info
// block, and each way it fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "device/layouts/TimingScanLayout.h"
#include "engine/GoldenFile.h"
#include "engine/SimStepFixture.h"
#include "engine/formats/InfoBlockRules.h"
#include "engine/rules/TimingScan.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

namespace {

using enginetest::ExpectGolden;
using enginetest::SimLineText;

std::string HexDump(const uint8_t* data, size_t size) {
  std::string out;
  char cell[8];
  for (size_t i = 0; i < size; ++i) {
    if (i % 16 == 0) {
      std::snprintf(cell, sizeof cell, "%04zx:", i);
      out += cell;
    }
    std::snprintf(cell, sizeof cell, " %02x", data[i]);
    out += cell;
    if (i % 16 == 15) out += "\n";
  }
  return out;
}

TEST(PadBlockTest, KeysOverridesLdpcAndPatternTable) {
  timingscan::PadRecipe r;
  r.flashInterface = 3;
  r.flashClock = 5;
  r.keyValues[1] = 0x107;  // FlashClock: its low byte replaces the engine's clock
  r.keyValues[3] = 0;      // FlashDrive 0 keeps the byte
  r.keyValues[16] = 2;     // Round
  r.ldpcText = "12A";
  r.byteTexts[0] = "0";  // a Byte_n text can set a byte to 0
  r.byteTexts[25] = "fe";
  r.byteTexts[26] = "zz";   // not hexadecimal: kept
  r.byteTexts[27] = "123";  // two digits at most
  const auto b = timingscan::LayPadBlock(r);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x07);
  EXPECT_EQ(b[3], 0x00);
  EXPECT_EQ(b[16], 0x02);
  EXPECT_EQ(b[18], 0x2A);
  EXPECT_EQ(b[19], 0x01);
  EXPECT_EQ(b[25], 0xFE);
  EXPECT_EQ(b[26], 0x00);
  EXPECT_EQ(b[27], 0x12);
  ExpectGolden("pad-drive-block.txt", HexDump(b.data(), b.size()));

  timingscan::PadRecipe empty;
  const auto d = timingscan::LayPadBlock(empty);
  EXPECT_EQ(d[18], 0xFF);
  EXPECT_EQ(d[19], 0x03);
  // Bit 3's groups of the three pattern runs: c = F7, b = 08.
  const std::vector<uint8_t> groupA = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xF7, 0x08, 0xF7, 0x08, 0xF7, 0x08};
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 512 + 3 * 12, d.begin() + 512 + 4 * 12), groupA);
  EXPECT_EQ(d[608 + 7 * 24], 0x80);
  EXPECT_EQ(d[800 + 7 * 24 + 23], 0x7F);
  for (size_t i = 992; i < 1024; ++i) EXPECT_EQ(d[i], 0) << i;
}

TEST(PadBlockTest, SignMagnitudeOffsets) {
  const struct {
    int difference;
    uint32_t kept;
  } cases[] = {{5, 0x0005}, {1, 0x0001}, {0, 0x8000}, {-1, 0x8001}, {-300, 0x812C}};
  for (const auto& c : cases) EXPECT_EQ(timingscan::SignMagnitude(c.difference), c.kept) << c.difference;
}

class TimingScanTest : public enginetest::SimStepFixture {
 protected:
  void SetUp() override {
    SimStepFixture::SetUp();
    SetParam("Device Info", "ISP_MPBINCode", "D:\\Images\\QX7310MPSBFM1.03.bin");
  }
  // A one-slot line in the burner with the extra slot keys.
  static std::string Line(const std::string& extra = "") {
    return SimLineText(1, "tester", "state = burner\n" + extra);
  }
  std::unique_ptr<CMPEngine> Engine(simtest::SimTestLine& line) {
    auto e = SlotEngine(line, 1);
    TestFacts::Drive(*e).serialNumber = "SCAN01";
    e->m_bIcQX7310 = 1;
    return e;
  }
  std::string LogFile() const { return ReadFile("drive_c/Tool/_ScanWindowLog/SCAN01.txt"); }
};

// Duty indexes 0-3 program the values 0, 8, 1, 9 into bits 8-11 of both duty
// registers (other bits kept); the widest read window (duty 8 on this drive) is
// chosen for both channels and the centres' offsets reach the info block.
TEST_F(TimingScanTest, ScansTheDutyOrderAndKeepsTheWidestWindow) {
  simtest::SimTestLine line(Line("sdll_best_duty = 8\n"));
  Drive(line, 1).registers[timingreg::kDutyA] = 0xABCD1234;
  Drive(line, 1).registers[timingreg::kDutyB] = 0x00000F00;
  SetParam("Options", "Start_REB_Duty", "0");
  SetParam("Options", "End_REB_Duty", "4");
  auto e = Engine(line);
  ASSERT_TRUE(e->Scan_Flash_SDLL()) << e->Result().code << " " << e->Result().message;

  const sim::TimingScanState& t = Drive(line, 1).timing;
  EXPECT_EQ(t.padBlocks, 1);
  EXPECT_EQ(t.cacheWrites, 2 * 2);  // 2 channels x 2 banks x 1 die
  EXPECT_EQ(t.scannedDuties, (std::vector<int>{0, 0, 8, 8, 1, 1, 9, 9}));
  EXPECT_EQ(Drive(line, 1).registers[timingreg::kDutyA], 0xABCD1934u);
  EXPECT_EQ(Drive(line, 1).registers[timingreg::kDutyB], 0x00000900u);
  EXPECT_EQ(e->m_ReadMaxDuty[0], 8);
  EXPECT_EQ(e->m_ReadMaxDuty[1], 8);
  // Read centre (60 + 200) / 2 = 130 against 120; write (50 + 190) / 2 = 120 against 110.
  EXPECT_EQ(e->ScanValueRe[0], 10);
  EXPECT_EQ(e->ScanValueWr[1], 10);
  EXPECT_TRUE(ReportHas("Duty Range : 0~4", 1));
  EXPECT_NE(Report(1).find("[ Success ] Scan Window Process OK- Total take "), std::string::npos);
  // The log minus its last line (it carries the time taken).
  std::string log = LogFile();
  ASSERT_NE(log.find("Scan Window Process OK"), std::string::npos);
  log.erase(log.rfind("Scan Window Process OK"));
  ExpectGolden("timing-scan-log.txt", log);
  // The pad line with bytes 12-17 goes to the report only.
  EXPECT_NE(Report(1).find("WPPads : "), std::string::npos);
  EXPECT_EQ(LogFile().find("WPPads : "), std::string::npos);
}

TEST_F(TimingScanTest, ResultsReachTheInfoBlock) {
  simtest::SimTestLine line(Line("sdll_best_duty = 1\n"));
  Drive(line, 1).timing.readDelay = 130;   // centre - delay = 0: kept as 0x8000
  Drive(line, 1).timing.writeDelay = 125;  // 120 - 125 = -5: 0x8005
  SetParam("Options", "End_REB_Duty", "3");
  auto e = Engine(line);
  ASSERT_TRUE(e->Scan_Flash_SDLL()) << e->Result().code << " " << e->Result().message;
  EXPECT_EQ(e->ScanValueRe[0], 0x8000);
  EXPECT_EQ(e->ScanValueWr[0], 0x8005);
  ASSERT_TRUE(e->BuildInfoBlock(false, false, nullptr, false)) << e->Result().code << " " << e->Result().message;
  const uint8_t* b = e->m_InfoBlockBuffer;
  EXPECT_EQ(byteorder::GetLe16(b + infoblock::kScanValueRe), 0x8000);
  EXPECT_EQ(byteorder::GetLe16(b + infoblock::kScanValueRe + 2), 0x8000);
  EXPECT_EQ(byteorder::GetLe16(b + infoblock::kScanValueWr), 0x8005);
  EXPECT_EQ(byteorder::GetLe16(b + infoblock::kScanValueWr + 2), 0x8005);
  EXPECT_EQ(b[infoblock::kReadDuty], 1);
  EXPECT_EQ(b[infoblock::kReadDuty2], 1);
}

// Without Start_REB_Duty and End_REB_Duty only duty 0 is scanned; a duty whose
// edge is lost is skipped in the windows but only fails the step when every duty
// of all 16 is lost. Its message stays in the error message.
TEST_F(TimingScanTest, LostEdgesSkipADutyAndFailOnlyWhenAllDutiesAreLost) {
  {
    simtest::SimTestLine line(Line());
    auto e = Engine(line);
    ASSERT_TRUE(e->Scan_Flash_SDLL());
    EXPECT_EQ(Drive(line, 1).timing.scannedDuties, (std::vector<int>{0, 0}));
    EXPECT_TRUE(ReportHas("Duty Range : 0~0", 1));
  }
  {
    simtest::SimTestLine line(Line("sdll_lost_edge = 1/1/0\n"));
    SetParam("Options", "End_REB_Duty", "3");
    auto e = Engine(line);
    ASSERT_TRUE(e->Scan_Flash_SDLL()) << e->Result().code << " " << e->Result().message;
    EXPECT_EQ(e->Result().message, "Issue Can Not Find CH1-Read-Min Bank : 0 Die : 0 Data : 0xAAAA!!!");
    EXPECT_TRUE(ReportHas("Fail Duty : 1", 1));
    EXPECT_EQ(Report(1).find("Duty_1: CH_0: Read_Min"), std::string::npos);
    EXPECT_EQ(e->m_ReadMaxDuty[0], 0);
  }
  {
    std::string lost;
    for (int d = 0; d < 16; ++d) lost += (d ? ", " : "") + std::to_string(d) + "/" + std::to_string(d % 2) + "/1";
    simtest::SimTestLine line(Line("sdll_lost_edge = " + lost + "\n"));
    SetParam("Options", "End_REB_Duty", "16");
    auto e = Engine(line);
    EXPECT_FALSE(e->Scan_Flash_SDLL());
    EXPECT_EQ(e->Result().code, "I_x96");
    // Bank 1 of either channel: the second set bit of the channel's mapping.
    EXPECT_EQ(e->Result().message, "Issue Can Not Find Window!!!  CE_1 CE_9");
    EXPECT_TRUE(ReportHas("FailCE[1][1]= 1", 1));
  }
}

TEST_F(TimingScanTest, EachFailureHasItsCode) {
  const struct {
    const char* name;
    std::string extra;
    const char* start;
    const char* end;
    const char* criteria;
    const char* code;
    const char* message;
  } cases[] = {
      {"narrow read window", "sdll_window = 100 140 0 300\n", "0", "1", "", "D_S14",
       "     Duty_0 CH_0 Bank_0 Die_0 : Read Win = 40  < 50 !!"},
      {"narrow write window", "sdll_window = 0 300 100 180\n", "0", "1", "100", "D_S14",
       "     Duty_0 CH_0 Bank_0 Die_0 : Write Win = 80  < 100 !!"},
      {"read edges crossed", "sdll_window = 200 100 0 300\n", "0", "1", "", "D_S15",
       "     Duty_0 CH_0 Bank_0 Die_0 : Read_Min : 200  > Read_Max : 100 !!"},
      {"empty range", "", "3", "3", "", "D_S14", "     Duty_0 CH_0 Bank_0 Die_0 : Read Win = 0  < 50 !!"},
      {"pad block refused", "fault = vendor=0xAA -> status=2\n", "0", "1", "", "I_x101",
       "Issue Vender_InitialPadAndDrive Command Failed !!!"},
      {"cache write refused", "fault = vendor=0x21 -> status=2\n", "0", "1", "", "T_x17",
       "Issue CACHE_WRITE_FLASH Command Failed !!!"},
      {"SRAM read refused", "fault = vendor=0x12 -> status=2\n", "0", "1", "", "I_S21",
       "Issue DirectReadSRAM Command Failed !!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(Line(c.extra));
    SetParam("Options", "Start_REB_Duty", c.start);
    SetParam("Options", "End_REB_Duty", c.end);
    SetParam("Options", "Scan_Window_Criteria", c.criteria);
    auto e = Engine(line);
    EXPECT_FALSE(e->Scan_Flash_SDLL());
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_EQ(e->Result().message, c.message);
    EXPECT_NE(Report(1).find("[ Fail ]  Error Message : " + std::string(c.message) + " \r\n"), std::string::npos);
  }
}

// Windows per channel, bank and die: a bank narrowed (or one die of it) fails the
// final check for that bank alone, the other banks of its channel and the other
// channel keep their full windows; the write window moves with the duty when the
// drive says so; an edge lost on one die names that die only.
TEST_F(TimingScanTest, WindowsPerChannelBankAndDie) {
  const struct {
    const char* name;
    std::string extra;
    const char* end;
    const char* code;  // "": passes
    const char* message;
    std::vector<std::string> lines;  // report lines that must be there
  } cases[] = {
      {"channel 1 bank 1 narrowed",
       "sdll_narrow = 1/1:100\n",
       "1",
       "D_S14",
       "     Duty_0 CH_1 Bank_1 Die_0 : Read Win = 40  < 50 !!",
       {"     Duty_0: Bank_0: Die_0: Read Win=0x82(Min=0x3c, Max=0xc8)",
        "  Duty_0: CH_1: Read_Min : 60 Read_Max : 100 (Range : 41)",
        "  Duty_0: CH_0: Read_Min : 60 Read_Max : 200 (Range : 141)"}},
      {"one die of channel 0 bank 1 crossed",
       "dies = 2\nsdll_narrow = 0/1/1:150\n",
       "1",
       "D_S15",
       "     Duty_0 CH_0 Bank_1 Die_1 : Read_Min : 60  > Read_Max : 50 !!",
       {"     Duty_0: Bank_1: Die_0: Read Win=0x82(Min=0x3c, Max=0xc8)"}},
      {"write window moves with the duty",
       "sdll_best_duty = 8\nsdll_duty_step = 4 30\n",
       "4",
       "",
       "",
       {"  Duty_9: CH_0: Write_Min : 50 Write_Max : 160 (Range : 111)",
        "  Duty_1: CH_0: Write_Min : 50 Write_Max : 0 (Range : -49)",
        "  Duty_8: CH_1: Write_Min : 50 Write_Max : 190 (Range : 141)", "Find Read Max Duty :Ch_0 Duty_8 Ch_1 Duty_8"}},
      {"write maximum lost on one die",
       "dies = 2\nsdll_lost_edge = 0/0/1/1:wmax\n",
       "1",
       "",
       "Issue Can Not Find CH0-Write-Max Bank : 1 Die : 1 Data : 0xAAAA!!!",
       {"Fail Duty : 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(Line(c.extra));
    SetParam("Options", "Start_REB_Duty", "0");
    SetParam("Options", "End_REB_Duty", c.end);
    auto e = Engine(line);
    const bool ok = e->Scan_Flash_SDLL();
    EXPECT_EQ(ok, std::string(c.code).empty()) << e->Result().code << " " << e->Result().message;
    if (!ok) { EXPECT_EQ(e->Result().code, c.code); }
    EXPECT_EQ(e->Result().message, c.message);
    for (const std::string& l : c.lines) EXPECT_TRUE(ReportHas(l, 1)) << l << "\n" << Report(1);
    if (!ok) { EXPECT_EQ(Report(1).find("Bank_0 Die_0 : Read"), std::string::npos) << "bank 0 never fails"; }
  }
}

// A flash clock of 6 or more needs another interface than 1: refused before the block.
TEST_F(TimingScanTest, FastClockNeedsToggle2) {
  simtest::SimTestLine line(Line());
  SetTool("UseIniClkInterface", "1");
  SetParam("04_MP", "Flash Interface", "1");
  SetParam("04_MP", "Flash Clock", "200");
  auto e = Engine(line);
  e->m_bIcQX7310 = 0;
  EXPECT_FALSE(e->Scan_Flash_SDLL());
  EXPECT_EQ(e->Result().code, "S_xMC");
  EXPECT_EQ(e->Result().message, "Flash Clock > 100MHz, Must use Toggle2 to run !!!, set FLH_Interface=1");
  EXPECT_EQ(Drive(line, 1).timing.padBlocks, 0);
}

// A refused scan only fails its duty; the next duty still chooses the window.
TEST_F(TimingScanTest, RefusedScanFailsOnlyItsDuty) {
  simtest::SimTestLine line(Line("fault = vendor=0xAB times=2 -> status=2\n"));
  SetParam("Options", "End_REB_Duty", "2");
  auto e = Engine(line);
  ASSERT_TRUE(e->Scan_Flash_SDLL()) << e->Result().code << " " << e->Result().message;
  EXPECT_TRUE(ReportHas("Scan_SDLL Command Abort!!.Duty:0 Bank:0  Die:0", 1));
  EXPECT_TRUE(ReportHas("Fail Duty : 0", 1));
  EXPECT_EQ(e->m_ReadMaxDuty[0], 8);
}

}  // namespace
