// Card information: the scan-all check as a table of CE maps, masks and empty
// forms; the per-position ID rules; the step on a simulated drive with its CE map,
// flash map file and count checks, the ScanAllID dump, the skip flag and the info
// block; and the flash count check.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/SimStepFixture.h"
#include "engine/rules/FlashIdMask.h"
#include "engine/rules/FlashIdRules.h"
#include "engine/rules/ScanAllCheck.h"
#include "platform/Paths.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SimLineText;
using Id = std::array<uint8_t, 7>;

constexpr Id kDrive = {0x98, 0x3C, 0x98, 0xB3, 0x76, 0x72, 0x08};
constexpr Id kForeign = {0x2C, 0x84, 0x64, 0x54, 0xA9, 0x00, 0x00};
constexpr Id kMaskedAway = {0x98, 0x3C, 0x98, 0xB3, 0x76, 0x72, 0x09};  // differs in the last digit only

// A scan-all table: every entry `fill`, the given positions with their IDs.
std::vector<uint8_t> Table(const std::vector<std::pair<int, Id>>& present, uint8_t fill = 0x00) {
  std::vector<uint8_t> t(512, fill);
  // An entry takes 8 bytes, 7 of ID and one that is zeroed under every fill, so an empty FF entry
  // reads as seven FF bytes and a 00.
  for (int p = 0; p < kScanAllEntries; ++p) t[p * 8 + 7] = 0;
  for (const auto& [p, id] : present) std::memcpy(&t[p * 8], id.data(), id.size());
  return t;
}

std::vector<std::pair<int, Id>> DriveAt(std::initializer_list<int> positions) {
  std::vector<std::pair<int, Id>> out;
  for (int p : positions) out.emplace_back(p, kDrive);
  return out;
}

TEST(ScanAllCheckTest, CeMapsMasksAndEmptyEntries) {
  auto with = [](std::vector<std::pair<int, Id>> a, std::vector<std::pair<int, Id>> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A recipe map of 0 means none was set, so all positions are judged. The found map has bit p for
  // a chip at position p that matches the drive's ID: with a foreign chip at 2 it is 1 + 2 + 8 =
  // 0xB, and 2 goes to the list of different ones. Chips at positions a recipe map does not name
  // are neither counted nor reported.
  struct Case {
    const char* name;
    std::vector<uint8_t> table;
    uint16_t recipeMap;
    bool dynamicCe;
    // Fourteen hex digits, two to an ID byte. FFFFFFFFFFFFF0 leaves the low digit of the last byte
    // out of the comparison, so 08 and 09 match, but just while dynamic CE is on; otherwise the
    // mask has no effect.
    const char* mask;
    uint16_t foundMap;
    int foundCount;
    std::vector<int> different;
  } cases[] = {
      {"four CEs, no recipe map", Table(DriveAt({0, 1, 2, 3})), 0, false, "", 0xF, 4, {}},
      {"map F: a fifth chip is passed over", Table(DriveAt({0, 1, 2, 3, 4})), 0xF, false, "", 0xF, 4, {}},
      {"map F with CE 3 missing", Table(DriveAt({0, 1, 2})), 0xF, false, "", 0x7, 3, {}},
      {"blank entries are empty", Table(DriveAt({0, 1}), 0x20), 0, false, "", 0x3, 2, {}},
      {"FF entries are empty", Table(DriveAt({0, 1}), 0xFF), 0, false, "", 0x3, 2, {}},
      {"a repeated byte is empty",
       Table(with(DriveAt({0}), {{1, {0x2C, 0x2C, 0x2C, 0x2C, 0x01, 0, 0}}})),
       0,
       false,
       "",
       0x1,
       1,
       {}},
      {"a foreign chip", Table(with(DriveAt({0, 1, 3}), {{2, kForeign}})), 0, false, "", 0xB, 3, {2}},
      {"a foreign chip outside the recipe map",
       Table(with(DriveAt({0, 1, 3}), {{2, kForeign}})),
       0xB,
       false,
       "",
       0xB,
       3,
       {}},
      {"masked difference with dynamic CE",
       Table(with(DriveAt({0, 1}), {{2, kMaskedAway}})),
       0,
       true,
       "FFFFFFFFFFFFF0",
       0x7,
       3,
       {}},
      {"masked difference without dynamic CE",
       Table(with(DriveAt({0, 1}), {{2, kMaskedAway}})),
       0,
       false,
       "FFFFFFFFFFFFF0",
       0x3,
       2,
       {2}},
      {"dynamic CE without a mask", Table(with(DriveAt({0, 1}), {{2, kMaskedAway}})), 0, true, "", 0x3, 2, {2}},
      {"a difference the mask does not hide",
       Table(with(DriveAt({0}), {{1, kForeign}})),
       0,
       true,
       "FFFFFFFFFFFFF0",
       0x1,
       1,
       {1}},
      {"positions above 15 count but have no map bit", Table(DriveAt({0, 20})), 0, false, "", 0x1, 2, {}},
      {"positions above 15 lie outside every recipe map",
       Table(with(DriveAt({0, 20}), {{21, kForeign}})),
       0x1,
       false,
       "",
       0x1,
       1,
       {}},
  };
  for (const Case& c : cases) {
    const ScanAllCheck r = CheckScanAllTable(c.table.data(), kDrive.data(), c.recipeMap, c.dynamicCe, c.mask);
    EXPECT_EQ(r.foundMap, c.foundMap) << c.name;
    EXPECT_EQ(r.foundCount, c.foundCount) << c.name;
    EXPECT_EQ(r.different, c.different) << c.name;
  }
}

TEST(ScanAllCheckTest, DeviceCodeRewriteOfAdjustedDrives) {
  std::vector<uint8_t> t = Table({{0, {0x98, 0xDE, 0x95, 0x32, 0x7A, 0x55, 0x0A}},
                                  {1, {0x98, 0xEE, 0x95, 0x32, 0x7A, 0x55, 0x0A}},
                                  {2, {0x98, 0xD7, 0x94, 0x32, 0x76, 0x55, 0x08}},
                                  {3, {0x98, 0x3C, 0x98, 0xB3, 0x76, 0x72, 0x08}}});
  AdjustScanEntries(t.data());
  // With 8 bytes an entry, these are the second ID bytes of positions 0 to 3. DE becomes EE and D7
  // becomes E7, while an EE already there and the unrelated 3C stay.
  EXPECT_EQ(t[1], 0xEE);
  EXPECT_EQ(t[9], 0xEE);
  EXPECT_EQ(t[17], 0xE7);
  EXPECT_EQ(t[25], 0x3C);
}

// The last ID byte decides whether the rewrite applies: D7 becomes E7 with 0A or 0C at the end but
// not with 08. The return value says that the ID is of an adjusted kind, not that a byte changed:
// the E7 entry returns true and keeps its code.
TEST(FlashIdRulesTest, PerPositionAdjustment) {
  struct Case {
    Id id;
    bool adjusted;
    uint8_t deviceCode;
  } cases[] = {
      {{0x98, 0xDE, 0x95, 0x32, 0x7A, 0x55, 0x0A}, true, 0xEE},
      {{0x98, 0xD7, 0x94, 0x32, 0x76, 0x55, 0x0A}, true, 0xE7},
      {{0x98, 0xD7, 0x94, 0x32, 0x76, 0x55, 0x0C}, true, 0xE7},
      {{0x98, 0xE7, 0x94, 0x32, 0x76, 0x55, 0x0D}, true, 0xE7},
      {{0x98, 0xD7, 0x94, 0x32, 0x76, 0x55, 0x08}, false, 0xD7},  // the flash ID check adjusts this one
      {{0x98, 0xDE, 0x95, 0x32, 0x7A, 0x55, 0x0B}, false, 0xDE},
  };
  for (const Case& c : cases) {
    Id id = c.id;
    EXPECT_EQ(AdjustPositionFlashId(id.data()), c.adjusted) << FlashIdText(c.id.data());
    EXPECT_EQ(id[1], c.deviceCode) << FlashIdText(c.id.data());
  }
  Id loose = {0x98, 0xD7, 0x94, 0x32, 0x76, 0x55, 0x08};
  EXPECT_TRUE(AdjustFlashId(loose.data()));
  // Four equal bytes in a row mark a position as holding no flash; a 45 after three bytes of 44 is
  // enough to make it a chip.
  const uint8_t repeated[] = {0x2C, 0x44, 0x44, 0x44, 0x44, 0x01, 0x02};
  const uint8_t present[] = {0x2C, 0x44, 0x44, 0x44, 0x45, 0x01, 0x02};
  EXPECT_TRUE(RepeatsOneByte(repeated));
  EXPECT_FALSE(RepeatsOneByte(present));
}

class CardInfoTest : public enginetest::SimStepFixture {
 protected:
  void SetUp() override {
    SimStepFixture::SetUp();
    // Matches the four CEs a simulated drive shows by default, so a test meets a count error just
    // when it changes one of the two.
    SetParam("Flash Info", "Flh_Number", "4");
    // The mask is set through a free function and not in the fixture, so it could last into the
    // next test; it is cleared both before and after.
    SetFlashIdMaskText("");
  }
  void TearDown() override {
    SetFlashIdMaskText("");
    SimStepFixture::TearDown();
  }
  // The configuration check's form of the step.
  static bool Scan(CMPEngine& e) { return e.GetCardInfomation(false, false, true, false); }
  std::string Dump(int slot = 1) const { return ReadFile("ScanAllID-" + std::to_string(slot) + ".txt"); }
  bool DumpExists(int slot = 1) const { return Exists("ScanAllID-" + std::to_string(slot) + ".txt"); }
};

// Positions without a chip answer with 0x20 bytes here. The report prints them as read, with 00 as
// the eighth byte, while the position text turns them into zeros.
TEST_F(CardInfoTest, HealthyDrive) {
  simtest::SimTestLine line(SimLineText(1, "tester", "absent_id = blanks\n"));
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(Scan(*e)) << e->Result().code << " " << e->Result().message;
  for (int p = 0; p < 4; ++p) EXPECT_EQ(e->m_StringBlock[p], "98 3c 98 b3 76 72 08") << p;
  // A blank reply repeats one byte: the position reads as no flash.
  EXPECT_EQ(e->m_StringBlock[4], "00 00 00 00 00 00 00");
  EXPECT_EQ(e->m_FoundCeMap, 0xF);
  EXPECT_EQ(e->m_FoundCeCount, 4);
  EXPECT_TRUE(ReportHas("Scan all ID : ", 1));
  EXPECT_TRUE(ReportHas("CE_03: 98 3C 98 B3 76 72 08 00", 1));
  EXPECT_TRUE(ReportHas("CE_15: 20 20 20 20 20 20 20 00", 1));
  EXPECT_EQ(Report(1).find("CE_16:"), std::string::npos);
  EXPECT_FALSE(DumpExists());
}

// Every way the scan-all check fails: its code and message, whether the table is
// saved and printed, and what the skip flag changes.
TEST_F(CardInfoTest, ScanAllCheckFailures) {
  // The lost-CE message puts three counts side by side: System is the drive's own, Scan the chips
  // that match its ID, INI the recipe's Flh_Number. A foreign chip gives 4, 3, 4, because it is
  // present but does not match. The low count is reported ahead of the differing chip, so the
  // different-ID message appears when the count comes from the dynamic CE map.
  struct Case {
    const char* name;
    const char* slotKeys;
    std::vector<std::pair<const char*, const char*>> options;  // param.ini [Options]
    bool countFromDevice;
    const char* message;
    bool dump;
    bool printed;
  } cases[] = {
      {"CHCEMap F with CE 3 missing",
       "ce_map = 7\n",
       {{"CHCEMap", "F"}},
       false,
       "Got Different Flash ID CE Map (F != 7)",
       false,
       false},
      {"CHCEMap written with 0x",
       "ce_map = 7\n",
       {{"CHCEMap", "0xF"}},
       false,
       "Got Different Flash ID CE Map (F != 7)",
       false,
       false},
      {"a foreign chip and one lost",
       "flash_id.2 = 2C 84 64 54 A9 00 00\n",
       {},
       false,
       "Found CE lost on SSD sample(System:4,Scan:3,INI:4) !!!- (Check ScanAllID.txt file)",
       true,
       true},
      {"a foreign chip, count from the dynamic CE map",
       "flash_id.2 = 2C 84 64 54 A9 00 00\n",
       {{"AutoCapacity_DynamicCE_En", "1"}},
       false,
       "Got Different Flash ID on SSD sample !!!- (ScanAllID.txt file)",
       true,
       true},
      {"count below the recipe's",
       "ce_count = 3\n",
       {},
       false,
       "Found CE lost on SSD sample(System:3,Scan:3,INI:4) !!!- (Check ScanAllID.txt file)",
       true,
       true},
      {"count below the drive's own",
       "ce_map = 7\nsysinfo.0 = 04\n",
       {},
       true,
       "Found CE lost on SSD sample(System:4,Scan:3) !!!- (Check ScanAllID.txt file)",
       true,
       false},
  };
  for (const Case& c : cases) {
    for (bool skip : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (skip ? ", skip_check_Flash" : ""));
      for (const auto& [key, value] : c.options) SetParam("Options", key, value);
      SetParam("Options", "skip_check_Flash", skip ? "1" : "");
      simtest::SimTestLine line(SimLineText(1, "tester", std::string("[slot 1]\n") + c.slotKeys));
      auto e = SlotEngine(line, 1);
      // The report grows from case to case; searching from its old length keeps an earlier
      // printout from matching.
      const size_t before = Report(1).size();
      // The skip flag lets the step go on past a saved table, not past a map mismatch.
      EXPECT_EQ(e->GetCardInfomation(false, false, true, c.countFromDevice), skip && c.dump);
      // The code and message stay set even when the skip flag makes the step return true, so
      // success has to be read from the return value and not from Result.
      EXPECT_EQ(e->Result().code, "F_x02");
      EXPECT_EQ(e->Result().message, c.message);
      EXPECT_EQ(DumpExists(), c.dump);
      // The length is given because the table holds zero bytes, which would end a plain C string
      // early.
      if (c.dump) { EXPECT_EQ(Dump(), std::string(reinterpret_cast<const char*>(e->m_ScanAllFlashIdTable), 512)); }
      EXPECT_EQ(Report(1).find("Print ScanAllFlashID Table as following:", before) != std::string::npos, c.printed);
      // The settings outlast the engine, so a CHCEMap of F left here would also be applied to the
      // cases after it.
      for (const auto& [key, value] : c.options) SetParam("Options", key, "");
      SetParam("Options", "skip_check_Flash", "");
      ::unlink((dir_.path() + "/ScanAllID-1.txt").c_str());
    }
  }
}

// With dynamic CE on, the two differing chips are listed by position instead of ending in the
// lost-CE message, and the mask set further down takes effect.
TEST_F(CardInfoTest, DifferentChipsAreListed) {
  SetParam("Options", "AutoCapacity_DynamicCE_En", "1");
  simtest::SimTestLine line(
      SimLineText(1, "tester", "flash_id.1 = 2C 84 64 54 A9 00 00\nflash_id.3 = 98 3C 98 B3 76 72 09\n"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(Scan(*e));
  EXPECT_TRUE(ReportHas("   Check Following Flash- Have got Different Flash ID !!!", 1));
  EXPECT_TRUE(ReportHas("      CENo: 1 - 2c 84 64 54 a9 00 00", 1));
  EXPECT_TRUE(ReportHas("      CENo: 3 - 98 3c 98 b3 76 72 09", 1));

  // Under a mask that hides the last digit the second one is the drive's flash
  // (the recipe's flash ID is then compared under the mask too).
  SetFlashIdMaskText("FFFFFFFFFFFFF0");
  SetParam("Flash Info", "Flh_ID", "98 3C 98 B3 76 72 08");
  // The second scan on the same engine still fails because of position 1, but position 3 now
  // matches: the found map is 1 + 4 + 8 = 0xD.
  EXPECT_FALSE(Scan(*e));
  EXPECT_EQ(e->Result().message, "Got Different Flash ID on SSD sample !!!- (ScanAllID.txt file)");
  EXPECT_EQ(e->m_FoundCeMap, 0xD);
  // The first scan's line for CE 3 is still in the report, so the search starts at the last scan
  // heading.
  EXPECT_EQ(Report(1).find("      CENo: 3 -", Report(1).rfind("Scan all ID")), std::string::npos);
  SetParam("Options", "AutoCapacity_DynamicCE_En", "");
  SetParam("Flash Info", "Flh_ID", "");
}

// The file names CE0 to CE4 over its two lines, which gives bits 0 to 4, 0x1F. Slot 1 has four
// chips, map f, and is refused without a dump; the message shows the expected map in upper case
// and the found one in lower case. Slot 2 has five chips and passes with the recipe's count raised
// to 5.
TEST_F(CardInfoTest, FlashMapFileCeMap) {
  SetTool("FlashTypeFile", "Map8.ini");
  SetTool("FlashCEType", "Dual");
  WriteFile("Configuration/Flash Map Cfg/Map8.ini", "[Dual]\r\nF0=CE0,CE1,\r\nF1=CE2,CE3,CE4;\r\n");
  simtest::SimTestLine line(SimLineText(2, "tester", "[slot 2]\nce_count = 5\n"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(Scan(*e));
  EXPECT_EQ(e->Result().code, "F_x02");
  EXPECT_EQ(e->Result().message, "Got Different Flash ID CE Map from CE Map file(1F != f)");
  EXPECT_FALSE(DumpExists());

  SetParam("Flash Info", "Flh_Number", "5");
  auto five = SlotEngine(line, 2);
  EXPECT_TRUE(Scan(*five)) << five->Result().message;
}

// The flash ID adjustment of the drive and the rewrite of the table agree; the
// per-position texts follow their own, narrower rule.
TEST_F(CardInfoTest, AdjustedFlashIds) {
  struct Case {
    const char* flashId;
    const char* positionText;
  } cases[] = {
      {"98 DE 95 32 7A 55 0A", "98 ee 95 32 7a 55 0a"},
      {"98 D7 94 32 76 55 08", "98 d7 94 32 76 55 08"},
      {"98 D7 94 32 76 55 0C", "98 e7 94 32 76 55 0c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flashId);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("flash_id = ") + c.flashId + "\n"));
    auto e = SlotEngine(line, 1);
    // The scan passes because both sides are rewritten alike: the drive's ID and the table entries
    // go from D7 to E7. If one side kept D7, no position would match.
    ASSERT_TRUE(Scan(*e)) << e->Result().message;
    EXPECT_EQ(e->m_bFlashIdAdjusted, 1);
    EXPECT_EQ(e->m_StringBlock[0], c.positionText);
  }
  simtest::SimTestLine line(SimLineText(1, "tester", "flash_id.2 = 2C 44 44 44 44 00 00\n"));
  auto e = SlotEngine(line, 1);
  // The second argument drops the scan-all check, yet the per-position reads still run: position 2
  // answers with a repeated byte and gets a zero text.
  ASSERT_TRUE(e->GetCardInfomation(false, true, true, false));
  EXPECT_EQ(e->m_StringBlock[2], "00 00 00 00 00 00 00");
  EXPECT_EQ(line.slot(1).Log().CountPrefix({0x08, 0xF2, 0x71, 0x01, 0x21, 0x15}), 0u);  // no scan-all table
}

TEST_F(CardInfoTest, InfoBlockInPlaceOfTheScanAllCheck) {
  simtest::SimTestLine line(SimLineText(1, "tester", "ce_count = 2\n"));
  auto e = SlotEngine(line, 1);
  // The drive has two CEs and the recipe asks for four; the step still passes, since reading the
  // info block replaces the scan and its count check.
  ASSERT_TRUE(e->GetCardInfomation(true, false, true, false)) << e->Result().message;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->m_Buffer512A), 6), "Vortel");
  EXPECT_EQ(line.slot(1).Log().CountPrefix({0x08, 0xF2, 0x71, 0x01, 0x21, 0x15}), 0u);
}

TEST_F(CardInfoTest, CommandFailures) {
  struct Case {
    const char* name;
    const char* slotKeys;
    bool readInfoBlock;
    const char* code;
    const char* message;
  } cases[] = {
      {"key refused", "key_refused = yes\n", false, "I_x02", "GetCardInfomation APKey failed !!!"},
      // The flash ID check takes position 0 with the first read; the sixth read is position 4.
      {"flash ID of one position", "fault = vendor=0x14 at=6 -> oserror=1117\n", false, "I_x09",
       "Issue GetFlashID Command Failed on Flash_Num-4"},
      {"scan-all table", "fault = vendor=0x15 -> oserror=1117\n", false, "I_x07",
       "Issue Scan all Flash ID command Failed!!!"},
      {"info block", "fault = vendor=0x28 -> oserror=1117\n", true, "I_x45",
       "Issue DirectReadInfoBlock Command Failed!!!"},
      {"system information start-up error", "error_id = 2\n", false, "I_x08", "     Code block miss."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new simulated line restarts the fault's count, so at=6 means the sixth flash ID read of
    // this case: reads 2 to 6 are positions 0 to 4.
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("[slot 1]\n") + c.slotKeys));
    auto e = SlotEngine(line, 1);
    EXPECT_FALSE(e->GetCardInfomation(c.readInfoBlock, false, true, false));
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_EQ(e->Result().message, c.message);
    // The step leaves the fail report to its caller.
    EXPECT_EQ(Report(1).find("[ Fail ]"), std::string::npos);
  }
}

TEST_F(CardInfoTest, TableThatCannotBeSaved) {
  dir_.write("ScanAllID-1.txt/.keep", "");  // a folder where the file should go
  // A passing scan saves no table, so the drive gets three CEs against a recipe of four. The save
  // error then takes the place of the lost-CE result.
  simtest::SimTestLine line(SimLineText(1, "tester", "ce_count = 3\n"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(Scan(*e));
  EXPECT_EQ(e->Result().code, "A_x08");
  EXPECT_EQ(e->Result().message, "Open Save " + plat::ToHostPath(".\\ScanAllID-1.txt") + " file failed !!!");
}

// The count check fails in both directions, 3 against 4 as well as 8 against 4, and the skip flag
// lets 2 against 4 pass. An unsupported controller is refused even with equal counts.
TEST_F(CardInfoTest, FlashNumberCheck) {
  struct Case {
    const char* name;
    const char* slotKeys;
    const char* flhNumber;
    const char* skip;
    bool supported;
    bool result;
    const char* code;
    const char* message;
  } cases[] = {
      {"equal", "", "4", "", true, true, "", ""},
      {"skipped", "ce_count = 2\n", "4", "1", true, true, "", ""},
      {"fewer", "ce_count = 3\n", "4", "", true, false, "M_D09",
       "Flash Number(3) < param.ini setting(4) have CE open or put number is uncorrectly!"},
      {"more", "ce_count = 8\n", "4", "", true, false, "M_D09",
       "Flash Number(8) > param.ini setting(4),check ini file setting & sample data."},
      {"system information error", "error_id = 2\n", "4", "", true, false, "I_D08", "     Code block miss."},
      {"unsupported controller", "", "4", "", false, false, "S_B07", "Controller Type NOT supported by AP."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetParam("Flash Info", "Flh_Number", c.flhNumber);
    SetParam("Options", "skip_check_Flash", c.skip);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("[slot 1]\n") + c.slotKeys));
    auto e = SlotEngine(line, 1);
    e->m_SupportedController = c.supported ? 1 : 0;
    const size_t before = Report(1).size();
    EXPECT_EQ(e->CheckFlashNumber(), c.result);
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_EQ(e->Result().message, c.message);
    // This check writes its own fail report, where GetCardInfomation leaves that to its caller.
    // The search starts behind the text of the earlier cases.
    if (!c.result) { EXPECT_NE(Report(1).find("[ Fail ]", before), std::string::npos); }
    // A count mismatch prints the scan table too, so the report shows which positions answered.
    if (std::string(c.code) == "M_D09") {
      EXPECT_NE(Report(1).find("Print ScanAllFlashID Table as following:", before), std::string::npos);
    }
  }
  SetParam("Options", "skip_check_Flash", "");
}

}  // namespace
