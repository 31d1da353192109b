// Capacity choice, maximum bad percentage, flash clock and interface codes, and
// the identify-page, info-block and SMART reads on a simulated drive.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "engine/SlotEngineFixture.h"
#include "engine/rules/FlashIdMask.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

namespace {

using enginetest::SlotEngineFixture;
using simtest::SimTestLine;

// Checks how the engine turns settings and drive facts into a capacity, a bad-block percentage, a
// clock code and an interface code, and how its page reads succeed or fail. The choice tests write
// settings with SetParam and SetTool, build an engine and overwrite its decoded facts through
// TestFacts::Drive, so no simulated drive is needed. The read tests create a SimTestLine first and
// then an engine that talks to it. Outcomes are taken from return values, from Result() and from
// the text of Report(1), so message wording and spacing are part of what is tested.
class CapacityTest : public SlotEngineFixture {};

TEST_F(CapacityTest, AnalysisFieldsStartAtZero) {
  auto run = SlotEngine();
  auto probe = std::make_unique<CMPEngine>(1, 11, "probe", 0, 0);
  for (CMPEngine* e : {run.get(), probe.get()}) {
    EXPECT_EQ(e->GetSelectedCapacity(), 0);
    // The OR of the four values is zero only if each one is zero, so one comparison covers both
    // pairs.
    EXPECT_EQ(e->ScanValueRe[0] | e->ScanValueRe[1] | e->ScanValueWr[0] | e->ScanValueWr[1], 0);
    EXPECT_EQ(e->m_ReadMaxDuty[0] | e->m_ReadMaxDuty[1], 0);
  }
  run->m_SelectedCapacity = 240;
  EXPECT_EQ(run->GetSelectedCapacity(), 240);
}

// Capacity per CE times CE count gives the flash size in MiB, and the largest listed size within
// the limit wins whatever the order of the list. With a limit of 128, the list 120, 480, 240 gives
// 120. When nothing fits, or the list is empty, the result is 0. Commas and blanks both separate
// sizes.
TEST_F(CapacityTest, SelectCapacity) {
  struct Case {
    const char* perCe;
    int ceCount;
    const char* capacity;
    const char* sizes;
    int result;
  };
  const Case cases[] = {
      {"65536", 4, "default", "120, 480,240", 240},  // 262144 MiB: limit 240 from the table
      {"65536", 4, "", "120 480 240", 240},
      {"65536", 4, "Default", "120 480 240", 240},  // "Default" parses as 0: no limit, 256 GiB fits 240
      {"65536", 4, "128", "120 480 240", 120},
      {"76800", 4, "", "480,300,240", 300},  // 307200 MiB is not in the table: no limit
      {"76800", 4, "default", "480,300,240", 300},
      {"8192", 1, "default", "8,7,4", 7},
      {"65536", 4, "default", "", 0},
      {"65536", 4, "default", "500,300", 0},
      {"65536", 16, "default", "960,1024,480", 960},  // 1048576 MiB
      {"", 4, "default", "120", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.perCe) + " x " + std::to_string(c.ceCount) + " '" + c.capacity + "' " + c.sizes);
    SetParam("Flash Info", "Flh_SingleCE_Capacity", c.perCe);
    SetParam("Options", "AutoCapacity_SizeArray", c.sizes);
    SetTool("Capacity", c.capacity);
    auto engine = SlotEngine();
    TestFacts::Drive(*engine).ceCount = c.ceCount;
    // Equals 65536 x 4, so rows with that product agree with the drive and the other rows do not.
    TestFacts::Drive(*engine).systemInfo.physicalSizeMB = 262144;
    EXPECT_EQ(engine->SelectCapacity(), c.result);
  }
  const std::string report = Report(1);
  EXPECT_EQ(report.find("PhysicalSize 262144 != 262144"), std::string::npos);
  // An empty per-CE capacity counts as 0, so the last row compares 262144 with 0 and must report
  // it.
  EXPECT_NE(report.find("   PhysicalSize 262144 != 0 \r\n"), std::string::npos) << report;
}

// The recipe lists need not be in matching order: the largest size goes with the smallest
// percentage. Sizes 480, 240, 120 and percentages 6, 2, 4 become 480 with 2, 240 with 4 and 120
// with 6. A requested size uses the largest listed size not above it, so 479 falls to the 240
// pair. A size below the whole list, such as 100, takes the pair of the smallest size.
TEST_F(CapacityTest, MaxBadPercentPairsSizesWithPercentages) {
  SetParam("Options", "AutoCapacity_SizeArray", "480,240,120");
  SetParam("Options", "AutoCapacity_MaxBadPercent_4CE", "6,2,4");
  SetParam("Options", "AutoCapacity_MaxBadPercent_8CE", "3 300");
  auto engine = SlotEngine();
  TestFacts::Drive(*engine).ceCount = 4;
  struct Case {
    int size;
    int percent;
  };
  for (const Case& c :
       {Case{480, 2}, Case{500, 2}, Case{479, 4}, Case{240, 4}, Case{200, 6}, Case{120, 6}, Case{100, 6}}) {
    EXPECT_EQ(engine->GetAutoCapacityMaxBadPercent(c.size), c.percent) << c.size;
  }
  // The CE count of the drive picks the key, and the report names the key picked.
  EXPECT_NE(Report(1).find("   Select AutoCapacity_MaxBadPercent_4CE \r\n"), std::string::npos);

  // Two percentages for three sizes: 480 with 3, 240 with 44 (300 kept in one byte).
  TestFacts::Drive(*engine).ceCount = 8;
  // The byte keeps 300 - 256 = 44. Size 120 has no percentage left to pair with, so 100 ends at
  // the 240 pair.
  EXPECT_EQ(engine->GetAutoCapacityMaxBadPercent(300), 44);
  EXPECT_EQ(engine->GetAutoCapacityMaxBadPercent(100), 44);
  TestFacts::Drive(*engine).ceCount = 2;  // no key for 2 CEs: no pairs
  EXPECT_EQ(engine->GetAutoCapacityMaxBadPercent(480), 0);
}

// Without UseIniClkInterface the code comes from DefaultClock and "Flash Clock" is ignored; with
// it the roles are swapped, and text that is no known clock gives 0. Codes do not rise with the
// frequency: 200 is 7, 266 is 8 and 133 is 9. On a known IC, EnableToggle2 overrides the
// configured clock, so 50 gives 7 or 5 instead of 3.
TEST_F(CapacityTest, FlashClockCodes) {
  struct Case {
    int useIni;
    const char* flashClock;  // "Flash Clock" of the station section
    const char* defaultClock;
    bool flag;
    bool knownIc;
    const char* toggle2;
    int code;
  };
  const Case cases[] = {
      {0, "", "", false, false, "", 7},        // DefaultClock missing: 200
      {0, "133", "266", false, false, "", 7},  // 266 is not a default clock: 200
      {0, "", "166", false, false, "", 6},        {0, "", "10", false, false, "", 1},
      {0, "", "83", true, false, "", 4},  // flag without the ini clock: 4, or 5 on a known IC
      {0, "", "83", true, true, "", 5},           {1, "266", "100", false, false, "", 8},
      {1, "133", "", false, false, "", 9},        {1, "Default", "100", false, false, "", 0},
      {1, "default", "100", false, false, "", 0},  // no number either
      {1, "", "100", true, false, "", 0},         {1, "120", "", false, false, "", 0},
      {1, "50", "", false, true, "1", 7},         {1, "50", "", true, true, "1", 5},
      {1, "50", "", false, true, "2", 5},         {1, "50", "", true, true, "2", 4},
      {1, "50", "", false, false, "1", 3},  // Toggle2 only on a known IC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.useIni) + " '" + c.flashClock + "' '" + c.defaultClock + "' flag " +
                 std::to_string(c.flag) + " ic " + std::to_string(c.knownIc) + " t2 " + c.toggle2);
    SetTool("UseIniClkInterface", std::to_string(c.useIni));
    SetParam("04_MP", "Flash Clock", c.flashClock);
    SetParam("04_MP", "DefaultClock", c.defaultClock);
    SetParam("Options", "EnableToggle2", c.toggle2);
    auto engine = SlotEngine();
    // The clock keys above were written to section 04_MP, which is the section this station code
    // reads.
    engine->SetStationCode(3);
    engine->m_bIcQX7310 = c.knownIc;
    EXPECT_EQ(engine->GetFlashClock(c.flag), c.code);
  }
}

// A clock of 200 gives code 7 and drops to 6 when three things hold together: 16 CEs, a flash ID
// that matches under the mask, and a false flag. Each step below changes one of them and expects 7
// again.
TEST_F(CapacityTest, SixteenCeExceptionLowersTheClock) {
  SetTool("UseIniClkInterface", "1");
  SetParam("04_MP", "Flash Clock", "200");
  auto engine = SlotEngine();
  engine->SetStationCode(3);
  TestFacts::Drive(*engine).ceCount = 16;
  TestFacts::Drive(*engine).flashIdText = "45 3c a5 93 7e d0 0c";
  SetFlashIdMaskText("FF FF FF FF FF FF FF");  // blanks are removed from this mask
  EXPECT_EQ(engine->GetFlashClock(false), 6);
  EXPECT_NE(Report(1).find("   7DFK 16CE, Change Clock to 6 \r\n"), std::string::npos);
  EXPECT_EQ(engine->GetFlashClock(true), 7);  // only without the flag
  TestFacts::Drive(*engine).ceCount = 8;
  EXPECT_EQ(engine->GetFlashClock(false), 7);
  TestFacts::Drive(*engine).ceCount = 16;
  TestFacts::Drive(*engine).flashIdText = "45 3c a5 93 7e d0 0d";
  EXPECT_EQ(engine->GetFlashClock(false), 7);
  // The last mask byte is now 00, so the final ID byte, 0d instead of 0c, no longer counts and the
  // exception applies again.
  SetFlashIdMaskText("FFFFFFFFFFFF00");
  EXPECT_EQ(engine->GetFlashClock(false), 6);
  // The mask is not set through the engine, so it is cleared here to keep it from affecting a
  // later test.
  SetFlashIdMaskText("");
}

// The configured text is read as hexadecimal. If it is unset, a known IC gets 3, or 5 when the
// drive reports interface B or D, and another IC gets 0. EnableToggle2 "1" picks 3 or 5 in the
// same way even over a set value; "2" gives 0 as soon as the flag or the flash kind is set.
TEST_F(CapacityTest, FlashInterfaceCodes) {
  struct Case {
    int useIni;
    const char* text;
    bool flag;
    bool knownIc;
    bool flashKind;  // interface flag B (or D)
    const char* toggle2;
    int code;
  };
  const Case cases[] = {
      {1, "10", false, false, false, "", 16},  // hexadecimal
      {1, "A", false, false, false, "", 10},
      {0, "10", false, false, false, "", 0},  // emptied without the ini setting
      {0, "10", false, true, false, "", 3},
      {0, "10", false, true, true, "", 5},
      {1, "Default", false, true, false, "", 3},
      {1, "default", false, false, false, "", 0xDEFA},  // only "Default" is unset; this parses as hexadecimal
      {1, "2", false, true, true, "", 2},               // a set value stays
      {1, "2", false, true, true, "1", 5},              // Toggle2 replaces it
      {1, "2", false, true, false, "1", 3},
      {1, "2", false, true, false, "2", 2},
      {1, "2", true, true, false, "2", 0},
      {1, "2", false, true, true, "2", 0},
      {1, "2", false, false, true, "1", 2},  // Toggle2 only on a known IC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.useIni) + " '" + c.text + "' flag " + std::to_string(c.flag) + " ic " +
                 std::to_string(c.knownIc) + " kind " + std::to_string(c.flashKind) + " t2 " + c.toggle2);
    SetTool("UseIniClkInterface", std::to_string(c.useIni));
    SetParam("04_MP", "Flash Interface", c.text);
    SetParam("Options", "EnableToggle2", c.toggle2);
    auto engine = SlotEngine();
    engine->SetStationCode(3);
    engine->m_bIcQX7310 = c.knownIc;
    TestFacts::Drive(*engine).systemInfo.interfaceB = c.flashKind;
    EXPECT_EQ(engine->GetFlashInterface(c.flag), c.code);
    // B is cleared before D is set, so the second call proves that D alone leads to the same code.
    TestFacts::Drive(*engine).systemInfo.interfaceB = 0;
    TestFacts::Drive(*engine).systemInfo.interfaceD = c.flashKind;
    EXPECT_EQ(engine->GetFlashInterface(c.flag), c.code);
  }
}

TEST_F(CapacityTest, IdentifyPageInfoBlockAndSmartReads) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\ntemperature = 41\n");
  auto engine = SlotEngine();
  std::vector<uint8_t> page(512, 0xEE);
  ASSERT_TRUE(engine->ReadIdentifyPage(page.data(), true));
  EXPECT_EQ(page[0], 0x40);
  ASSERT_TRUE(engine->ReadIdentifyPage(page.data(), false));
  EXPECT_EQ(std::string(page.begin(), page.begin() + 8), "BSMF.130");  // "SBFM1.03" in ATA order
  EXPECT_EQ(page[100], 0);

  ASSERT_TRUE(engine->ReadInfoBlockPage0());
  EXPECT_EQ(std::string(engine->m_InfoBlockBuffer, engine->m_InfoBlockBuffer + 6), "Vortel");

  std::vector<uint8_t> smart(512, 0);
  ASSERT_TRUE(engine->ReadSmartData(smart.data()));
  // The byte sum wraps at 256; a valid SMART page adds up to 0 including its checksum byte.
  uint8_t sum = 0;
  for (uint8_t b : smart) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(sum, 0);
  bool found = false;
  // Thirty attributes of 12 bytes start at byte 2 and end at 2 + 30 * 12 = 362. The raw value
  // begins 5 bytes into an attribute, and for 0xC2 it must be the 41 degrees configured above.
  for (size_t at = 2; at + 12 <= 362; at += 12)
    if (smart[at] == 0xC2) found = smart[at + 5] == 41 && smart[at + 6] == 0;
  EXPECT_TRUE(found);

  // The entry page: 16-byte entries from byte 0 in the attribute order of the
  // SMART page (the shape of the preformat's array), free entries zero.
  std::vector<uint8_t> entry(512, 0xEE);
  ASSERT_TRUE(engine->ReadSmartEntry(entry.data()));
  std::vector<uint8_t> ids, attributeIds;
  for (size_t at = 0; at + 16 <= 512; at += 16) ids.push_back(entry[at]);
  for (size_t at = 2; at + 12 <= 362; at += 12) attributeIds.push_back(smart[at]);
  // The entry page has room for 512 / 16 = 32 IDs and the SMART page for 30, so the longer list is
  // cut before the comparison.
  ids.resize(attributeIds.size());
  EXPECT_EQ(ids, attributeIds);
  EXPECT_EQ(ids[4], 0xC2);
  EXPECT_EQ(std::count(entry.begin() + 16 * 6, entry.end(), 0), 512 - 16 * 6) << "entries 6-31 free";
}

TEST_F(CapacityTest, ReadFailuresAndTheirMessages) {
  // 0xB0 is the ATA SMART command and 0xEC is IDENTIFY DEVICE, so both reads fail at the drive.
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nfault = ata=0xB0 -> status=2\nfault = ata=0xEC -> status=2\n");
  auto engine = SlotEngine();
  std::vector<uint8_t> page(512, 0xEE);
  EXPECT_FALSE(engine->ReadIdentifyPage(page.data(), true));
  EXPECT_EQ(engine->Result().code, "I_x06");
  EXPECT_EQ(engine->Result().message, "Issue Identify Command Fail.");
  // A failed read must leave the caller's buffer as it was.
  EXPECT_EQ(page, std::vector<uint8_t>(512, 0xEE));
  EXPECT_FALSE(engine->ReadSmartData(page.data()));
  EXPECT_EQ(engine->Result().message, "Issue SMART_READ_DATA Command Failed");
  EXPECT_NE(Report(1).find("[ Fail ]  Error Message : Issue SMART_READ_DATA Command Failed \r\n"), std::string::npos);

  SimTestLine boot("[line]\nslots = 1\n[slot 1]\nstate = boot\nfault = board=0x60 -> status=2\n");
  // The engine is built after the new line, so it talks to the boot-state drive. The three reads
  // below fail with different messages, which tell the operator which read was refused.
  auto onBoot = SlotEngine();
  EXPECT_FALSE(onBoot->ReadIdentifyPage(page.data(), false));
  EXPECT_EQ(onBoot->Result().code, "I_B06");
  EXPECT_EQ(onBoot->Result().message, "GetICFWName Command Fail");
  EXPECT_FALSE(onBoot->ReadInfoBlockPage0());
  EXPECT_EQ(onBoot->Result().message, "Issue DirectReadInfoBlock Command Failed");
  EXPECT_FALSE(onBoot->ReadSmartEntry(page.data()));
  EXPECT_EQ(onBoot->Result().message, "Issue DirectReadInfoBlock Smart Entry Command Failed");

  SimTestLine refused("[line]\nslots = 1\n[slot 1]\nkey_refused = yes\n");
  auto locked = SlotEngine();
  EXPECT_FALSE(locked->ReadInfoBlockPage0());
  // The key command comes before the info-block read, so a refused key is reported under its own
  // message.
  EXPECT_EQ(locked->Result().message, "Issue APKey Command Failed_GetInfoBlock");
}

}  // namespace
