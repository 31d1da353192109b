// Controller and flash configuration check on a simulated drive: a recipe that
// matches the drive passes; one row per check, in the step's order, each changing
// one thing of the recipe or the drive; the either-half flash ID rule; dynamic CE;
// the burn-in record's CE map; the unique IDs of all flashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "device/ByteOrder.h"
#include "engine/SimStepFixture.h"
#include "engine/formats/SystemInfoDecode.h"
#include "engine/rules/CapacityRules.h"
#include "engine/rules/FlashIdMask.h"
#include "engine/rules/FlashIdRules.h"
#include "sim/CommandLog.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

namespace {

using enginetest::SimLineText;

// Each test starts a simulated drive, lets WriteMatchingRecipe copy that drive's values into the
// recipe, changes one thing and runs CheckFlashConfig on a second engine. A failure can then come
// only from the one change, as long as the matching recipe is written first. What a test learns
// comes from the engine's result, the slot's report and, for the unique IDs, the command log.
class FlashConfigTest : public enginetest::SimStepFixture {
 public:
  // The table's rows change the recipe through the fixture.
  using SimStepFixture::SetParam;

  // Every digit of the flash IDs counts (an empty mask makes all IDs equal).
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the mask is changed only while the
    // rest of the fixture stands.
    SimStepFixture::SetUp();
    // Fourteen digits cover the seven bytes of an ID, two digits a byte.
    SetFlashIdMaskText("FFFFFFFFFFFFFF");
  }
  void TearDown() override {
    // The mask is set through a free function and belongs to no fixture object, so it would
    // outlast this test and change the ID checks of later ones.
    SetFlashIdMaskText("");
    SimStepFixture::TearDown();
  }

  // Writes the recipe the drive of `line` matches: count, type, maker, ID,
  // capacity, DRAM and speed as the drive reports them.
  void WriteMatchingRecipe(simtest::SimTestLine& line) {
    // The probe is an engine of its own: what it learns reaches the tests only through the recipe
    // and the three fields below, and the engine under test has to read the drive itself.
    auto probe = SlotEngine(line, 1);
    // ASSERT_TRUE leaves only this helper, not the calling test, and needs the helper to return
    // void.
    ASSERT_TRUE(probe->GetCardInfomation(false, true, false, false)) << probe->Result().message;
    SetParam("Flash Info", "Flh_Number", std::to_string(probe->Drive().ceCount));
    SetParam("Flash Info", "Flh_Type", FlashTypeName(probe->Drive().systemInfo.type));
    // Maker and ID are fixed text, while the values around them come from the probe. They have to
    // name the flash the simulated drive carries by default, so a change of that default must be
    // repeated here.
    SetParam("Flash Info", "Flh_MakeCode", "Toshiba");
    SetParam("Flash Info", "Flh_ID", "98 3C 98 B3 76 72 08");
    // The recipe gets the snapped size, not the raw one the drive reports. The capacity row
    // expects the same snapped number on the device side of its message.
    SetParam("Flash Info", "Flh_Capacity",
             std::to_string(capacity::SnapPhysicalSizeMB(probe->Drive().systemInfo.physicalSizeMB)));
    SetParam("Options", "DDRSize", std::to_string(probe->Drive().systemInfo.dramSizeMB));
    SetParam("Device Info", "SATASpeed", std::to_string(probe->Drive().sataSpeed));
    // Kept for the table rows, whose wrong values and expected texts are computed from the drive
    // in use.
    ceCount_ = probe->Drive().ceCount;
    physical_ = capacity::SnapPhysicalSizeMB(probe->Drive().systemInfo.physicalSizeMB);
    typeName_ = FlashTypeName(probe->Drive().systemInfo.type);
  }
  // Zero until WriteMatchingRecipe has run, so a lambda that reads it must be called after that.
  int ceCount_ = 0;
  // In MB and already snapped; the capacity row doubles it to get a size that cannot match.
  uint64_t physical_ = 0;
  std::string typeName_;
};

// The configuration check's flash ID rule: a match of either masked half passes.
// (On a drive the card information's own check, which demands both halves, runs
// first; the per-CE texts meet this rule alone.)
TEST(FlashIdHalvesTest, EitherHalfUnderTheMask) {
  // Both IDs are seven hex bytes. A difference in the second byte spoils the first half, one in
  // the sixth byte the second half.
  struct Case {
    const char* recipe;
    const char* device;
    // Two digits for each ID byte; 00 takes that byte out of the comparison. With FF00FFFFFFFF00
    // the second and seventh bytes are ignored, so 3d against 3c no longer matters, but 73 against
    // 72 in the sixth byte still fails the second half.
    const char* mask;
    bool first;
    bool second;
  } cases[] = {
      {"98 3c 98 b3 76 72 08", "98 3C 98 B3 76 72 08", "FFFFFFFFFFFFFF", true, true},
      {"98 3c 98 b3 76 73 09", "98 3c 98 b3 76 72 08", "FFFFFFFFFFFFFF", true, false},
      {"98 3d 98 b3 76 72 08", "98 3c 98 b3 76 72 08", "FFFFFFFFFFFFFF", false, true},
      {"98 3d 98 b3 76 73 08", "98 3c 98 b3 76 72 08", "FFFFFFFFFFFFFF", false, false},
      {"98 3d 98 b3 76 73 08", "98 3c 98 b3 76 72 08", "FF00FFFFFFFF00", true, false},
      {"98 3d 98 b3 76 73 08", "98 3c 98 b3 76 72 08", "", true, true},
  };
  for (const Case& c : cases) {
    // The first row mixes 3c with 3C and b3 with B3 and still expects both halves, so the
    // comparison must ignore letter case.
    const FlashIdHalves h = CompareFlashIdHalves(c.recipe, c.device, c.mask, false);
    EXPECT_EQ(h.first, c.first) << c.recipe << " " << c.mask;
    EXPECT_EQ(h.second, c.second) << c.recipe << " " << c.mask;
  }
}

TEST_F(FlashConfigTest, MatchingRecipePasses) {
  simtest::SimTestLine line(SimLineText(1, "tester"));
  WriteMatchingRecipe(line);
  SetParam("Options", "Set Firmware Name", "SBFM1.03");  // the running firmware's version
  // Mode 4 is QC, which has checks of its own such as the dash version and the Good Card Mark; the
  // same recipe must pass there and in mode 1.
  for (int mode : {1, 4}) {
    // A new engine for each mode, so the second pass cannot rest on facts the first one read.
    auto e = SlotEngine(line, 1);
    ASSERT_TRUE(e->CheckFlashConfig(mode, true, nullptr)) << e->Result().code << " " << e->Result().message;
    // The searched text stops before the time taken, which differs from run to run.
    EXPECT_NE(Report(1).find("[ Success ] Verify param.ini with Device Info OK- Total take "), std::string::npos);
  }
}

// One row per check, in order: each changes one thing and fails at its own check.
TEST_F(FlashConfigTest, MismatchTableInOrder) {
  struct Case {
    const char* name;
    // Lines for the simulated slot's own section; they change the drive, while `recipe` changes
    // param.ini and `engine` changes the engine object.
    const char* slotKeys;
    std::function<void(FlashConfigTest&)> recipe;
    std::function<void(CMPEngine&)> engine;
    int mode;
    // A null code marks a row that must pass; its message is then never called and may be null
    // too.
    const char* code;
    // A function instead of a text, because some messages hold the drive's count or capacity,
    // known only after the row's drive has been probed.
    std::function<std::string(FlashConfigTest&)> message;
  };
  // The lambda keeps the pointer, not a copy of the text, so it may be given only string literals
  // or text that outlives the table.
  auto text = [](const char* t) { return [t](FlashConfigTest&) { return std::string(t); }; };
  // Rows without a change still need a callable, since calling an empty std::function throws
  // std::bad_function_call.
  auto none = [](FlashConfigTest&) {};
  auto noEngine = [](CMPEngine&) {};
  const Case cases[] = {
      {"controller not supported", "", none, [](CMPEngine& e) { e.m_SupportedController = 0; }, 1, "S_D02",
       text("param.ini ControllerType Setting Is un-defined: QX7310")},
      {"another controller", "", [](FlashConfigTest& t) { t.SetParam("Device Info", "ControllerType", "QX7311x"); },
       [](CMPEngine& e) { e.m_SupportedController = 1; }, 1, "S_D02",
       text("param.ini ControllerType Setting Is Incorrect, Not QX7310 : QX7311x")},
      {"flash not supported", "flash_not_supported = yes\n", none, noEngine, 1, "M_D14",
       text("Flash NOT Support by controller firmware !!!")},
      {"dash version (QC)", "", [](FlashConfigTest& t) { t.SetParam("Options", "DashVersion", "7"); }, noEngine, 4,
       "M_D20", text("Use wrong F/W Bin, dash version mis-matched(7-1) !!!")},
      {"fewer flashes than the recipe", "",
       [](FlashConfigTest& t) {
         t.SetParam("Options", "skip_check_Flash", "1");  // past the card information's own count check
         // One more than the drive has, so the "<" branch is hit whatever the simulated count is;
         // with 4 flashes the recipe asks for 5 and the text reads "(4) < param.ini setting(5)".
         t.SetParam("Flash Info", "Flh_Number", std::to_string(t.ceCount_ + 1));
       },
       noEngine, 1, "M_D09",
       [](FlashConfigTest& t) {
         return "Flash Number(" + std::to_string(t.ceCount_) + ") < param.ini setting(" +
                std::to_string(t.ceCount_ + 1) + ") have CE open or put number is uncorrectly!";
       }},
      {"more flashes than the recipe", "",
       [](FlashConfigTest& t) {
         t.SetParam("Options", "skip_check_Flash", "1");
         // One fewer than the drive has, for the ">" branch and its different wording.
         t.SetParam("Flash Info", "Flh_Number", std::to_string(t.ceCount_ - 1));
       },
       noEngine, 1, "M_D09",
       [](FlashConfigTest& t) {
         return "Flash Number(" + std::to_string(t.ceCount_) + ") > param.ini setting(" +
                std::to_string(t.ceCount_ - 1) + "),check ini file setting & sample data.";
       }},
      {"another type", "", [](FlashConfigTest& t) { t.SetParam("Flash Info", "Flh_Type", "SLC_2K"); }, noEngine, 1,
       "M_D10", text("Device Flash Type Is No Match param.ini Setting (SLC_2K)")},
      {"MLC, with its own spelling", "", [](FlashConfigTest& t) { t.SetParam("Flash Info", "Flh_Type", "MLC"); },
       noEngine, 1, "M_D10", text("Device Flash Type Is No Match Param.ini Setting (MLC)")},
      {"a type outside the list", "", [](FlashConfigTest& t) { t.SetParam("Flash Info", "Flh_Type", "TLC"); }, noEngine,
       1, "S_D03",
       text("param.ini Flash Type Setting Is Incorrect, Not Belong To SLC,SLC_2K,SLC_4K,MLC,MLC_2K,MLC_4K")},
      {"maker", "", [](FlashConfigTest& t) { t.SetParam("Flash Info", "Flh_MakeCode", "Micron"); }, noEngine, 1,
       "M_D12", text("Flash MakeCode Is Not Match param.ini Setting(0x98-0x2c)")},
      {"maker named in another case", "",
       [](FlashConfigTest& t) { t.SetParam("Flash Info", "Flh_MakeCode", "toshiba"); }, noEngine, 1, "M_D12",
       text("Flash MakeCode Is Not Match param.ini Setting(0x98-0x00)")},
      {"one CE's flash ID", "flash_id.2 = 2C 84 64 54 A9 00 00\n",
       [](FlashConfigTest& t) { t.SetParam("Options", "skip_check_Flash", "1"); }, noEngine, 1, "M_D06",
       text("CE No-2: Flash ID String Is Not Match param.ini Setting(2c 84 64 54 a9 00 00)[]")},
      {"physical capacity", "",
       [](FlashConfigTest& t) { t.SetParam("Flash Info", "Flh_Capacity", std::to_string(t.physical_ * 2)); }, noEngine,
       1, "M_D11",
       [](FlashConfigTest& t) {
         // The device's value stands first and the recipe's second, as in the maker and DRAM
         // texts.
         return "Device Physical Capacity Is Not Match param.ini Setting(" + std::to_string(t.physical_) + "-" +
                std::to_string(t.physical_ * 2) + ")";
       }},
      {"DRAM size not set", "", [](FlashConfigTest& t) { t.SetParam("Options", "DDRSize", ""); }, noEngine, 1, "D_D01",
       text("Don't set DDRSize parameter on param.ini.")},
      {"DRAM size 5 stands for not set", "", [](FlashConfigTest& t) { t.SetParam("Options", "DDRSize", "5"); },
       noEngine, 1, "D_D01", text("Don't set DDRSize parameter on param.ini.")},
      {"DRAM size", "", [](FlashConfigTest& t) { t.SetParam("Options", "DDRSize", "128"); }, noEngine, 1, "D_D01",
       text("Wrong DDR Size.(Ini:128-Get:256)")},
      {"SATA speed", "", [](FlashConfigTest& t) { t.SetParam("Device Info", "SATASpeed", "2"); }, noEngine, 1, "M_D02",
       text("SATA Speed is un-corrected!!! ini:2, Device:3")},
      {"SATA speed forced to 2 on QC", "",
       [](FlashConfigTest& t) {
         t.SetParam("Device Info", "SATASpeed", "2");
         // On QC this switch brings no relief: the recipe's 2 is still held against the drive's 3.
         // The first passing row below uses the same two keys in mode 1.
         t.SetParam("Options", "ForceSATA2", "1");
       },
       noEngine, 4, "M_D02", text("SATA Speed is un-corrected!!! ini:2, Device:3")},
      // Passing rows: what the step lets through.
      {"SATA speed forced to 2 outside QC", "",
       [](FlashConfigTest& t) {
         // Differs from the QC row above by the mode alone, so the pair pins down where the forced
         // speed is accepted.
         t.SetParam("Device Info", "SATASpeed", "2");
         t.SetParam("Options", "ForceSATA2", "1");
       },
       noEngine, 1, nullptr, nullptr},
      {"SATA speed check skipped", "",
       [](FlashConfigTest& t) {
         t.SetParam("Device Info", "SATASpeed", "2");
         // The mismatch of 2 against 3 stays in place; only the check is switched off.
         t.SetParam("Options", "SkipCheckSATASpeed", "1");
       },
       noEngine, 1, nullptr, nullptr},
      {"a blank CE reply is skipped", "absent_id = blanks\nce_map = 7\n", none, noEngine, 1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new line for each row, so no drive state carries over. The section header comes first so
    // that the row's keys belong to slot 1; a row without keys leaves the section empty.
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("[slot 1]\n") + c.slotKeys));
    // Also undoes the previous row's changes to the flash values, DDRSize and SATASpeed, as it
    // writes those keys again.
    WriteMatchingRecipe(line);
    // Map 7 is binary 111, three positions, so the recipe has to ask for three flashes even though
    // one of the replies may be blank.
    if (std::string(c.slotKeys).find("ce_map") != std::string::npos) SetParam("Flash Info", "Flh_Number", "3");
    // Must follow WriteMatchingRecipe, which would overwrite the row's change and which fills the
    // values the lambdas read.
    c.recipe(*this);
    auto e = SlotEngine(line, 1);
    // Applied to the engine under test just before the check; the probe engine was not touched by
    // it.
    c.engine(*e);
    const bool ok = e->CheckFlashConfig(c.mode, false, nullptr);
    // One comparison serves both kinds of row: the step must pass exactly when no code is given.
    EXPECT_EQ(ok, c.code == nullptr) << e->Result().code << " " << e->Result().message;
    if (c.code != nullptr) {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message(*this));
      EXPECT_NE(Report(1).find("[ Fail ]"), std::string::npos);
    }
    // WriteMatchingRecipe does not write these keys, so they are emptied by hand. Otherwise
    // skip_check_Flash from the count rows would stay on and hide a check in later rows.
    for (const char* key : {"DashVersion", "skip_check_Flash", "ForceSATA2", "SkipCheckSATASpeed"})
      SetParam("Options", key, "");
    // Back to the value the first row's message shows, after the row that named another
    // controller.
    SetParam("Device Info", "ControllerType", "QX7310");
  }
}

// QC: a drive without the PreTest-Init mark fails with the mark's code; the drive's
// system information goes beside it under the serial number made safe.
TEST_F(FlashConfigTest, MissingGoodCardMarkOnQcDumpsTheSystemInformation) {
  simtest::SimTestLine line(SimLineText(1, "tester"));
  WriteMatchingRecipe(line);
  {
    // The drive's state is changed under the slot's mutex, and the inner block gives the mutex
    // back before the engine is used.
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    // The mark is the last byte of the first 512 bytes; the value set here returns in the message
    // as "(02)".
    Drive(line, 1).infoPages[0][511] = 0x02;
  }
  auto e = SlotEngine(line, 1);
  // Used as it stands, the slash would act as a directory separator and the dump would not land
  // under its expected name in the test's folder.
  TestFacts::Drive(*e).serialNumber = "SN/01";
  EXPECT_FALSE(e->CheckFlashConfig(4, true, nullptr));
  EXPECT_EQ(e->Result().code, "P_D02");
  EXPECT_EQ(e->Result().message, "Good Card Mark NOT enable(02), NOT pass PreTest-Init stage!!");
  EXPECT_NE(Report(1).find("[ Fail ]"), std::string::npos);
  // Without this flag the test would pass when no dump was written, since the loop's checks would
  // not run.
  bool dumped = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    // rfind with start position 0 tests for a prefix; the rest of the name is left open.
    if (name.rfind("RecordSystemInfoBlock_", 0) == 0) {
      dumped = true;
      EXPECT_EQ(name.find('/'), std::string::npos);
      EXPECT_EQ(entry.file_size(), 512u);
    }
  }
  EXPECT_TRUE(dumped);
}

TEST_F(FlashConfigTest, DynamicCeTakesTheCapacityFromTheRecipe) {
  simtest::SimTestLine line(SimLineText(1, "tester"));
  WriteMatchingRecipe(line);
  SetParam("Options", "AutoCapacity_DynamicCE_En", "1");
  // Count and capacity are set to values that need not fit the drive; with dynamic CE on, the step
  // must pass all the same.
  SetParam("Flash Info", "Flh_Number", "9");
  SetParam("Flash Info", "Flh_Capacity", "1");
  SetParam("Flash Info", "Flh_SingleCE_Capacity", "1000");
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->CheckFlashConfig(1, false, nullptr)) << e->Result().code << " " << e->Result().message;
  // The count comes from the drive and only the size of one CE from the recipe: 4 flashes give 4 *
  // 1000 = 4000 MB, where the recipe's count would give 9000.
  EXPECT_EQ(e->Drive().systemInfo.physicalSizeMB, static_cast<uint32_t>(ceCount_ * 1000));
  SetParam("Options", "AutoCapacity_DynamicCE_En", "");
  SetParam("Options", "Set Firmware Name", "");
}

TEST_F(FlashConfigTest, BurnInRecordFromTheTableGivesTheCeMap) {
  simtest::SimTestLine line(SimLineText(1, "tester", "info_block = no\n"));
  WriteMatchingRecipe(line);
  auto e = SlotEngine(line, 1);
  // Set by hand because this test does not run the firmware name check; 1 is what that check's
  // table expects for a drive running firmware.
  TestFacts::Drive(*e).running.romMode = 1;
  // Passing a buffer instead of nullptr asks for the record. It belongs to the caller and needs
  // room for the 64 bytes the report line names.
  uint8_t record[64] = {};
  ASSERT_TRUE(e->CheckFlashConfig(1, false, record)) << e->Result().code << " " << e->Result().message;
  // The four letters are not zero-terminated in the record, so the length is given.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 4), "QXRT");
  EXPECT_TRUE(ReportHas("Copy Temperature log 64 bytes", 1));
  EXPECT_TRUE(ReportHas("Read RDT Info from BBT", 1));
  // Two bytes, low byte first, at offsets 19 and 20: 0F 00 reads as 0x000F, reported as "Get CE
  // Map=f".
  const uint16_t map = byteorder::GetLe16(record + 19);
  EXPECT_EQ(e->Drive().ceMap, map);
  char line2[32];
  std::snprintf(line2, sizeof line2, "Get CE Map=%x", map);
  EXPECT_TRUE(ReportHas(line2, 1)) << Report(1);
}

TEST_F(FlashConfigTest, FirmwareNameSortsTheCodeAndBringsTheDriveToBoot) {
  struct Case {
    const char* name;
    const char* keys;
    int mode;
    const char* message;  // nullptr: passes
    // The three flags tell which kind of code was found at the start, not what runs afterwards:
    // the burner row expects burnMode 1 although the drive ends on boot code.
    uint8_t burner;
    uint8_t rom;
    uint8_t rdt;
    const char* endsIn;  // the code the drive runs afterwards
  } cases[] = {
      {"boot code", "state = boot\n", 1, nullptr, 0, 0, 0, "boot"},
      {"burner", "state = burner\n", 1, nullptr, 1, 0, 0, "boot"},
      {"firmware", "", 1, nullptr, 0, 1, 0, "boot"},
      {"burn-in firmware", "state = burnin\n", 1, nullptr, 0, 1, 1, "boot"},
      {"a name of no kind", "fw_name = XYZ1.00\n", 1, "Got FW-Name not correctly !!! ", 0, 0, 0, "production"},
      {"a name of no kind on QC", "fw_name = XYZ1.00\n", 4, nullptr, 0, 1, 0, "boot"},
      {"boot code with a foreign model", "state = boot\nboot_model = ABCD BOOT\n", 1,
       "Model Name NOT correct on Boot Code !!! ", 0, 0, 0, "boot"},
      {"firmware whose boot code has a foreign model", "boot_model = ABCD BOOT\n", 1,
       "Model Name NOT correct on Boot Code !!! ", 0, 1, 0, "boot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string("[slot 1]\n") + c.keys));
    auto e = SlotEngine(line, 1);
    // A marker value: if the method set or cleared the code, the comparison below would show it.
    TestFacts::Result(*e).code = "before";
    EXPECT_EQ(e->CheckFwNameOnBootCode(c.mode, false, 0, "", nullptr), c.message == nullptr) << e->Result().message;
    if (c.message != nullptr) { EXPECT_EQ(e->Result().message, c.message); }
    EXPECT_EQ(e->Result().code, "before");  // messages only
    EXPECT_EQ(e->Drive().running.burnMode, c.burner);
    EXPECT_EQ(e->Drive().running.romMode, c.rom);
    EXPECT_EQ(e->Drive().running.rdtCodeRunning, c.rdt);
    // Declared after `line`, so the mutex is released before the line that owns it is destroyed.
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    EXPECT_STREQ(sim::CodeStateName(Drive(line, 1).code), c.endsIn);
  }
}

TEST_F(FlashConfigTest, UniqueIdsOfEveryPresentFlash) {
  // Map 5 is binary 101: positions 0 and 2 hold a flash, position 1 is empty and must not be read.
  simtest::SimTestLine line(SimLineText(1, "tester", "ce_map = 5\n"));
  auto e = SlotEngine(line, 1);
  // Set directly, since no card information is read in this test to fill it.
  TestFacts::Drive(*e).systemInfo.interfaceB = true;
  ASSERT_TRUE(e->ReadAllFlashUniqueID());
  int reads = 0;
  for (const sim::LoggedCommand& c : line.slot(1).Log().Entries()) {
    // Counts only the unique ID reads, so other commands the engine sends do not disturb the
    // result.
    if (c.cdb[2] == 0x71 && c.cdb[4] == 0x21 && c.cdb[5] == 0x16) ++reads;
  }
  EXPECT_EQ(reads, 2);  // positions 0 and 2
}

}  // namespace
