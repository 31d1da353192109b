// The scenario format: keys, sections and ranges, errors with their line, and the
// scenarios shipped with the project.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"

namespace {

std::filesystem::path ScenarioFolder() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" /
         "scenarios";
}

TEST(ScenarioTest, DefaultsThenSlotSectionsInFileOrder) {
  sim::Scenario sc;
  std::string error;
  ASSERT_TRUE(sim::ParseScenario(
      "[line]\nslots = 6\nmode = u2a\nseed = 9\ntime_scale = 0.5\n"
      "[defaults]\nce_count = 2\nserial = SN-{slot}\nboot_ms = 1000\n"
      "[slot 2-4]\nce_count = 6   ; a range\n"
      "[slot 3]\nce_count = 8\nkind = board\nfault = vendor=0x13 -> oserror=121\n"
      "fault = open at=2 times=always -> oserror=5\n",
      sc, error))
      << error;
  ASSERT_EQ(sc.slots.size(), 6u);
  EXPECT_EQ(sc.slots[0].drive.geometry.ceCount, 2);
  EXPECT_EQ(sc.slots[1].drive.geometry.ceCount, 6);
  EXPECT_EQ(sc.slots[2].drive.geometry.ceCount, 8);
  EXPECT_EQ(sc.slots[3].drive.geometry.ceCount, 6);
  EXPECT_EQ(sc.slots[5].drive.serial, "SN-06");
  EXPECT_EQ(sc.slots[2].faults.size(), 2u);
  EXPECT_EQ(sc.slots[0].drive.bootMs, 500u) << "scaled by time_scale";
  EXPECT_EQ(sc.slots[0].board.slotDigits[0], '0');
  EXPECT_EQ(sc.slots[0].board.slotDigits[1], '1');

  auto line = sim::SimLine::Create(sc);
  EXPECT_EQ(line->Slot(3).Kind(), sim::SlotKind::Board);
  EXPECT_EQ(line->Slot(4).Kind(), sim::SlotKind::Bridge);
}

TEST(ScenarioTest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[line]\nslots = 49\n", "line 2: slots wants 1 to 48"},
      {"[line]\nslots = 4\n[slot 5]\nce_count = 2\n", "line 3: slot 5 is beyond"},
      {"[line]\n[defaults]\nce_count = 65\n", "line 3: ce_count wants a number from 1 to 64"},
      {"[defaults]\ncolour = red\n", "line 2: unknown key \"colour\""},
      {"[defaults]\nfault = vendor=0x13 oserror=31\n", "line 2: fault rule without \"->\""},
      {"[defaults]\nfault = vendor=0x13 -> explode\n", "line 2: unknown effect"},
      {"[defaults]\nflash_id = 98 3C\n", "line 2: flash_id wants seven"},
      {"[defaults]\ndram_mb = 300\n", "line 2: dram_mb wants a power of two"},
      {"slots = 3\n", "line 1: key outside a section"},
      {"[slots]\n", "line 1: unknown section"},
      {"[slot 0]\n", "line 1: slot section wants"},
      {"[defaults]\nbad_blocks = list:0/999999\n", "line 2: bad_blocks list"},
      {"[slot 1]\ndrive_number = 0\n", "slot 1: drive 0 is the system disk"},
      {"[line]\nslots = 3\n[slot 1]\ndrive_number = 5\n[slot 3]\ndrive_number = 5\n", "slot 3: drive number 5 is given twice"},
  };
  for (const auto& c : cases) {
    sim::Scenario sc;
    std::string error;
    EXPECT_FALSE(sim::ParseScenario(c.text, sc, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
  }
}

TEST(ScenarioTest, SeededBadBlocksRepeatForTheSameSeedOnly) {
  auto parse = [](const std::string& seed) {
    sim::Scenario sc;
    std::string error;
    EXPECT_TRUE(sim::ParseScenario("[line]\nslots = 2\nseed = " + seed +
                                       "\n[defaults]\nbad_blocks = seed:10\n",
                                   sc, error))
        << error;
    return sc;
  };
  sim::Scenario a = parse("5"), b = parse("5"), c = parse("6");
  EXPECT_FALSE(a.slots[0].drive.factoryBadBlocks.empty());
  EXPECT_EQ(a.slots[0].drive.factoryBadBlocks, b.slots[0].drive.factoryBadBlocks);
  EXPECT_NE(a.slots[0].drive.factoryBadBlocks, a.slots[1].drive.factoryBadBlocks);
  EXPECT_NE(a.slots[0].drive.factoryBadBlocks, c.slots[0].drive.factoryBadBlocks);
}

TEST(ScenarioTest, ShippedScenariosLoad) {
  struct Case {
    const char* file;
    int slots;
  } cases[] = {{"healthy-8.ini", 8}, {"line-32.ini", 32}, {"mixed-failures.ini", 16}};
  for (const auto& c : cases) {
    sim::Scenario sc;
    std::string error;
    ASSERT_TRUE(sim::LoadScenarioFile((ScenarioFolder() / c.file).string(), sc, error)) << error;
    EXPECT_EQ(sc.slotCount, c.slots) << c.file;
    EXPECT_EQ(sc.mode, sim::LineMode::Auto) << c.file;
  }
}

TEST(ScenarioTest, MixedLineShowsItsFailuresOnTheirSlotsOnly) {
  sim::Scenario sc;
  std::string error;
  ASSERT_TRUE(sim::LoadScenarioFile((ScenarioFolder() / "mixed-failures.ini").string(), sc, error));
  auto line = sim::SimLine::Create(sc, false);
  EXPECT_FALSE(line->Slot(2).Drive().State().present);
  EXPECT_EQ(line->Slot(5).Drive().State().geometry.PresentCount(), 3);
  EXPECT_TRUE(line->Slot(8).Board()->Config().short5V);
  EXPECT_EQ(line->Slot(14).Drive().State().code, sim::CodeState::BootCode);
  for (int s : {1, 16}) {
    EXPECT_TRUE(line->Slot(s).Faults().Empty());
    EXPECT_TRUE(line->Slot(s).Drive().State().present);
  }
}

}  // namespace
