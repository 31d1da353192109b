// The 512-byte info block: two recipes (an MP and a QC station) byte for byte,
// the size rules (IDEMA, percent, partial size, set size, LBA override, the chosen
// capacity) and sizes that do not fit, texts cut to their fields, the failures of
// the build, the byte overrides, the outside file and the saved copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "device/layouts/RdtInfoLayout.h"
#include "engine/EngineFixture.h"
#include "engine/formats/InfoBlockRules.h"
#include "platform/Paths.h"
#include "support/TestFacts.h"

using enginetest::EngineFixture;

namespace {

// Renders the whole block as 32 rows of 16 hex bytes, the same shape as the golden strings. A
// byte's offset is row times 16 plus column, counting both from 0, so row 6, column 4 is byte 100.
// Comparing text rather than memory lets gtest show a mismatch as a difference of rows.
std::string Dump(const uint8_t* b) {
  std::string out;
  char cell[8];
  for (int i = 0; i < 512; ++i) {
    // Every sixteenth byte ends its row with a newline instead of a space, so the last row ends
    // with one too; the golden strings must keep that final newline. A cell needs four chars with
    // its terminator.
    std::snprintf(cell, sizeof cell, "%02x%s", b[i], (i % 16 == 15) ? "\n" : " ");
    out += cell;
  }
  return out;
}

// Ends with a line break while still inside [General Info], so a test can append keys such as
// SSDSizePercent or UseIniClkInterface straight to it and they land in that section.
const char* kToolSetting = "[General Info]\r\nBuildVersion=V0205\r\nTestStation=MP\r\nMPVerProjectName=QX7310L\r\n";

// Numbers are not all read in one base. Set_MultiDMAMode=0407 is hexadecimal and ends up as 07 04
// at bytes 114-115, while PE Cycle=3000 is decimal and ends up as b8 0b at 120-121. Byte_511=80 is
// hexadecimal again and gives the block's last byte, 0x80. Byte_300=zz cannot be read as
// hexadecimal: the build goes on, byte 300 stays 00 and the report says so.
const char* kMpRecipe =
    "[General Info]\r\nModelName=123456789\r\nWorkingNo=WO-2026-0042-ABCDEFG\r\n"
    "[Device Info]\r\nSSD Size=2.5 Lite\r\nMP_BoardType=21\r\nMP_UserType=419\r\nIndustrial Specification=1\r\n"
    "[Flash Info]\r\nFlash Write Clock=133\r\nUltra_MLC=1\r\n"
    "[Options]\r\nSetSSDSize=120\r\nScan_MaxBadPercent=3\r\nFixedTemperature=46\r\nMP_EraseCheckStatus=1\r\n"
    "AutoCapacity_DynamicCE_En=1\r\nFlash_CE=4\r\nDEVSLP_Enable=1\r\nDisable_NCQ=1\r\nEnable_NCQ=1\r\n"
    "Set_MultiDMAMode=0407\r\nPE Cycle=3000\r\nSLCPoolSize=12\r\nHIPM_Support=1\r\nTimeToDoBG_Copy=600\r\n"
    "SwiftFlushEnable=1\r\nSet Firmware Name=SBFM1X07\r\nEnable_ODT=1\r\nPadODT=5\r\nPadDrive-WE=8\r\n"
    "DisableSmartC4=1\r\n"
    "[Smart]\r\nSet_CompanyID=33\r\n"
    "[Other]\r\nSATA_SSC_Enable=1\r\n"
    "[InfoBlock]\r\nByte_511=80\r\nByte_300=zz\r\n"
    "[04_MP]\r\nCheck_RDT_Table=1\r\n";

// Gives each test an MP station by default and an engine with fixed drive facts, so that the block
// depends only on the ini files and the few fields a test changes. The usual order is to write the
// ini files, call Engine(), adjust the facts and then build.
class InfoBlockTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // A default only: tests that need the QC station, a size percent or the ini clock switch write
    // this file again before they call Engine().
    WriteFile("Configuration/System/MPToolSetting.ini", kToolSetting);
  }
  // Returns a fresh engine owned by the caller. The values set here appear in both golden blocks
  // unless the test replaces them, so changing one means changing the goldens as well.
  std::unique_ptr<CMPEngine> Engine() {
    auto e = RunEngine();
    e->WriteReport("START", true);
    DriveFacts& drive = TestFacts::Drive(*e);
    drive.serialNumber = "QX7310SN00000042";
    drive.running.name = "SBFM107";
    drive.ceMap = 0x000F;
    drive.ceCount = 4;
    drive.systemInfo.channelCount = 2;
    drive.systemInfo.physicalSizeMB = 131072;
    // The two read values and then the two write values are stored low byte first from byte 308:
    // 34 12 05 80 01 01 02 02.
    e->ScanValueRe[0] = 0x1234;
    e->ScanValueRe[1] = 0x8005;
    e->ScanValueWr[0] = 0x0101;
    e->ScanValueWr[1] = 0x0202;
    e->m_ReadMaxDuty[0] = 0x1C;
    // Wider than the byte it is stored in: the goldens hold 1c at byte 386 and only the low byte,
    // 1d, at 387.
    e->m_ReadMaxDuty[1] = 0x21D;
    e->m_PadValue0 = 0x33;
    e->m_PadValue1 = 300;
    e->m_bIcQX7310 = 1;
    return e;
  }
  // A 64-byte burn-in record as the drive would return it. The block holds it from byte 401, so
  // r[n] is found at 401 + n. Some bytes are changed on the way: r[12] goes in as 04 and is 07 at
  // byte 413, and the CE map r[19] goes in as 03 and is 0f at byte 420, the drive's present map.
  static std::vector<uint8_t> BurnInRecord() {
    std::vector<uint8_t> r(64, 0);
    std::memcpy(r.data(), "QXRT", 4);
    r[4] = 0x11;
    r[12] = 0x04;  // two-pass program
    r[17] = 0x10;  // RDT_BuildBBT
    r[19] = 0x03;  // the burn-in run's CE map
    // This byte and the next come through unchanged as cd ab at bytes 422-423.
    r[21] = 0xCD;
    r[22] = 0xAB;
    // The record's last byte, found at 464 in the golden; it shows that the full 64 bytes are
    // copied.
    r[63] = 0x77;
    return r;
  }
};

// Has no WorkingNo and no firmware name, so the golden shows 16 spaces at 476-491 and zeros at
// 79-86. PMASetting=4660 is decimal, 0x1234, stored as 34 12 at 222-223; Set_UltraDMAMode=7F is
// hexadecimal, at byte 116. PE Cycle D1=100000 needs more than 16 bits and is stored as a0 86 01
// 00 from byte 256.
const char* kQcRecipe =
    "[General Info]\r\nModelName=QX QC MODEL 240\r\n"
    "[Device Info]\r\nSSD Size=M.2 2280\r\n"
    "[Flash Info]\r\nFlash Write Clock=10\r\nFlh_Capacity=262144\r\n"
    "[Options]\r\nUse Partial Size=1\r\nFixedTemperature=1\r\nForm Factor=9\r\nFlash_CE=4\r\n"
    "Disable_NCQ=1\r\nDisable48BitCommand=1\r\nSet_UltraDMAMode=7F\r\nPE Cycle D1=100000\r\n"
    "TimeToDoBG_Clean=30\r\nPMASetting=4660\r\nNOPWICEnable=1\r\nAPS_Support=1\r\nDIPM_Support=1\r\n"
    "FlashInterface=2\r\nFlashClock=4\r\nFlashDrive=6\r\nPadDriveEnable=1\r\nPadDrive-CE=9\r\n"
    "MP_EraseCheckStatus=2\r\nDisableSmartC7=1\r\n"
    "[07_QC]\r\nDefaultClock=100\r\n";

// MP station: serial and model in ATA order (model of odd length), custom firmware
// name, 120 GB by IDEMA, the burn-in record with its changes at 401, the working
// number cut to 16, the firmware revision of odd length ending 00 37, Byte_511.
const char* kMpGolden =
    "56 6f 72 74 65 6c 00 00 00 0c 0c 08 0c 0c 0c 0c\n"
    "0c 0c 58 51 33 37 30 31 4e 53 30 30 30 30 30 30\n"
    "32 34 20 20 20 20 32 31 34 33 36 35 38 37 20 39\n"
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20\n"
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 33 42\n"
    "53 4d 46 58 31 37 30 21 00 00 00 50 00 00 00 00\n"
    "00 00 83 00 b0 4b f9 0d 00 00 00 03 07 00 01 01\n"
    "00 01 07 04 00 00 01 00 b8 0b 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 0c 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 01 01 01 00 00\n"
    "00 00 00 00 00 00 00 00 58 02 00 00 01 01 33 a4\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 01 05 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 03 00 00 00 00 00 00 20 20\n"
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20\n"
    "20 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 34 12 05 80 01 01 02 02 33 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 1c 1d 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 51 58 52 54 11 00 00 00 00 00 00 00 07 00 46\n"
    "59 a3 50 00 0f 00 cd ab 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "77 00 00 00 00 00 00 00 00 00 00 03 57 4f 2d 32\n"
    "30 32 36 2d 30 30 34 32 2d 41 42 43 42 53 4d 46\n"
    "30 31 00 37 02 01 02 05 00 ff 1a 0c 0c 00 02 80\n";

// QC station with the serial flag set: the whole block is built, no serial drawn;
// 240 GB by partial size, then 90 percent; form factor 9 and a fixed temperature
// (byte 109 = 2, the later rule); the zeroed record with its changes.
const char* kQcGolden =
    "56 6f 72 74 65 6c 00 06 01 0c 0c 0c 0c 0c 0c 0c\n"
    "0c 09 20 20 20 20 20 20 20 20 20 20 20 20 20 20\n"
    "20 20 20 20 20 20 58 51 51 20 20 43 4f 4d 45 44\n"
    "20 4c 34 32 20 30 20 20 20 20 20 20 20 20 20 20\n"
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 00 00\n"
    "00 00 00 00 00 00 00 19 00 04 00 50 00 00 00 00\n"
    "00 00 09 00 00 00 00 1b 00 00 00 02 04 02 00 02\n"
    "02 01 00 00 7f 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 01\n"
    "00 00 00 00 1e 00 00 00 00 00 00 00 01 00 34 12\n"
    "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "a0 86 01 00 00 00 00 00 00 00 00 00 00 00 20 20\n"
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20\n"
    "20 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 34 12 05 80 01 01 02 02 33 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 1c 1d 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "09 00 20 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
    "00 00 00 00 00 00 00 00 00 00 00 00 20 20 20 20\n"
    "20 20 20 20 20 20 20 20 20 20 20 20 42 53 4d 46\n"
    "30 31 00 37 02 01 02 05 00 ff 1a 0c 0c 00 00 00\n";

TEST_F(InfoBlockTest, MpStationRecipe) {
  WriteFile("param.ini", kMpRecipe);
  auto e = Engine();
  std::vector<uint8_t> record = BurnInRecord();
  ASSERT_TRUE(e->BuildInfoBlock(false, false, record.data(), true)) << e->Result().message;
  EXPECT_EQ(Dump(e->m_InfoBlockBuffer), kMpGolden);
  // The same four bytes as b0 4b f9 0d in the golden, checked as a number so that a wrong size is
  // easy to read in the failure.
  EXPECT_EQ(byteorder::GetLe32(e->m_InfoBlockBuffer + 100), 234'441'648u);
  const std::string report = Report();
  // These lines show decisions that the bytes alone do not explain, such as the CE map being
  // changed from the record's 3 to the drive's f. The Byte_300 complaint stands beside the final
  // OK because a bad override does not fail the build.
  for (const char* line :
       {"InfoBlock Get Temperature log 64 bytes", "MPver 01 02 05 00 FF", "FLH_IF=3", "Flh_Clk=7",
        "Run Info CE map=3, CE map=f", "Set CE map=f", "flash num=4, ssd size=234441648, m_PhysicalSize=131072",
        "Two Pass Program Type = 1", "InfoBlock Byte_300 = zz is not hexadecimal", "Modify InfoBlock OK."}) {
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
}

// The record's status bits 21 and 22 are the two SMART settings', set and cleared,
// whatever the drive's record carried; the other bits stay as received.
TEST_F(InfoBlockTest, SmartSettingsAssignTheirStatusBits) {
  // DisableSmartC4 drives bit 22 (0x00400000) and DisableSmartC7 bit 21 (0x00200000). Each of the
  // first three cases starts with a bit set that its settings do not ask for, so code that only
  // ORs bits in would fail. In the second, 0x00200000 comes in and 0x00400000 must come out. Bits
  // 16 and 31 belong to neither setting and must survive.
  struct Case {
    const char* settings;
    uint32_t statusIn;
    uint32_t statusOut;
  } cases[] = {
      {"", 0x00600000u | 0x00010000u, 0x00010000u},
      {"DisableSmartC4=1\r\n", 0x00200000u, 0x00400000u},
      {"DisableSmartC7=1\r\n", 0x00400000u, 0x00200000u},
      {"DisableSmartC4=1\r\nDisableSmartC7=1\r\n", 0x80000000u, 0x80600000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteFile("param.ini", std::string("[Options]\r\n") + c.settings);
    // A new engine for each case keeps the settings and results of the previous pass out of this
    // one.
    auto e = Engine();
    std::vector<uint8_t> record = BurnInRecord();
    // Overwrites the status word of the sample record, including the 0x10 that BurnInRecord() puts
    // in r[17].
    byteorder::PutLe32(&record[rdtinfo::kStatus], c.statusIn);
    ASSERT_TRUE(e->BuildInfoBlock(false, false, record.data(), true)) << e->Result().message;
    // Bits 0-15 carry the clock and board settings; the test looks at 16-31.
    EXPECT_EQ(byteorder::GetLe32(e->m_InfoBlockBuffer + infoblock::kRdtRecord + rdtinfo::kStatus) & 0xFFFF0000u,
              c.statusOut);
  }
}

// The size goes through two rules: Flh_Capacity 262144 is 256 GB, which partial size turns into
// 240 GB, and 0.9 of that is 240 * 2097152 * 0.9 = 452984832 sectors, 0x1B000000, seen as 00 00 00
// 1b at byte 100.
TEST_F(InfoBlockTest, QcStationRecipe) {
  WriteFile("param.ini", kQcRecipe);
  WriteFile("Configuration/System/MPToolSetting.ini",
            "[General Info]\r\nBuildVersion=V0205\r\nTestStation=QC\r\nMPVerProjectName=QX7310L\r\n"
            "SSDSizePercent=0.9\r\n");
  auto e = Engine();
  e->SetStationCode(6);
  // The MP station refuses an empty serial number; here the build must succeed and leave bytes
  // 18-37 as spaces.
  TestFacts::Drive(*e).serialNumber = "";
  e->AdoptCeMap(0);
  // Engine() sets this flag to 1; with 0 the report must contain "Error IC Ver", and the build
  // still succeeds.
  e->m_bIcQX7310 = 0;
  std::vector<uint8_t> zeroed(64, 0);
  // The first argument is the serial flag. At the MP station it limits the build to a few fields,
  // as SerialModeDrawsOnlyTheSerialNumber checks, but here the full block is expected.
  ASSERT_TRUE(e->BuildInfoBlock(true, false, zeroed.data(), true)) << e->Result().message;
  EXPECT_EQ(Dump(e->m_InfoBlockBuffer), kQcGolden);
  const std::string report = Report();
  for (const char* line : {"InfoBlock Reset Temperature log 64 bytes", "Use Partial Size, 256 GB -> 240 GB.",
                           "Error IC Ver", "Flh_Clk=5"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
}

// Checks the sector count at byte 100 together with the maximum bad percent at byte 475, since
// both follow from the size that wins.
TEST_F(InfoBlockTest, SizeRules) {
  struct Case {
    const char* what;
    const char* options;
    const char* percent;  // SSDSizePercent
    int selected;         // the bad-block scan's capacity
    uint32_t sectors;
    int maxBad;
  };
  // The IDEMA count is 97696368 + 1953504 * (GB - 50), also below 50 GB: 120 GB gives 97696368 +
  // 136745280 = 234441648. The percent rule counts binary gigabytes instead: 120 * 2097152 * 0.9 =
  // 226492416. It starts again from the set size even when an LBA override is present: 120 *
  // 2097152 * 0.5 = 125829120, not half of 200000000.
  const Case cases[] = {
      {"IDEMA 120 GB", "SetSSDSize=120\r\n", "", 0, 234'441'648u, 6},
      {"IDEMA 240 GB", "SetSSDSize=240\r\n", "", 0, 468'862'128u, 4},
      {"IDEMA below 50 GB", "SetSSDSize=32\r\n", "", 0, 62'533'296u, 6},
      {"percent rule", "SetSSDSize=120\r\n", "0.9", 0, 226'492'416u, 6},
      {"percent \"0\" is no rule", "SetSSDSize=120\r\n", "0", 0, 234'441'648u, 6},
      {"LBA override", "SetSSDSize=120\r\nSetSSDSizeLBA=200000000\r\n", "", 0, 200'000'000u, 6},
      {"percent after LBA override", "SetSSDSize=120\r\nSetSSDSizeLBA=200000000\r\n", "0.5", 0, 125'829'120u, 6},
      {"chosen capacity replaces the set size", "SetSSDSize=120\r\n", "", 240, 468'862'128u, 4},
      {"set size wins over partial size", "Use Partial Size=1\r\nSetSSDSize=120\r\n", "", 0, 234'441'648u, 6},
      {"partial size alone", "Use Partial Size=1\r\n", "", 0, 468'862'128u, 0},
      {"partial size of an unknown capacity", "Use Partial Size=1\r\nX=1\r\n", "", 0, 0, 0},
      {"no size rule", "", "", 0, 0, 0},
      {"zero set size asks the capacity choice", "SetSSDSize=0\r\n", "", 0, 468'862'128u, 4},
      {"largest size that fits", "SetSSDSize=2190\r\n", "", 0, 4'278'194'928u, 2},
  };
  for (const Case& c : cases) {
    // The case's own label picks the flash capacity: a label containing "unknown" gets 100000,
    // which partial size cannot map and which yields 0 sectors; the others get 262144, or 256 GB.
    // Rewording a label can therefore change what its case tests.
    std::string flashInfo = std::string("[Flash Info]\r\nFlh_SingleCE_Capacity=65536\r\nFlh_Capacity=") +
                            (std::string(c.what).find("unknown") != std::string::npos ? "100000" : "262144") + "\r\n";
    // The limits 6,2,4 are not paired with the sizes 480,240,120 by position. The cases expect 6
    // at 120 GB, 4 at 240 GB and 2 at 2190 GB, so a larger size gets the smaller limit. The _4CE
    // key goes with the four CEs set by Engine().
    WriteFile("param.ini", flashInfo + "[Options]\r\n" + c.options +
                               "AutoCapacity_SizeArray=480,240,120\r\nAutoCapacity_MaxBadPercent_4CE=6,2,4\r\n");
    WriteFile("Configuration/System/MPToolSetting.ini",
              std::string(kToolSetting) + "SSDSizePercent=" + c.percent + "\r\n");
    auto e = Engine();
    // Zero stands for no choice by the scan, so SetSSDSize counts; with 240 the set size of 120 is
    // replaced, and the bad percent follows the new size.
    e->m_SelectedCapacity = c.selected;
    ASSERT_TRUE(e->BuildInfoBlock(false, false, nullptr, false)) << c.what << ": " << e->Result().message;
    EXPECT_EQ(byteorder::GetLe32(e->m_InfoBlockBuffer + 100), c.sectors) << c.what;
    EXPECT_EQ(e->m_InfoBlockBuffer[475], c.maxBad) << c.what;
  }
}

TEST_F(InfoBlockTest, ValuesThatDoNotFitFailTheBuild) {
  // The key is a piece of text that the failure message must contain, so that an operator can tell
  // which setting to correct.
  struct Case {
    const char* what;
    const char* options;
    const char* key;
  };
  // Each value lies outside its field. 2200 GB comes to 97696368 + 1953504 * 2150 = 4297729968
  // sectors, above the 32-bit maximum of 4294967295, and the LBA override is exactly one above it.
  // Set_MultiDMAMode=12345 would fit 16 bits as a decimal number; it fails because it is read as
  // hexadecimal, 0x12345.
  const Case cases[] = {
      {"2200 GB", "SetSSDSize=2200\r\n", "Exported size 2200 GB is 4297729968 sectors"},
      {"LBA override beyond 32 bits", "SetSSDSize=120\r\nSetSSDSizeLBA=4294967296\r\n", "SetSSDSizeLBA"},
      {"negative PE cycles", "PE Cycle=-1\r\n", "PE Cycle"},
      {"DMA mode beyond 16 bits", "Set_MultiDMAMode=12345\r\n", "Set_MultiDMAMode"},
      {"PMA setting beyond 16 bits", "PMASetting=70000\r\n", "PMASetting"},
      {"pad drive beyond a byte", "PadDrive-DQS=300\r\n", "PadDrive-DQS"},
      {"maximum bad percent beyond a byte", "SetSSDSize=120\r\nScan_MaxBadPercent=256\r\n", "Scan_MaxBadPercent"},
  };
  for (const Case& c : cases) {
    WriteFile("param.ini", std::string("[Options]\r\n") + c.options);
    auto e = Engine();
    EXPECT_FALSE(e->BuildInfoBlock(false, false, nullptr, false)) << c.what;
    // One code serves every value that does not fit; only the message tells the cases apart.
    EXPECT_EQ(e->Result().code, "S_xMD") << c.what;
    EXPECT_NE(e->Result().message.find(c.key), std::string::npos) << c.what << ": " << e->Result().message;
  }
}

TEST_F(InfoBlockTest, FailuresOfTheBuild) {
  // The message is a std::string because the missing-file text is put together at run time with
  // the host's form of the path.
  struct Case {
    const char* what;
    std::string param;
    const char* serial;
    const char* code;
    std::string message;
  };
  const Case cases[] = {
      {"MP station without a serial number", "", "", "S_x21", "Serial Number is empty !!!"},
      {"fast clock on interface 1", "[04_MP]\r\nFlash Interface=1\r\nFlash Clock=200\r\n", "SN1", "S_xMC",
       "Flash Clock > 100MHz, Must use Toggle2 to run !!!, set FLH_Interface=1"},
      {"outside file missing", "[InfoBlock]\r\nInfoB_FileName=.\\Missing.bin\r\n", "SN1", "S_xMA",
       "Load Outside InfoBlock File: " + plat::ToHostPath(".\\Missing.bin") + " failed!!!"},
      {"outside file of 511 bytes", "[InfoBlock]\r\nInfoB_FileName=.\\Short.bin\r\n", "SN1", "S_xMB",
       "InfoBlock File Size != 512 (511) !!!"},
  };
  // One byte short of a block, so the size check must reject it although the file opens and reads.
  WriteFile("Short.bin", std::string(511, 'x'));
  // Written before the loop because each engine in it needs the same station settings; only
  // param.ini changes from case to case.
  WriteFile("Configuration/System/MPToolSetting.ini", std::string(kToolSetting) + "UseIniClkInterface=1\r\n");
  for (const Case& c : cases) {
    WriteFile("param.ini", c.param);
    auto e = Engine();
    // Replaces the serial number from Engine(). The later cases need a non-empty one, or they
    // would stop at S_x21 before reaching their own failure.
    TestFacts::Drive(*e).serialNumber = c.serial;
    EXPECT_FALSE(e->BuildInfoBlock(false, false, nullptr, false)) << c.what;
    EXPECT_EQ(e->Result().code, c.code) << c.what;
    EXPECT_EQ(e->Result().message, c.message) << c.what;
    EXPECT_NE(Report().find(c.message), std::string::npos) << c.what;  // the fail report
  }
}

// Over-long texts are cut and the build still succeeds; the report names the serial number and the
// custom firmware name that were too long.
TEST_F(InfoBlockTest, LongTextsAreCutToTheirFields) {
  WriteFile("param.ini",
            "[General Info]\r\nModelName=A MODEL NAME OF FORTY-FOUR CHARACTERS IN ALL\r\n"
            "[Options]\r\nSet Firmware Name=SBFM1X0799\r\n[Smart]\r\nSet_CompanyID=33\r\n");
  auto e = Engine();
  TestFacts::Drive(*e).serialNumber = "A-SERIAL-NUMBER-OF-25-CHS";
  TestFacts::Drive(*e).running.name = "SBFM1.07-LONG";
  ASSERT_TRUE(e->BuildInfoBlock(false, false, nullptr, false)) << e->Result().message;
  // Undoes the ATA byte order, in which the two characters of each pair are swapped.
  auto text = [&](size_t at, size_t n) {
    std::string s;
    // The swap applies to the position within the field, not to the block offset, so it also works
    // for the firmware name, which starts at odd offset 79: character 0 is at byte 80 and
    // character 1 at 79. The length must be even, or the last read would fall one byte past the
    // field.
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(e->m_InfoBlockBuffer[at + (i ^ 1)]));
    return s;
  };
  EXPECT_EQ(text(18, 20), "A-SERIAL-NUMBER-OF-2");
  EXPECT_EQ(text(38, 40), "A MODEL NAME OF FORTY-FOUR CHARACTERS IN");
  EXPECT_EQ(text(79, 8), "SBFM1X07");
  // The name fills bytes 79-86 and Set_CompanyID sits at 87, so the two extra characters of
  // SBFM1X0799 would overwrite it if the text were not cut.
  EXPECT_EQ(e->m_InfoBlockBuffer[87], 33);  // the field after the name keeps its value
  EXPECT_EQ(text(492, 8), "SBFM1.07");
  const std::string report = Report();
  EXPECT_NE(report.find("Serial Number A-SERIAL-NUMBER-OF-25-CHS is longer than 20 characters"), std::string::npos);
  EXPECT_NE(report.find("Custom firmware name SBFM1X0799 is longer than 8 characters"), std::string::npos);
}

// At the MP station the serial flag stops the build early: the serial number comes from the ini
// file, and the leading text and the working number are written too, but the size and version
// bytes are not.
TEST_F(InfoBlockTest, SerialModeDrawsOnlyTheSerialNumber) {
  WriteFile("drive_c/SATA_Setting.ini", "[General Info]\r\nSerialNum=00000000000000000077\r\n");
  WriteFile("param.ini", "[General Info]\r\nModelName=MODEL\r\nWorkingNo=WO-1\r\n[Options]\r\nSetSSDSize=120\r\n");
  auto e = Engine();
  ASSERT_TRUE(e->BuildInfoBlock(true, false, nullptr, false));
  // The drive fact set by Engine() must be replaced by the number from SATA_Setting.ini.
  EXPECT_EQ(e->Drive().serialNumber, "00000000000000000077");
  EXPECT_EQ(std::memcmp(e->m_InfoBlockBuffer, "Vortel", 6), 0);
  EXPECT_EQ(std::memcmp(e->m_InfoBlockBuffer + 476, "WO-1            ", 16), 0);
  // Swapping pairs leaves this number unchanged, since its pairs are 00 or 77, so it can be
  // compared without undoing the ATA order.
  EXPECT_EQ(std::memcmp(e->m_InfoBlockBuffer + 18, "0000000000000000007", 19), 0);
  // The recipe sets 120 GB, so a full build would have put 234441648 here.
  EXPECT_EQ(byteorder::GetLe32(e->m_InfoBlockBuffer + 100), 0u);  // nothing else of the block
  // A full build puts 02 here, as both goldens show.
  EXPECT_EQ(e->m_InfoBlockBuffer[500], 0);
}

TEST_F(InfoBlockTest, DriveIdentityOverridesAndOutsideFile) {
  WriteFile("param.ini",
            "[General Info]\r\nModelName=MODEL\r\n[Options]\r\nDownLoadInfo=1\r\n"
            "[InfoBlock]\r\nByte_0=41\r\nByte_100=ff\r\n");
  auto e = Engine();
  // Each byte holds its own index, modulo 256, so a copied byte tells where it came from.
  for (int i = 0; i < 512; ++i) e->m_InfoPageBuffer[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(e->BuildInfoBlock(false, true, nullptr, false));
  // Serial number and model, bytes 18-77, are taken from the drive's info page at the same offsets
  // and with no swapping of pairs. An ASSERT stops at the first wrong byte instead of reporting
  // sixty.
  for (int i = 18; i < 78; ++i) ASSERT_EQ(e->m_InfoBlockBuffer[i], i) << i;
  // Overrides are hexadecimal and applied after the normal fields: 0x41 replaces the first letter
  // of the leading text.
  EXPECT_EQ(e->m_InfoBlockBuffer[0], 0x41);
  EXPECT_EQ(e->m_InfoBlockBuffer[100], 0xFF);
  std::string saved = ReadFile("Log/BINInfo/ModifyInfoW-3.bin");
  ASSERT_EQ(saved.size(), 512u);
  // The saved copy must match the final buffer, so it has to be written after the overrides.
  EXPECT_EQ(std::memcmp(saved.data(), e->m_InfoBlockBuffer, 512), 0);

  // An outside block replaces everything, overrides included.
  std::string outside(512, '\x5A');
  WriteFile("Outside.bin", outside);
  // The same engine is used for the second build, so this also relies on param.ini being read
  // again at each build. Byte_511=80 is left in on purpose to show that it has no effect: byte 511
  // must stay 0x5A.
  WriteFile("param.ini", "[InfoBlock]\r\nByte_511=80\r\nInfoB_FileName=.\\Outside.bin\r\n");
  TestFacts::Drive(*e).serialNumber = "SN";
  ASSERT_TRUE(e->BuildInfoBlock(false, false, nullptr, false));
  // The explicit length makes the comparison cover 512 bytes, whatever values they hold.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e->m_InfoBlockBuffer), 512), outside);
  EXPECT_NE(Report().find("Modify InfoBlock: from OutSide File .\\Outside.bin"), std::string::npos);
}

}  // namespace
