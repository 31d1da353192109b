// The bad-block scan on simulated drives: the verdicts of the early-bad form (the
// per-plane limit at and above its boundary, the fail list, the table cross-check
// by station), of the later-bad form (the later limit per CE, per-plane checks,
// the Later Bad Result page's limit), the automatic capacity choice, the burn-in
// CE map, geometry the scan cannot divide by, the progress share, the block info
// record, and the report lines for 1, 2 and 4 planes byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "device/ErrorCodeTable.h"
#include "engine/FormatText.h"
#include "engine/GoldenFile.h"
#include "engine/ProgressTarget.h"
#include "engine/SimStepFixture.h"
#include "engine/formats/BlockInfoRecord.h"
#include "engine/formats/InfoBlockRules.h"
#include "platform/Profile.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

namespace {

using enginetest::SimLineText;

// Checks the verdicts and output of ScanBadBlock through tables of cases run against a simulated
// line. A case joins drive keys to a geometry text, writes its recipe settings to param.ini, gets
// an engine whose system information has been read, runs the scan and compares the result code,
// message, count summary, report text or record. The line and engine are made anew inside the case
// loops, but param.ini outlives them, so a case that changes a key needs it put back before the
// next one. The first argument of ScanBadBlock picks the form: true for early, false for later.
constexpr const char* kTooMuch = "Flash Bad Block Too Much, Ref. CENo-CHNo to replace corresponding Flash.";
// Comes with code F_J27 when a CE has too many later blocks; kTooMuch comes with F_J10 when a
// plane is over its limit. The tests append the expected flash list, such as "[F0,1]" for flashes
// 0 and 1.
constexpr const char* kTooMuchLater = "Flash Bad Block Too Much(Later), Ref. CENo-CHNo to replace corresponding Flash.";
constexpr const char* kMismatch = "Bad blocks map is not match!!!";
// Shares code F_T34 with kMismatch, so only the message tells them apart. Where the station checks
// the table, an unreadable table is reported as kMismatch; where it does not, as this text.
constexpr const char* kReadFailed = "Issue Read BBT Command Failed !!!";

// Four CEs of one die of 1000 blocks in two planes. With Scan_MaxBadPercent 4 a plane
// may have 1000 x 4 / 100 / 1 / 2 = 20 bad blocks.
constexpr const char* kGeometry = "ce_count = 4\ndies = 1\nplanes = 2\nblocks_per_die = 1000\n";

// Holds plain pointers, so the strings must live until Apply has run. The cases use literals,
// which do.
struct Setting {
  const char* section;
  const char* key;
  const char* value;
};

class ScanBadBlockTest : public enginetest::SimStepFixture {
 protected:
  // The map puts two CEs on a flash, and the fail lists expected below rest on it: a bad CE 0 or 1
  // gives "[F0]", a bad CE 2 or 3 gives "[F1]". The 4 percent gives the limit of 20 that the
  // counts of 20 and 21 are built around.
  void SetUp() override {
    SimStepFixture::SetUp();
    SetParam("Options", "Scan_MaxBadPercent", "4");
    SetTool("FlashTypeFile", "Map.ini");
    SetTool("FlashCEType", "Quad");
    WriteFile("Configuration/Flash Map Cfg/Map.ini", "[Quad]\r\nF0=CE0,CE1,\r\nF1=CE2,CE3;\r\n");
  }

  // The engine of slot 1 with its system information read, at `station`.
  std::unique_ptr<CMPEngine> Ready(simtest::SimTestLine& line, int station = 3) {
    // A function that returns a value cannot use ASSERT_TRUE, so a failed read is recorded here
    // and the test still goes on with the engine.
    auto e = SlotEngine(line, 1);
    EXPECT_TRUE(e->GetSystemInfo()) << e->Result().code << " " << e->Result().message;
    // The case names tie the numbers to stations: 3 is MP, 4 is ReMP and 1 is the burn-in. The
    // station decides whether the early form compares the table with the burn-in record.
    e->SetStationCode(station);
    return e;
  }
  // Each setting; a null value removes the key.
  void Apply(const std::vector<Setting>& settings) {
    for (const Setting& s : settings) {
      plat::WritePrivateProfileString(s.section, s.key, s.value, ".\\param.ini");
      // Dropped after each write so that the next read takes the new value and not one cached by
      // an earlier case.
      plat::InvalidateProfileCache();
    }
  }
  static std::string Text(const char* a, const char* b = "") { return std::string(a) + b; }
};

TEST_F(ScanBadBlockTest, EarlyFormVerdicts) {
  struct Case {
    const char* name;
    // Drive keys added after kGeometry. In a bad-block list "0/0.1x21" means CE 0, die 0, plane 1,
    // 21 blocks, while "2/7" names the single block 7 of CE 2. The limit itself still passes: 20
    // blocks in a plane are accepted and 21 are not.
    const char* keys;
    std::vector<Setting> settings;
    int station;
    const char* code;  // "" = pass
    // A std::string, unlike the other texts, because Text builds it at run time and the case has
    // to own it.
    std::string message;
  } cases[] = {
      {"clean drive", "", {}, 3, "", ""},
      {"a plane at the limit", "bad_blocks = list:0/0.0x20\n", {}, 3, "", ""},
      {"a plane one above", "bad_blocks = list:0/0.0x21\n", {}, 3, "F_J10", Text(kTooMuch, "[F0]")},
      {"two CEs of one flash", "bad_blocks = list:1/0.1x21,0/0.0x21\n", {}, 3, "F_J10", Text(kTooMuch, "[F0]")},
      {"two flashes", "bad_blocks = list:0/0.1x21,3/0.0x30\n", {}, 3, "F_J10", Text(kTooMuch, "[F0,1]")},
      {"the per-plane key overrides",
       "bad_blocks = list:0/0.0x21\n",
       {{"Options", "MaxBad_Spec_PerPlane", "21"}},
       3,
       "",
       ""},
      {"the percent key at 0 and no capacity percent: limit 0",
       "bad_blocks = list:2/7\n",
       {{"Options", "Scan_MaxBadPercent", "0"}},
       3,
       "F_J10",
       Text(kTooMuch, "[F1]")},
      {"MP: table changed since the burn-in", "state_fault = bbt-bad-crc\n", {}, 3, "F_T34", kMismatch},
      {"MP: table not built by the burn-in", "state_fault = rdt-not-built\n", {}, 3, "F_T34", kMismatch},
      {"MP: no burn-in record", "state_fault = rdt-no-record\n", {}, 3, "F_T34", kMismatch},
      {"ReMP checks by default", "state_fault = rdt-not-built\n", {}, 4, "F_T34", kMismatch},
      {"ReMP with CheckBBT 0", "state_fault = rdt-not-built\n", {{"05_ReMP", "CheckBBT", "0"}}, 4, "", ""},
      {"the burn-in station does not check", "state_fault = bbt-bad-crc\n", {}, 1, "", ""},
      {"MP: unreadable table", "fault = vendor=0x7F at=2 times=always -> status=2\n", {}, 3, "F_T34", kMismatch},
      {"unreadable table, no check",
       "fault = vendor=0x7F at=2 times=always -> status=2\n",
       {},
       1,
       "F_T34",
       kReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string(kGeometry) + c.keys));
    // Written before the engine exists, so the case holds whether a key is read when the engine is
    // made or during the scan.
    Apply(c.settings);
    auto e = Ready(line, c.station);
    const bool passed = e->ScanBadBlock(true, 0, nullptr, 10, false, nullptr, false);
    // An empty expected code stands for a pass, so the return value and the result code are held
    // to agree.
    EXPECT_EQ(passed, std::string(c.code).empty());
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_EQ(e->Result().message, c.message);
    // Checked after passes and failures alike: the scan must leave no table behind on either way
    // out.
    EXPECT_TRUE(e->m_BbtBuffer.empty());
    if (passed) {
      EXPECT_NE(Report(1).find("[ Success ] Scan Bad Process OK- Total take "), std::string::npos);
      // A CE's piece begins with a comma, as in ",0/NA,0/NA", so four CEs give four commas and not
      // three.
      EXPECT_EQ(std::count(e->m_BadCountSummary.begin(), e->m_BadCountSummary.end(), ','), 4) << "a piece per CE";
    } else {
      EXPECT_NE(Report(1).find("Error Code : " + FormatErrorCode(c.code)), std::string::npos) << "the fail report";
    }
    // Puts back the fixture's values. If MaxBad_Spec_PerPlane stayed at 21, it would override the
    // percent in the next case, which expects a limit of 0, and that case's single bad block would
    // pass. The percent is rewritten and not removed because SetUp had set it.
    Apply({{"Options", "MaxBad_Spec_PerPlane", nullptr},
           {"Options", "Scan_MaxBadPercent", "4"},
           {"05_ReMP", "CheckBBT", nullptr}});
  }
}

TEST_F(ScanBadBlockTest, LaterFormVerdicts) {
  struct Case {
    const char* name;
    const char* keys;
    std::vector<Setting> settings;
    // Goes into m_LaterSpecCounter. At 0 the limit per CE applies; at 2 it does not, so two later
    // blocks pass although the default limit is 1.
    int laterSpecCounter;
    const char* code;
    std::string message;
    // One early/later pair per CE. In ",0/0,0/0,15/6,0/0" CE 2 has 15 early and 6 later blocks;
    // the plane check adds them, and 21 is over 20, so the case fails with F_J10 even with the
    // later limit off.
    const char* summary;
  } cases[] = {
      {"one later block: the default limit 1", "later_bad_blocks = list:0/5:e\n", {}, 0, "", "", ",0/1,0/0,0/0,0/0"},
      {"two later blocks",
       "later_bad_blocks = list:0/5:e,0/7:p\n",
       {},
       0,
       "F_J27",
       Text(kTooMuchLater, "[F0]"),
       ",0/2,0/0,0/0,0/0"},
      {"LaterBad_Spec 2",
       "later_bad_blocks = list:0/5:e,0/7:p\n",
       {{"Options", "LaterBad_Spec", "2"}},
       0,
       "",
       "",
       ",0/2,0/0,0/0,0/0"},
      {"LaterBad_Spec 0: no limit",
       "later_bad_blocks = list:3/5:e,3/7:p\n",
       {{"Options", "LaterBad_Spec", "0"}},
       0,
       "",
       "",
       ",0/0,0/0,0/0,0/2"},
      {"the later-spec counter at 2: no limit",
       "later_bad_blocks = list:0/5:e,0/7:p\n",
       {},
       2,
       "",
       "",
       ",0/2,0/0,0/0,0/0"},
      {"early plus later above the plane limit",
       "bad_blocks = list:2/0.0x15\nlater_bad_blocks = list:2/0.0x6:r\n",
       {{"Options", "LaterBad_Spec", "0"}},
       0,
       "F_J10",
       Text(kTooMuch, "[F1]"),
       ",0/0,0/0,15/6,0/0"},
      {"auto capacity on: planes over the limit pass",
       "bad_blocks = list:2/0.0x15\nlater_bad_blocks = list:2/0.0x6:r\n",
       {{"Options", "LaterBad_Spec", "0"}, {"Options", "AutoCapacity_Enable", "1"}},
       0,
       "",
       "",
       ",0/0,0/0,15/6,0/0"},
      {"burn-in marks are early",
       "rdt_bad_blocks = list:1/0.1x21:e\n",
       {},
       0,
       "F_J10",
       Text(kTooMuch, "[F0]"),
       ",0/0,21/0,0/0,0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string(kGeometry) + c.keys));
    Apply(c.settings);
    auto e = Ready(line);
    e->m_LaterSpecCounter = c.laterSpecCounter;
    const bool passed = e->ScanBadBlock(false, 0, nullptr, 5, false, nullptr, false);
    EXPECT_EQ(passed, std::string(c.code).empty());
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_EQ(e->Result().message, c.message);
    // Compared for failing cases too: the counts of all four CEs must be there even when an
    // earlier CE is already over its limit.
    EXPECT_EQ(e->m_BadCountSummary, c.summary);
    EXPECT_TRUE(e->m_BbtBuffer.empty());
    // The order of the cases makes this matter: a LaterBad_Spec of 0 left in place would let the
    // later-spec counter case pass even if the counter had no effect.
    Apply({{"Options", "LaterBad_Spec", nullptr}, {"Options", "AutoCapacity_Enable", nullptr}});
  }
}

// The Later Bad Result page's limit replaces the per-plane limit once, and its run
// flag turns the later limit per CE and the capacity choice off.
TEST_F(ScanBadBlockTest, LaterBadResultPageLimit) {
  struct Case {
    // A plain number is a count and a number with a percent sign is a share of the blocks: 1000 x
    // 2 / 100 / 1 / 2 = 10. With "0" the ordinary limit of 20 stays, and the report then has its
    // usual line.
    const char* limit;
    bool pass;
    const char* line;
  } cases[] = {
      {"10", true, "Later Bad Result max bad pre plane = 10"},
      {"9", false, "Later Bad Result max bad pre plane = 9"},
      {"2%", true, "Later Bad Result max bad pre plane = 10"},
      {"0", true, "Get Max Bad block number per Plane= 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    simtest::SimTestLine line(
        SimLineText(1, "tester", std::string(kGeometry) + "later_bad_blocks = list:1/0.0x10:e\n"));
    auto e = Ready(line);
    e->m_LaterBadPageLimit = c.limit;
    // Ten later blocks on one CE are far above the default later limit of 1, so the passing cases
    // also show that the fifth argument switches that limit off.
    EXPECT_EQ(e->ScanBadBlock(false, 0, nullptr, 50, true, nullptr, false), c.pass) << e->Result().message;
    EXPECT_TRUE(ReportHas(c.line, 1)) << Report(1);
  }
}

// Sizes are tried from the largest one not above the target downwards, each with the next higher
// percent. A plane must stay below the limit here, while the fixed limit may be reached: 15 bad
// blocks fail 480 (limit 5) and 240 (limit 15) and end at 120 (limit 25). A size without a percent
// of its own cannot be chosen.
TEST_F(ScanBadBlockTest, AutomaticCapacity) {
  // Percents 1, 3, 5 of 1000 blocks over 2 planes: plane limits 5, 15 and 25.
  struct Case {
    const char* name;
    const char* badBlocks;
    std::vector<Setting> settings;
    int selected;  // 0: the scan fails
    std::string message;
  } cases[] = {
      {"clean: the largest", "", {}, 480, ""},
      {"4 bad: below 5", "list:0/0.0x4", {}, 480, ""},
      {"5 bad: not below 5", "list:0/0.0x5", {}, 240, ""},
      {"15 bad: not below 15", "list:3/0.1x15", {}, 120, ""},
      {"25 bad: nothing fits", "list:3/0.1x25", {}, 0, Text(kTooMuch, "[F1]")},
      {"target 256 starts at 240", "", {{"Options", "SetSSDSize", "256"}}, 240, ""},
      {"target below every size starts at the largest", "", {{"Options", "SetSSDSize", "100"}}, 480, ""},
      {"SetSSDSize 0: the capacity choice gives 240", "", {{"Options", "SetSSDSize", "0"}}, 240, ""},
      {"SetSSDSize missing", "", {{"Options", "SetSSDSize", nullptr}}, 0, kTooMuch},
      {"AutoCapacity_Enable 2", "", {{"Options", "AutoCapacity_Enable", "2"}}, 0, kTooMuch},
      {"more sizes than percents",
       "list:0/0.0x15",
       {{"Options", "AutoCapacity_MaxBadPercent", "3 1"}},
       0,
       Text(kTooMuch, "[F0]")},
      {"percents by CE count",
       "list:0/0.0x5",
       {{"Options", "AutoCapacity_DynamicCE_En", "1"}, {"Options", "AutoCapacity_MaxBadPercent_4CE", "1,2,3"}},
       240,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(
        1, "tester", std::string(kGeometry) + (*c.badBlocks ? "bad_blocks = " + std::string(c.badBlocks) + "\n" : "")));
    // Written for each case, which also undoes the previous case's changes to these keys. The
    // lists are out of order and mix commas with spaces; the expected pairs are still 480 with 1,
    // 240 with 3 and 120 with 5 percent.
    Apply({{"Options", "AutoCapacity_Enable", "1"},
           {"Options", "AutoCapacity_SizeArray", "120, 480 240"},
           {"Options", "AutoCapacity_MaxBadPercent", "5,1 3"},
           {"Options", "SetSSDSize", "480"},
           {"Flash Info", "Flh_SingleCE_Capacity", "131072"}});
    // The capacity that is used as the target when SetSSDSize is 0.
    SetTool("Capacity", "240");
    // Has to follow the common settings, or they would overwrite the case's own.
    Apply(c.settings);
    auto e = Ready(line);
    BlockInfoRecord record;
    const bool passed = e->ScanBadBlock(true, 0, nullptr, 10, false, &record, false);
    EXPECT_EQ(passed, c.selected != 0);
    EXPECT_EQ(e->m_SelectedCapacity, c.selected);
    EXPECT_EQ(e->Result().message, c.message);
    if (passed) {
      // Two settings mark the case with percents by CE count, the only one of that size. Its
      // second percent is 2, so 240 has the limit 1000 x 2 / 100 / 2 = 10 there and 15 elsewhere.
      // A new case with two settings that selects 240 would need this line changed.
      const uint32_t limit = c.selected == 480 ? 5 : c.selected == 240 ? (c.settings.size() == 2 ? 10 : 15) : 25;
      EXPECT_EQ(record.limitPerPlane, limit);
      // Turns the limit back into its percent: with 1000 blocks in two planes one percent is 5
      // blocks, so 15 x 2 / 10 = 3.
      EXPECT_TRUE(ReportHas(FormatText("Select capacity size = %d, Max Bad Percent = %u, Max Bad = %u", c.selected,
                                       limit * 2 / 10, limit),
                            1))
          << Report(1);
    }
    // These two keys are not among the common settings, so the next case would inherit them.
    Apply({{"Options", "AutoCapacity_DynamicCE_En", nullptr}, {"Options", "AutoCapacity_MaxBadPercent_4CE", nullptr}});
  }
}

TEST_F(ScanBadBlockTest, SelectedCapacityReachesTheInfoBlock) {
  simtest::SimTestLine line(SimLineText(1, "tester", std::string(kGeometry) + "bad_blocks = list:0/0.0x5\n"));
  Apply({{"Options", "AutoCapacity_Enable", "1"},
         {"Options", "AutoCapacity_SizeArray", "480,240"},
         {"Options", "AutoCapacity_MaxBadPercent", "1,3"},
         {"Options", "SetSSDSize", "480"}});
  auto e = Ready(line);
  ASSERT_TRUE(e->ScanBadBlock(true, 0, nullptr, 10, false, nullptr, false)) << e->Result().message;
  ASSERT_EQ(e->GetSelectedCapacity(), 240);
  // The choice's lines, in order, behind the counting.
  const std::string report = Report(1);
  const size_t from = report.find("   Enable auto capacity \r\n");
  ASSERT_NE(from, std::string::npos) << report;
  // Cuts the report from the first line of the choice up to the success line, so an extra, missing
  // or reordered line fails the comparison. 480 is logged although it is rejected, since 5 bad
  // blocks are not below its limit of 5.
  EXPECT_EQ(report.substr(from, report.find("[ Success ]", from) - from),
            "   Enable auto capacity \r\n"
            "   Auto capacity size = 480, Max Bad Percent = 1, Max Bad = 5 \r\n"
            "   Get CE Map=0 \r\n"
            "   Auto capacity size = 240, Max Bad Percent = 3, Max Bad = 15 \r\n"
            "   Get CE Map=0 \r\n"
            "   Select capacity size = 240, Max Bad Percent = 3, Max Bad = 15 \r\n");
  TestFacts::Drive(*e).serialNumber = "SN0001";
  ASSERT_TRUE(e->BuildInfoBlock(false, false, nullptr, false)) << e->Result().message;
  // The sector count follows the selected 240 and not the target of 480: 468862128 x 512 bytes is
  // about 240.06 x 10^9 bytes.
  EXPECT_EQ(byteorder::GetLe32(e->m_InfoBlockBuffer + infoblock::kSectors), 468862128u);  // 240 GB
}

// A burn-in record with the dynamic-CE bit: its CE map and CE count rule the rest
// of the scan and go to the drive.
TEST_F(ScanBadBlockTest, BurnInCeMapIsAdopted) {
  struct Case {
    // Map 3 has bits 0 and 1 set, which leaves CEs 0 and 1. The 21 bad blocks sit on CE 2, so with
    // the map they are outside the scan and it passes; without it CE 2 is counted and fails the
    // limit of 20.
    const char* keys;
    bool pass;
    int ceCount;
    const char* summary;
  } cases[] = {
      {"rdt_ce_map = 3\n", true, 2, ",0/NA,0/NA"},
      {"", false, 4, ",0/NA,0/NA,21/NA,0/NA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    simtest::SimTestLine line(
        SimLineText(1, "tester", std::string(kGeometry) + "bad_blocks = list:2/0.0x21\n" + c.keys));
    auto e = Ready(line);
    EXPECT_EQ(e->ScanBadBlock(true, 0, nullptr, 10, false, nullptr, false), c.pass) << e->Result().message;
    EXPECT_EQ(e->Drive().ceCount, c.ceCount);
    EXPECT_EQ(e->m_BadCountSummary, c.summary);
    // Reads the simulated drive, not the engine's copy, to show that the map was really sent. It
    // stays 0 when there is no map to adopt.
    EXPECT_EQ(Drive(line, 1).ceMapSet, c.pass ? 3 : 0);
  }
}

// CEs 0, 1, 4 and 5 fitted: without the CE-slot flag slot 2 is CE 4, with it the
// scan walks 64 slots and slot 4 is CE 4. Either way the bad CE is named by its
// physical number and its slot's flash is listed.
TEST_F(ScanBadBlockTest, SlotsOfAGappedCeMap) {
  // Replaces the fixture's map with one of three flashes, so that slot 2 (F1) and slot 4 (F2) give
  // different fail lists.
  WriteFile("Configuration/Flash Map Cfg/Map.ini", "[Quad]\r\nF0=CE0,CE1,\r\nF1=CE2,CE3,\r\nF2=CE4,CE5;\r\n");
  struct Case {
    const char* keys;
    const char* line;
    const char* list;
  } cases[] = {
      {"", "     CENo_4/Die_0-> Early Bad Count: Plane0=21, Plane1=0", "[F1]"},
      {"sysinfo.362 = 1\n", "     CENo_4/Die_0-> Early Bad Count: Plane0=21, Plane1=0", "[F2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The map is hexadecimal: 33 has bits 0, 1, 4 and 5 set. Block 3 of CE 5 is expected in plane
    // 1, as odd blocks belong to plane 1 when a die has two planes.
    simtest::SimTestLine line(
        SimLineText(1, "tester", std::string(kGeometry) + "ce_map = 33\nbad_blocks = list:4/0.0x21,5/3\n" + c.keys));
    auto e = Ready(line);
    EXPECT_FALSE(e->ScanBadBlock(true, 0, nullptr, 10, false, nullptr, false));
    EXPECT_EQ(e->Result().message, Text(kTooMuch, c.list));
    EXPECT_TRUE(ReportHas(c.line, 1)) << Report(1);
    EXPECT_TRUE(ReportHas("     CENo_5/Die_0-> Early Bad Count: Plane0=0, Plane1=1", 1));
    // The same in both cases: slots without a CE add no piece, even when 64 slots are walked.
    EXPECT_EQ(e->m_BadCountSummary, ",0/NA,0/NA,21/NA,1/NA");
  }
}

// The shipped line of bad-block shapes: each slot's verdict at the MP station, the
// early scan and then the later one.
TEST_F(ScanBadBlockTest, ShippedBadBlockLine) {
  const std::string text =
      enginetest::ReadGoldenText(std::string(FERRO_SOURCE_DIR) + "/data/scenarios/bad-blocks-10.ini");
  ASSERT_FALSE(text.empty());
  SetParam("Options", "Scan_MaxBadPercent", "7");  // the sample recipe's limit, which the line is drawn for
  // Slots 5 and 6 fail only the early scan, with the table check's code, and slot 4 fails only the
  // later one, on the later limit per CE.
  struct Case {
    int slot;
    const char* early;  // code of the early scan, "" = pass
    const char* later;  // code of the later scan
  } cases[] = {
      {1, "", ""},      {2, "", ""}, {3, "F_J10", "F_J10"}, {4, "", "F_J27"}, {5, "F_T34", ""},
      {6, "F_T34", ""}, {7, "", ""}, {8, "F_J10", "F_J10"}, {9, "", ""},      {10, "F_J10", "F_J10"},
  };
  for (simtest::LineKind kind : simtest::kEveryLineKind) {
    simtest::SimTestLine line(text, kind);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.slot);
      auto e = SlotEngine(line, c.slot);
      ASSERT_TRUE(e->GetSystemInfo());
      e->SetStationCode(3);
      EXPECT_EQ(e->ScanBadBlock(true, 0, nullptr, 10, false, nullptr, false), std::string(c.early).empty());
      EXPECT_EQ(e->Result().code, std::string(c.early));
      // Both scans run on one engine, so the early code is cleared first. Slot 5, for example,
      // goes from F_T34 to an expected empty code.
      e->ClearError();
      EXPECT_EQ(e->ScanBadBlock(false, 0, nullptr, 5, false, nullptr, false), std::string(c.later).empty());
      EXPECT_EQ(e->Result().code, std::string(c.later));
    }
  }
}

TEST_F(ScanBadBlockTest, GeometryTheScanCannotDivideByFails) {
  struct Case {
    const char* name;
    // Run after Ready, because the system information has to be read before its values can be
    // replaced. Three planes are refused as well, although the number is not zero.
    std::function<void(CMPEngine&)> change;
  } cases[] = {
      {"no blocks", [](CMPEngine& e) { TestFacts::Drive(e).systemInfo.blocksPerCe = 0; }},
      {"no dies", [](CMPEngine& e) { TestFacts::Drive(e).systemInfo.diesPerFlash = 0; }},
      {"no planes", [](CMPEngine& e) { TestFacts::Drive(e).systemInfo.planesPerDie = 0; }},
      {"three planes", [](CMPEngine& e) { TestFacts::Drive(e).systemInfo.planesPerDie = 3; }},
      {"no CEs", [](CMPEngine& e) { TestFacts::Drive(e).ceCount = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester", kGeometry));
    auto e = Ready(line);
    c.change(*e);
    for (bool early : {true, false}) {
      EXPECT_FALSE(e->ScanBadBlock(early, 0, nullptr, 10, false, nullptr, false));
      EXPECT_EQ(e->Result().code, "I_J08");
    }
  }
}

TEST_F(ScanBadBlockTest, ProgressStaysWithinTheShare) {
  // A step that would use up the share is not taken. Share 40 has steps of 10 and stops at 30;
  // share 3 has steps of 1 and stops at 2; share 10 has steps of 2, and all four fit, giving 8.
  struct Case {
    int share;
    int advanced;
  } cases[] = {{10, 8}, {3, 2}, {40, 30}, {0, 0}};  // 4 dies: step share / 4, at least 1
  for (const Case& c : cases) {
    simtest::SimTestLine line(SimLineText(1, "tester", kGeometry));
    auto e = Ready(line);
    // Starts at 7 and not at 0, so the check shows that the scan adds to the position it is given.
    CProgressPosition bar(7);
    ASSERT_TRUE(e->ScanBadBlock(true, 0, &bar, c.share, false, nullptr, false));
    EXPECT_EQ(bar.GetPos(), 7 + c.advanced) << c.share;
  }
}

TEST_F(ScanBadBlockTest, BlockInfoRecordOfBothForms) {
  simtest::SimTestLine line(SimLineText(1, "tester",
                                        "ce_count = 2\ndies = 2\nplanes = 2\nblocks_per_die = 1000\n"
                                        "bad_blocks = list:0/0.1x3,1/1.0x2\nlater_bad_blocks = list:1/1.1x1:e\n"));
  auto e = Ready(line);
  BlockInfoRecord early;
  ASSERT_TRUE(e->ScanBadBlock(true, 0, nullptr, 10, false, &early, false)) << e->Result().message;
  const auto bytes = early.ToBytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "SCA1");
  EXPECT_EQ(byteorder::GetLe32(&bytes[4]), 20u);  // 2000 x 4 / 100 / 2 / 2
  EXPECT_EQ(byteorder::GetLe32(&bytes[blockinfo::EarlyOffset(0, 0, 1)]), 3u);
  EXPECT_EQ(byteorder::GetLe32(&bytes[blockinfo::EarlyOffset(1, 1, 0)]), 2u);
  uint64_t sum = 0;
  // Adds up bytes, not fields. Both counts are small enough to fill one byte each, so 3 + 2 = 5
  // leaves no room for another non-zero byte in either table.
  for (size_t i = blockinfo::kEarlyTableOffset; i < blockinfo::kRecordSize; ++i) sum += bytes[i];
  EXPECT_EQ(sum, 5u) << "every other count is zero, the later table too";

  BlockInfoRecord later;
  ASSERT_TRUE(e->ScanBadBlock(false, 0, nullptr, 5, false, &later, false)) << e->Result().message;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(later.tag), 4), "SCA2");
  // The block marked e is counted in laterBad and leaves eraseFail at 0.
  EXPECT_EQ(later.later[1][1][1].laterBad, 1u);
  EXPECT_EQ(later.later[1][1][1].eraseFail, 0u);
  EXPECT_EQ(later.early[1][1][0], 0u) << "the later-bad form stores later counts only";
}

// The Later Bad Result page's device information: firmware version, the info
// block's percent and the spare blocks of the SMART entry of kind 0x305 (per CE) or
// 0x306 (per plane); a failed IDENTIFY ends the scan with no fail report.
TEST_F(ScanBadBlockTest, LaterBadPageDeviceInformation) {
  struct Case {
    const char* name;
    const char* keys;
    uint16_t kind;  // of the entry of attribute 05 (3 reallocated blocks)
    bool pass;
    // The spare figures come from the 3 reallocated blocks: 3 x 4 CEs = 12 for the kind per CE,
    // and 3 x 4 x 2 planes = 24 for the kind per plane.
    std::vector<std::string> lines;
  } cases[] = {
      {"spare blocks per CE",
       "",
       0x305,
       true,
       {"Identify_FW Version = SBFM1.03", "Info Block_Max Bad Percent = 7%", "SMART_Spare Block = 12"}},
      {"spare blocks per plane", "", 0x306, true, {"SMART_Spare Block = 24"}},
      {"no spare entry", "", 0, true, {"Identify_FW Version = SBFM1.03"}},
      {"IDENTIFY fails", "fault = ata=0xEC times=always -> status=2\n", 0x305, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(
        SimLineText(1, "tester", std::string(kGeometry) + "bad_blocks = list:0/1,0/2,1/3\n" + c.keys));
    Drive(line, 1).infoPages[0][475] = 7;
    // The kind is stored low byte first, so 0x305 becomes 05 and then 03. With kind 0 there is no
    // matching entry and the report must have no spare line.
    Drive(line, 1).infoPages[1][16 + 8] = static_cast<uint8_t>(c.kind);
    Drive(line, 1).infoPages[1][16 + 9] = static_cast<uint8_t>(c.kind >> 8);
    auto e = Ready(line);
    // Ready has already read the system information with the IDENTIFY fault in place, so in the
    // last case it is the scan that meets it.
    EXPECT_EQ(e->ScanBadBlock(false, 0, nullptr, 50, true, nullptr, true), c.pass) << e->Result().message;
    for (const std::string& text : c.lines) EXPECT_TRUE(ReportHas(text, 1)) << text << "\n" << Report(1);
    EXPECT_EQ(Report(1).find("SMART_Spare Block") != std::string::npos, c.kind != 0 && c.pass);
    if (!c.pass) {
      EXPECT_EQ(e->Result().code, "I_x06");
      EXPECT_EQ(e->Result().message, "Issue Identify Command Fail.");
      EXPECT_EQ(Report(1).find("Error Code"), std::string::npos);
    }
  }
}

// The report of both forms with the block lists on, for 1, 2 and 4 planes, byte for
// byte; the later form as the Later Bad Result page runs it with device information.
TEST_F(ScanBadBlockTest, ReportLinesForEachPlaneCount) {
  SetTool("Show_ScanBadBlkAddr", "1");
  // The fixture's 4 percent would be too tight for these small dies: 128 x 4 / 100 / 2 leaves 2
  // blocks for a die, and CE 0 has 3 early ones in its first. At 20 percent the limits are 12, 6
  // and 3 for 1, 2 and 4 planes, and both forms pass.
  Apply({{"Options", "Scan_MaxBadPercent", "20"}, {"Options", "LaterBad_Spec", "3"}});
  for (int planes : {1, 2, 4}) {
    SCOPED_TRACE(planes);
    // A CE has two dies of 64 blocks, so blocks 66, 67 and 70 of CE 1 lie in its second die and
    // the lists cover both dies.
    simtest::SimTestLine line(SimLineText(
        1, "tester",
        "ce_count = 2\ndies = 2\nblocks_per_die = 64\nplanes = " + std::to_string(planes) +
            "\nbad_blocks = list:0/1,0/6,1/70:e\nlater_bad_blocks = list:0/9:e,0/10:p,0/11:r,1/66:r,1/67:raid\n"
            "rdt_bad_blocks = list:0/12:r,1/3,1/5:r\n"));
    auto e = Ready(line);
    EXPECT_TRUE(e->ScanBadBlock(true, 0, nullptr, 10, false, nullptr, false)) << e->Result().message;
    // Runs on the same engine and slot as the early scan, so one report, and one golden file per
    // plane count, holds both forms in this order.
    EXPECT_TRUE(e->ScanBadBlock(false, 0, nullptr, 50, true, nullptr, true)) << e->Result().message;
    enginetest::ExpectGolden("scan-bad-" + std::to_string(planes) + "-planes.txt", enginetest::ReportLines(Report(1)));
  }
}

}  // namespace
