// The scenario format: keys, sections and ranges, errors with their line, and the
// scenarios shipped with the project.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"
#include "sim/SmartData.h"

namespace {

// Feeds scenario text or files to the parser and checks the Scenario that comes out: drive state,
// board settings and fault rules for each slot. Where a setting has to reach a simulated slot, a
// test goes on to build a SimLine from the parsed scenario and looks there. sc.slots counts from
// zero, while section names and SimLine::Slot count from one, so [slot 3] is sc.slots[2] and
// Slot(3). A parse that should succeed is mostly an ASSERT, because the checks behind it index the
// slots it filled. The shipped scenarios and the documentation are found through FERRO_SOURCE_DIR.
std::filesystem::path ScenarioFolder() { return std::filesystem::path(FERRO_SOURCE_DIR) / "data" / "scenarios"; }

// Sections apply in layers, and a later one replaces only the keys it names. Slot 3 gets ce_count
// 2 from the defaults, 6 from the range 2-4 and 8 from its own section.
TEST(ScenarioTest, DefaultsThenSlotSectionsInFileOrder) {
  sim::Scenario sc;
  std::string error;
  ASSERT_TRUE(
      sim::ParseScenario("[line]\nslots = 6\nmode = u2a\nseed = 9\ntime_scale = 0.5\n"
                         "[defaults]\nce_count = 2\nserial = SN-{slot}\nboot_ms = 1000\n"
                         "[slot 2-4]\nce_count = 6   ; a range\n"
                         "[slot 3]\nce_count = 8\nkind = board\nfault = vendor=0x13 -> oserror=121\n"
                         "fault = open at=2 times=always -> oserror=5\n"
                         "[slot 4]\nbridge_sat = strict\n",
                         sc, error))
      << error;
  ASSERT_EQ(sc.slots.size(), 6u);
  EXPECT_EQ(sc.slots[0].drive.geometry.ceCount, 2);
  EXPECT_EQ(sc.slots[1].drive.geometry.ceCount, 6);
  EXPECT_EQ(sc.slots[2].drive.geometry.ceCount, 8);
  // Slot 4 lies in the range 2-4, and its own section sets only bridge_sat, so the 6 of the range
  // has to survive that section.
  EXPECT_EQ(sc.slots[3].drive.geometry.ceCount, 6);
  // {slot} in the defaults is filled in per slot, with two digits: slot 6 gets SN-06.
  EXPECT_EQ(sc.slots[5].drive.serial, "SN-06");
  // The fault key adds up where other keys replace: two fault lines in one section give two rules.
  EXPECT_EQ(sc.slots[2].faults.size(), 2u);
  EXPECT_EQ(sc.slots[0].drive.bootMs, 500u) << "scaled by time_scale";
  EXPECT_EQ(sc.slots[0].board.slotDigits[0], '0');
  EXPECT_EQ(sc.slots[0].board.slotDigits[1], '1');

  // Slot 3 asks for a board although the line's mode is u2a, and slot 4 names no kind and comes
  // out as a bridge. Bridge() is therefore asked only of slots 4 and 5.
  auto line = sim::SimLine::Create(sc);
  EXPECT_EQ(line->Slot(3).Kind(), sim::SlotKind::Board);
  EXPECT_EQ(line->Slot(4).Kind(), sim::SlotKind::Bridge);
  EXPECT_EQ(line->Slot(4).Bridge()->Config().sat, sim::SatHandling::Strict);
  EXPECT_EQ(line->Slot(5).Bridge()->Config().sat, sim::SatHandling::Lenient) << "the default";
}

TEST(ScenarioTest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    // Part of the message, not the whole of it; the text behind it may change without breaking the
    // case.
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
      {"[line]\nslots = 3\n[slot 1]\ndrive_number = 5\n[slot 3]\ndrive_number = 5\n",
       "slot 3: drive number 5 is given twice"},
      {"[defaults]\nsmart_status = F4\n", "line 2: smart_status wants normal, exceeded or the LBA mid and high"},
      {"[defaults]\nthermal_sensor = 3\n", "line 2: thermal_sensor wants none or the position"},
      {"[defaults]\nbridge_sat = loose\n", "line 2: bridge_sat wants lenient or strict"},
      {"[defaults]\nstate_fault = bbt-bad-src\n", "line 2: state_fault wants one of bbt-bad-crc, "},
      {"[defaults]\nsecurity = frozen, sleepy\n", "line 2: security wants none or a list"},
      {"[defaults]\npreformat_error = 82 03 01 02 05\n", "line 2: preformat_error wants the error case"},
      {"[defaults]\ncorrupt_lba = 100:512\n", "line 2: corrupt_lba wants none or a list"},
      {"[defaults]\ncorrupt_lba = 99999999999\n", "line 2: corrupt_lba 99999999999 is beyond the drive's"},
      {"[defaults]\ndram_mb = 64\ndram_flip = 0x4000000\n", "line 3: dram_flip 67108864 is beyond the drive's 64 MB"},
      {"[line]\ntime_scale = 100\n[defaults]\nsecurity_erase_ms = 86400000\n",
       "slot 1: a duration times time_scale does not fit"},
      {"[line]\ntime_scale = 100\n[defaults]\nerase_ms = 86400000\n",
       "slot 1: a duration times time_scale does not fit"},
      {"[defaults]\nerase_fail_dies = 2-1\n", "line 2: erase_fail_dies wants none or a list of <ce>/<die>"},
      {"[defaults]\nce_count = 3\nerase_fail_dies = 3/0\n", "line 3: erase_fail_dies 3/0: the drive has no such die"},
      {"[defaults]\nerase_fail_dies = 0/1\n", "line 2: erase_fail_dies 0/1: the drive has no such die"},
      {"[defaults]\nerase_fail_blocks = list:0/999999\n", "line 2: erase_fail_blocks list"},
      {"[defaults]\nerase_fail_ppm = 1000001\n", "line 2: erase_fail_ppm wants a number from 0 to 1000000"},
      {"[defaults]\nerase_outcome = later\n", "line 2: erase_outcome wants ok, result, 51, 00, ff, never or refused"},
  };
  // Each case parses into a fresh Scenario and error string, so no message of an earlier case can
  // satisfy the search. EXPECT lets the remaining cases run after one fails.
  for (const auto& c : cases) {
    sim::Scenario sc;
    std::string error;
    EXPECT_FALSE(sim::ParseScenario(c.text, sc, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
  }
}

// The flash keys reach the drive: erase timing (scaled by time_scale, a fixed time
// only where one is given), flash that fails part-way with a seed of its own per
// slot, and per-bank timing windows.
TEST(ScenarioTest, FlashKeysDescribeTheDrive) {
  sim::Scenario sc;
  std::string error;
  // Slot 2 has no section and sees only the defaults, so it shows what slot 1's keys must not
  // touch. dies = 2 in the defaults is what makes die 1 of erase_fail_dies = 1/1 exist; with the
  // usual single die the parser refuses it.
  ASSERT_TRUE(sim::ParseScenario(
      "[line]\nslots = 2\ntime_scale = 0.5\nseed = 7\n"
      "[defaults]\ndies = 2\nerase_fail_ppm = 250\n"
      "[slot 1]\nblock_erase_us = 3000\nblock_scan_us = 1000\nce_interleave = 4\nbbt_build_ms = 9000\n"
      "erase_fail_dies = 1/1, 3/0\nerase_fail_blocks = list:0/5:p\nprogram_fail_ppm = 10\n"
      "sdll_narrow = 1/1:100, 0/2/1:7\nsdll_lost_edge = 3/0/1, 5/1/0/1:wmax\nsdll_duty_step = 2 6\n",
      sc, error))
      << error;
  const sim::DriveState& a = sc.slots[0].drive;
  const sim::EraseAllPlan& pa = a.features.erase;
  // Durations are halved by time_scale, 3000 to 1500 and 1000 to 500, while ce_interleave is a
  // count and stays 4.
  EXPECT_EQ(pa.times.blockEraseUs, 1500u);
  EXPECT_EQ(pa.times.blockScanUs, 500u);
  EXPECT_EQ(pa.times.ceInterleave, 4u);
  // block_erase_us gives a time per block and must not set the fixed total, which stays unset.
  // bbt_build_ms does give a fixed time, 9000 scaled to 4500.
  EXPECT_FALSE(pa.eraseMs.has_value());
  EXPECT_EQ(pa.buildMs, std::optional<uint32_t>(4500));
  // A failing die is one 64-bit number, the CE in the upper 32 bits and the die in the lower: 1/1
  // becomes (1 << 32) | 1 and 3/0 becomes 3 << 32.
  EXPECT_EQ(pa.faults.failingDies, (std::set<uint64_t>{(uint64_t{1} << 32) | 1, uint64_t{3} << 32}));
  EXPECT_EQ(pa.faults.eraseFailBlocks.size(), 1u);
  // Comes from the defaults; the erase_fail_blocks and program_fail_ppm keys of the slot's section
  // leave it as it is.
  EXPECT_EQ(pa.faults.eraseFailPpm, 250u);
  EXPECT_EQ(pa.faults.programFailPpm, 10u);
  // A position of two parts stands for every die, and a third part picks one: 1/1:100 is stored
  // under kEveryDie, 0/2/1:7 under die 1.
  EXPECT_EQ(a.timing.narrowed.at({1, 1, sim::kEveryDie}), 100);
  EXPECT_EQ(a.timing.narrowed.at({0, 2, 1}), 7);
  // Here the fourth part is the die, again kEveryDie when left out. The last number of the tuple
  // is the edge: 0 without a suffix, 3 for wmax.
  EXPECT_EQ(a.timing.lostEdges,
            (std::set<std::tuple<int, int, int, int, int>>{{3, 0, 1, sim::kEveryDie, 0}, {5, 1, 0, 1, 3}}));
  // The two numbers of sdll_duty_step are the read step and then the write step.
  EXPECT_EQ(a.timing.readDutyStep, 2);
  EXPECT_EQ(a.timing.writeDutyStep, 6);

  const sim::EraseAllPlan& pb = sc.slots[1].drive.features.erase;
  EXPECT_EQ(pb.times.blockEraseUs, 975u) << "the default, scaled";
  // The failing dies were named in slot 1's section and must not leak into its neighbour.
  EXPECT_TRUE(pb.faults.failingDies.empty());
  EXPECT_NE(pa.faults.seed, pb.faults.seed) << "each drive draws its own";
}

// Keys of the preformat, SMART, thermal sensor, security, data-path and DRAM faults
// reach the drive's state, and time_scale shortens their durations too.
TEST(ScenarioTest, FeatureKeysDescribeTheDrive) {
  sim::Scenario sc;
  std::string error;
  // Slot 1 uses the long forms, slot 2 the short or raw ones, and slot 3 none of these keys, which
  // makes it the reference for the defaults.
  ASSERT_TRUE(
      sim::ParseScenario("[line]\nslots = 3\ntime_scale = 0.5\n"
                         "[slot 1]\nsmart_status = exceeded\nthermal_sensor = 2\ntemperature = 151\n"
                         "security = frozen, enabled\nsecurity_refreeze = yes\nsecurity_erase_ms = 8000\n"
                         "security_erase_status = 51\nsecurity_erase_time = 3\n"
                         "preformat_ms = 4000\npreformat_status = 50\npreformat_error = 88 03 01 02\n"
                         "corrupt_lba = 0x100:7, 2048\ndram_flip = 0x50004D2, 17\n"
                         "[slot 2]\nsmart_status = F4 C2\ntemperature = none\nsecurity = locked,expired\n"
                         "preformat_error = 80\npreformat_status = 51\n",
                         sc, error))
      << error;
  const sim::DriveState& a = sc.slots[0].drive;
  // The word exceeded stands for the pair F4 2C. Slot 2 writes the two bytes out as F4 C2, mid
  // before high, and gets them unchanged.
  EXPECT_EQ(a.features.smartStatusMid, 0xF4);
  EXPECT_EQ(a.features.smartStatusHigh, 0x2C);
  EXPECT_EQ(a.features.thermalSensorIndex, 2);
  EXPECT_EQ(a.temperatureC, 151);
  // The word is put together from bits: 0x0001 is there without any key, as slot 3 shows, enabled
  // adds 0x0002 and frozen 0x0008. Slot 2's locked and expired add 0x0004 and 0x0010, giving
  // 0x0015; locked does not bring enabled with it.
  EXPECT_EQ(a.securityWord, 0x000B);
  EXPECT_TRUE(a.features.refreezeAfterUnlock);
  EXPECT_EQ(a.features.securityEraseMs, 4000u);
  // Status bytes are read as hexadecimal without a prefix, so 51 is 0x51 and not decimal 51.
  EXPECT_EQ(a.features.securityEraseStatus, 0x51);
  // Not a duration in milliseconds, so time_scale leaves the 3 alone, while security_erase_ms went
  // from 8000 to 4000.
  EXPECT_EQ(a.securityEraseTime, 3);
  EXPECT_EQ(a.features.preformat.busyMs, 2000u);
  // The four bytes 88 03 01 02 fill the error case, failing CE, CE index and unit index in that
  // order. Slot 2 gives the case 80 alone, and its failing CE stays 0.
  EXPECT_EQ(a.features.preformat.errorCase, 0x88);
  EXPECT_EQ(a.features.preformat.failingCe, 3);
  EXPECT_EQ(a.features.preformat.ceIndex, 1);
  EXPECT_EQ(a.features.preformat.unitIndex, 2);
  // The number behind the colon belongs to that sector; 2048 has none and is stored with 0.
  EXPECT_EQ(a.features.corruptReads, (std::map<uint64_t, uint32_t>{{0x100, 7}, {2048, 0}}));
  EXPECT_EQ(a.features.dramFlips, (std::set<uint64_t>{0x50004D2, 17}));

  const sim::DriveState& b = sc.slots[1].drive;
  EXPECT_EQ(b.features.smartStatusMid, 0xF4);
  EXPECT_EQ(b.features.smartStatusHigh, 0xC2);
  EXPECT_EQ(b.securityWord, 0x0015);
  EXPECT_EQ(b.features.preformat.finalStatus, 0x51);
  EXPECT_EQ(b.features.preformat.errorCase, 0x80);
  EXPECT_EQ(b.features.preformat.failingCe, 0);
  // Without the temperature attribute neither SMART page carries one.
  for (const std::vector<uint8_t>& page : {sim::BuildSmartData(b), sim::BuildSmartEntryPage(b)}) {
    // Both pages hold 30 entries of 12 bytes from byte 2 on, each starting with its id. Looking at
    // the id bytes only keeps an equal value inside an entry from counting as a match.
    for (int k = 0; k < 30; ++k) EXPECT_NE(page[2 + 12 * k], sim::kSmartTemperatureId) << k;
  }
  const std::vector<uint8_t> withEntry = sim::BuildSmartData(a);
  // The temperature is the fifth entry: its id is at byte 2 + 12 * 4 = 50 and the reading five
  // bytes further, at 55.
  EXPECT_EQ(withEntry[2 + 12 * 4], sim::kSmartTemperatureId);
  EXPECT_EQ(withEntry[2 + 12 * 4 + 5], 151);

  // A slot without these keys keeps a healthy drive.
  const sim::DriveState& c = sc.slots[2].drive;
  EXPECT_EQ(c.features.smartStatusMid, 0x4F);
  EXPECT_EQ(c.features.smartStatusHigh, 0xC2);
  EXPECT_EQ(c.features.thermalSensorIndex, -1);
  EXPECT_EQ(c.securityWord, 0x0001);
  EXPECT_TRUE(c.features.corruptReads.empty());
  EXPECT_TRUE(c.features.dramFlips.empty());
  // The default is scaled as well: 1500 ms is 3000 at a time_scale of 0.5.
  EXPECT_EQ(c.features.preformat.busyMs, 1500u);
}

// The marks depend on the line's seed and on the slot. Contains, Count and ForEach are separate
// ways to ask for the same marks and have to agree, so the walk checks each mark with Contains and
// the total with Count.
TEST(ScenarioTest, SeededBadBlocksRepeatForTheSameSeedOnly) {
  auto parse = [](const std::string& seed) {
    sim::Scenario sc;
    std::string error;
    // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and cannot
    // stand in a lambda that returns a Scenario.
    EXPECT_TRUE(
        sim::ParseScenario("[line]\nslots = 2\nseed = " + seed + "\n[defaults]\nbad_blocks = seed:10\n", sc, error))
        << error;
    return sc;
  };
  auto marks = [](const sim::Scenario& sc, int slot) {
    const sim::DriveState& d = sc.slots[static_cast<size_t>(slot)].drive;
    std::vector<std::pair<int, uint32_t>> list;
    d.factoryBadBlocks.ForEach(d.geometry, [&](int ce, uint32_t block) {
      EXPECT_TRUE(d.factoryBadBlocks.Contains(d.geometry, ce, block));
      list.emplace_back(ce, block);
    });
    return list;
  };
  sim::Scenario a = parse("5"), b = parse("5"), c = parse("6");
  const auto first = marks(a, 0);
  // 10 per mille of 4 CEs x 4096 blocks: about 164 marks.
  EXPECT_GT(first.size(), 100u);
  // The limits are wide around 164 because the draw is random in nature, but a fixed seed gives
  // the same count on each run, so the test cannot fail now and then.
  EXPECT_LT(first.size(), 240u);
  EXPECT_EQ(first.size(), a.slots[0].drive.factoryBadBlocks.Count(a.slots[0].drive.geometry));
  EXPECT_EQ(first, marks(b, 0));
  // Two slots of one line share the seed 5 and must still differ, or a whole line would show the
  // same bad blocks.
  EXPECT_NE(first, marks(a, 1));
  EXPECT_NE(first, marks(c, 0));
}

// Drawn marks are not stored: a drive of 4 CEs x 8 dies x 1,048,576 blocks with every
// block marked parses at once and holds no mark list; named marks come on top, once.
TEST(ScenarioTest, DrawnBadBlocksOfALargeGeometryCostNoMemory) {
  sim::Scenario sc;
  std::string error;
  // 1000 per mille marks each block: 4 x 8 x 1,048,576 is 33,554,432 marks per drive, and 48 slots
  // would have to hold over 1.6 billion if they were stored.
  ASSERT_TRUE(
      sim::ParseScenario("[line]\nslots = 48\n[defaults]\nce_count = 4\ndies = 8\nblocks_per_die = 1048576\n"
                         "bad_blocks = seed:1000\n",
                         sc, error))
      << error;
  const sim::DriveState& d = sc.slots[47].drive;
  // Block numbers run on across the dies of a CE, so with 8 dies the last one is 8,388,607 and
  // 8,388,608 is already outside.
  for (uint32_t block : {0u, 12345u, 8u * 1048576u - 1}) EXPECT_TRUE(d.factoryBadBlocks.Contains(d.geometry, 3, block));
  EXPECT_FALSE(d.factoryBadBlocks.Contains(d.geometry, 4, 0)) << "CE position 4 is not fitted";
  EXPECT_FALSE(d.factoryBadBlocks.Contains(d.geometry, 0, 8u * 1048576u)) << "beyond the CE";

  sim::FactoryBadBlocks both;
  sim::FlashGeometry small;
  small.ceCount = 1;
  small.blocksPerDie = 64;
  // Seed 3 with 500 per mille: about half of the blocks are drawn, which the limits of 20 and 50
  // at the end allow for together with the named marks.
  both.SetDraw(3, 500);
  // Blocks 1 and 2 may be drawn too, and a mark that is both drawn and named must be visited once.
  both.Add(0, 1);
  both.Add(0, 2);
  both.Add(5, 7);  // a position the draw does not cover
  std::set<std::pair<int, uint32_t>> seen;
  size_t visits = 0;
  // The set swallows repeats and the counter does not, so the two differ as soon as a mark is
  // visited twice.
  both.ForEach(small, [&](int ce, uint32_t block) {
    seen.emplace(ce, block);
    ++visits;
  });
  EXPECT_EQ(visits, seen.size()) << "every mark once";
  EXPECT_TRUE(seen.count({0, 1}) && seen.count({0, 2}) && seen.count({5, 7}));
  EXPECT_GT(seen.size(), 20u);
  EXPECT_LT(seen.size(), 50u);
}

// The slot counts are those of the files: changing the number of slots in a shipped scenario means
// changing it here too.
TEST(ScenarioTest, ShippedScenariosLoad) {
  struct Case {
    const char* file;
    int slots;
  } cases[] = {{"healthy-8.ini", 8},
               {"line-32.ini", 32},
               {"mixed-failures.ini", 16},
               {"bad-blocks-10.ini", 10},
               {"sticky-states.ini", 5}};
  for (const auto& c : cases) {
    sim::Scenario sc;
    std::string error;
    ASSERT_TRUE(sim::LoadScenarioFile((ScenarioFolder() / c.file).string(), sc, error)) << error;
    EXPECT_EQ(sc.slotCount, c.slots) << c.file;
    EXPECT_EQ(sc.mode, sim::LineMode::Auto) << c.file;
  }
}

// The slot numbers mirror mixed-failures.ini, so moving a failure to another slot there has to be
// followed here. Slot 14 carries two at once, boot code and a DRAM flip.
TEST(ScenarioTest, MixedLineShowsItsFailuresOnTheirSlotsOnly) {
  sim::Scenario sc;
  std::string error;
  ASSERT_TRUE(sim::LoadScenarioFile((ScenarioFolder() / "mixed-failures.ini").string(), sc, error));
  auto line = sim::SimLine::Create(sc, false);
  EXPECT_FALSE(line->Slot(2).Drive().State().present);
  EXPECT_EQ(line->Slot(5).Drive().State().geometry.PresentCount(), 3);
  EXPECT_TRUE(line->Slot(8).Board()->Config().short5V);
  EXPECT_EQ(line->Slot(14).Drive().State().code, sim::CodeState::BootCode);
  EXPECT_EQ(line->Slot(10).Drive().State().features.corruptReads.size(), 1u);
  EXPECT_EQ(line->Slot(14).Drive().State().features.dramFlips.size(), 1u);
  EXPECT_EQ(line->Slot(15).Drive().State().features.smartStatusMid, 0xF4);
  // The first and last slots are the controls. They sit beside the empty slot 2 and the SMART
  // failure of slot 15, so a setting that slips by one slot shows up here.
  for (int s : {1, 16}) {
    EXPECT_TRUE(line->Slot(s).Faults().Empty());
    EXPECT_TRUE(line->Slot(s).Drive().State().present);
    const sim::DriveFeatures& f = line->Slot(s).Drive().State().features;
    EXPECT_TRUE(f.corruptReads.empty());
    EXPECT_TRUE(f.dramFlips.empty());
    EXPECT_EQ(f.smartStatusMid, 0x4F);
  }
}

}  // namespace

namespace {

// The keys named in the first column of the table that follows `heading` in
// docs/SIMULATOR.md.
std::set<std::string> DocumentedKeys(const std::string& doc, const std::string& heading) {
  std::set<std::string> keys;
  size_t at = doc.find(heading);
  // A heading that is not found gives an empty set, which then fails the comparison with the
  // declared keys.
  if (at == std::string::npos) return keys;
  std::istringstream in(doc.substr(at + heading.size()));
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    // rfind with position 0 asks whether the line starts with a pipe. Text between heading and
    // table is skipped, and the first line without a leading pipe after the table began ends it,
    // so a later table is not read.
    if (line.rfind("|", 0) != 0) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    // The cell between the first two pipes: for "| `a` | b |" the second pipe is at 6, so five
    // characters are taken from position 1. Key names quoted in later columns do not count.
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    for (size_t open = first.find('`'); open != std::string::npos; open = first.find('`', open + 1)) {
      const size_t close = first.find('`', open + 1);
      if (close == std::string::npos) break;
      keys.insert(first.substr(open + 1, close - open - 1));
      // Moves past the closing quote. Without this it would be taken for an opening one, and in
      // "`a`, `b`" the comma between the names would become a key.
      open = close;
    }
  }
  return keys;
}

TEST(ScenarioTest, DocumentationListsExactlyTheKeysOfTheTable) {
  std::ifstream in(std::filesystem::path(FERRO_SOURCE_DIR) / "docs" / "SIMULATOR.md");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  std::set<std::string> line, slot;
  for (const sim::ScenarioKey& key : sim::ScenarioKeys()) {
    // Line and slot keys are separate sets, so a name may occur once in each; a second insert into
    // the same set is a double declaration.
    EXPECT_TRUE((key.lineKey ? line : slot).insert(key.key).second) << key.key << " declared twice";
    EXPECT_FALSE(key.kind.empty()) << key.key;
    EXPECT_FALSE(key.help.empty()) << key.key;
  }
  // Comparing whole sets finds a key missing from the document as well as one the table no longer
  // declares. The search takes the first place where the heading text occurs, so that text must
  // not appear earlier in the document.
  EXPECT_EQ(DocumentedKeys(text.str(), "Line keys ("), line);
  EXPECT_EQ(DocumentedKeys(text.str(), "Slot keys ("), slot);
}

// A key the table does not declare is refused with its line; a numbered key ("name.N")
// takes the number behind its dot, in any case of its name.
TEST(ScenarioTest, UnknownKeysAreRefusedAndNumberedKeysTakeTheirNumber) {
  const std::string unknown = "[line]\nslots = 1\n[slot 1]\nno_such_key = 1\n";
  sim::Scenario sc;
  std::string error;
  EXPECT_FALSE(sim::ParseScenario(unknown, sc, error));
  EXPECT_NE(error.find("unknown key \"no_such_key\""), std::string::npos) << error;
  EXPECT_FALSE(sim::ParseScenario("[line]\nslots = 1\nno_such_key = 1\n", sc, error));
  EXPECT_NE(error.find("in [line]"), std::string::npos) << error;
  // FLASH_ID.3 and SysInfo.7 are matched whatever their case, and the 7 behind the dot chooses
  // which byte receives the 1.
  ASSERT_TRUE(
      sim::ParseScenario("[line]\nslots = 2\n[slot 1]\nFLASH_ID.3 = 98 3C 98 B3 76 72 08\nSysInfo.7 = 1\n", sc, error))
      << error;
  EXPECT_EQ(sc.slots[0].drive.sysInfoBytes.at(7), 1);
  // A dot with no number behind it is refused, although the seven bytes are the ones accepted
  // above.
  EXPECT_FALSE(sim::ParseScenario("[line]\nslots = 2\n[slot 1]\nflash_id. = 98 3C 98 B3 76 72 08\n", sc, error));
}

}  // namespace

namespace {

// Numbers are decimal unless written "0x": a leading zero never makes them octal,
// and anything else (signs, blanks inside, exponents, hexadecimal fractions) is
// refused with the key's line.
TEST(ScenarioTest, NumbersAreDecimalUnlessWrittenWith0x) {
  // Most refused values would be a valid slot count if read leniently, +4 as 4, 1e1 as 10 or 0b11
  // as 3, so it is the notation that is refused and not the range. 010 must give 10, where octal
  // would give 8.
  struct Case {
    const char* value;
    int slots;  // 0: refused
  } cases[] = {
      {"010", 10}, {"08", 8}, {"0x10", 16}, {"0X0a", 10}, {"7", 7},    {"+4", 0},
      {"-1", 0},   {"0x", 0}, {"1e1", 0},   {"4 4", 0},   {"0b11", 0},
  };
  for (const auto& c : cases) {
    sim::Scenario sc;
    std::string error;
    const std::string text = std::string("[line]\nslots = ") + c.value + "\n";
    if (c.slots == 0) {
      EXPECT_FALSE(sim::ParseScenario(text, sc, error)) << c.value;
      EXPECT_NE(error.find("line 2: slots"), std::string::npos) << c.value << ": " << error;
    } else {
      ASSERT_TRUE(sim::ParseScenario(text, sc, error)) << c.value << ": " << error;
      EXPECT_EQ(sc.slots.size(), static_cast<size_t>(c.slots)) << c.value;
    }
  }
  sim::Scenario sc;
  std::string error;
  // The C library's strtod would take both this and 1e-1, as 0.5 and 0.1.
  EXPECT_FALSE(sim::ParseScenario("[line]\ntime_scale = 0x1p-1\n", sc, error)) << "no hexadecimal fractions";
  EXPECT_FALSE(sim::ParseScenario("[line]\ntime_scale = 1e-1\n", sc, error)) << "no exponents";
  ASSERT_TRUE(sim::ParseScenario("[line]\ntime_scale = 0.50\n[defaults]\nboot_ms = 0100\n", sc, error)) << error;
  // 0100 is decimal 100, halved to 50; read as octal it would be 64 and give 32.
  EXPECT_EQ(sc.slots[0].drive.bootMs, 50u);
  // The number in a section heading follows the same rule: 02 is slot 2, and 09, which is no octal
  // number, is 9.
  ASSERT_TRUE(sim::ParseScenario("[line]\nslots = 2\n[slot 02]\nce_count = 09\n", sc, error)) << error;
  EXPECT_EQ(sc.slots[1].drive.geometry.ceCount, 9);
}

}  // namespace
