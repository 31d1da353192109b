// A drive's burn-in log and its bad-block table name the same blocks: each record
// of the bad-block log (factory or found by the burn-in) is a block the table marks
// as such, on the same CE, plane and die, and every burn-in mark of the table is a
// record of the log; a plan whose blocks cannot lie so is refused.
#include <gtest/gtest.h>

#include <string>

#include "device/layouts/BbtTableLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "sim/BbtRegion.h"
#include "sim/BurnInBlocks.h"
#include "sim/DriveState.h"
#include "sim/Scenario.h"
#include "sim/SimBytes.h"
#include "sim/SimTestLine.h"

namespace {

namespace b = rdtlog::badblock;

std::string Line(int planes, int dies, const std::string& burnIn, const std::string& bad) {
  return "[line]\nslots = 1\nmode = tester\n[defaults]\nstate = burnin\nce_count = 4\nchannels = 2\ndies = " +
         std::to_string(dies) + "\nplanes = " + std::to_string(planes) +
         "\nblocks_per_die = 4096\nbad_blocks = list:0/" + std::to_string(0x100) + "\nburnin = " + burnIn +
         "\nburnin_ms = 3600000\nburnin_bad = " + bad + "\n";
}

// `count` items "<ce>/<channel>/<plane>/<type>".
std::string Items(int count, int ce, int channel, int plane, int type) {
  std::string text;
  for (int n = 0; n < count; ++n)
    text += (n ? ", " : "") + std::to_string(ce) + "/" + std::to_string(channel) + "/" + std::to_string(plane) + "/" +
            std::to_string(type);
  return text;
}

struct Records {
  int factory = 0;
  int burnIn = 0;
};

// Every record of the log checked against the table; the records counted.
Records CheckLogAgainstTable(sim::DriveState& d) {
  sim::EnsureBbtRegion(d);
  Records seen;
  const uint32_t planes = d.geometry.planesPerDie;
  const std::vector<uint8_t>& log = d.burnIn.badBlock;
  for (size_t at = 0; at + b::kRecord <= log.size(); at += b::kRecord) {
    const uint8_t* r = log.data() + at;
    const uint8_t type = r[b::kType];
    if (type < 1 || type > 8) break;  // the loop mark, the end or the end marker
    const uint32_t block = sim::GetLe16(r + b::kBlock);
    SCOPED_TRACE("record type " + std::to_string(type) + " CE " + std::to_string(r[b::kCe]) + " channel " +
                 std::to_string(r[b::kChannel]) + " block " + std::to_string(block));
    EXPECT_EQ(block % planes, r[b::kPlane]) << "the record's plane is the block's";
    EXPECT_LT(block / d.geometry.blocksPerDie, d.geometry.diesPerCe) << "a die the CE has";
    const int ce = sim::BurnInCePosition(d.geometry, r[b::kCe], r[b::kChannel]);
    const long long mark = sim::BbtMarkIndex(d, ce, block);
    EXPECT_GE(mark, 0);
    if (mark < 0) continue;
    const uint8_t bits = d.bbt.area[static_cast<size_t>(mark)];
    EXPECT_NE(bits & (type == b::kTypeFactory ? bbtmark::kEarly : bbtmark::kRdt), 0) << "marked " << int(bits);
    if (type != b::kTypeFactory) { EXPECT_EQ(bits & bbtmark::kEarly, 0) << "the burn-in finds good blocks bad"; }
    ++(type == b::kTypeFactory ? seen.factory : seen.burnIn);
  }
  return seen;
}

int TableFactoryMarks(const sim::DriveState& d) {
  int marks = 0;
  for (size_t n = 0; n < static_cast<size_t>(d.bbt.recordSector) * sim::kBbtSector; ++n)
    marks += (d.bbt.area[n] & bbtmark::kEarly) != 0 ? 1 : 0;
  return marks;
}

int TableBurnInMarks(const sim::DriveState& d) {
  int marks = 0;
  for (size_t n = 0; n < static_cast<size_t>(d.bbt.recordSector) * sim::kBbtSector; ++n)
    marks += (d.bbt.area[n] & bbtmark::kRdt) != 0 ? 1 : 0;
  return marks;
}

TEST(BurnInBlocksTest, TheLogNamesTheBlocksTheTableMarks) {
  const struct {
    int planes;
    int dies;
    const char* form;  // finished: laid at the build; run: the drive's own run
    std::string bad;
    int factory;  // factory records: block 0x20 of each CE, CE 0's 0x100, the plan's type 1
    int found;    // records of blocks the burn-in found bad
  } cases[] = {
      {2, 1, "finished", Items(143, 0, 0, 0, 2), 5, 143},
      {2, 1, "run", Items(143, 0, 0, 0, 2), 5, 143},
      {2, 1, "finished", Items(40, 3, 0, 1, 3) + ", 1/0/0/4, 2/0/1/1", 6, 41},
      {4, 2, "run", Items(30, 1, 0, 3, 2) + ", " + Items(30, 1, 0, 2, 5), 5, 60},
      {1, 1, "finished", Items(20, 1, 0, 0, 8), 5, 20},
      // The first block of the burn-in's range is factory bad: the next one is taken.
      {2, 1, "run", Items(2, 0, 0, 0, 2), 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.planes) + " planes, " + c.form + ", " + c.bad.substr(0, 40));
    simtest::SimTestLine line(Line(c.planes, c.dies, c.form, c.bad));
    sim::SimDrive& drive = line.slot(1).Drive();
    if (std::string(c.form) == "run") {
      drive.Restart();
      line.clock().Advance(3'700'000);
      ASSERT_EQ(drive.Status(), 0x50);
      ASSERT_EQ(drive.State().burnInMarks, 0x30);
    }
    sim::DriveState& d = drive.State();
    const Records seen = CheckLogAgainstTable(d);
    EXPECT_EQ(seen.factory, c.factory);
    EXPECT_EQ(TableFactoryMarks(d), c.factory) << "every factory mark of the table is a record of the log";
    EXPECT_EQ(seen.burnIn, c.found);
    EXPECT_EQ(TableBurnInMarks(d), c.found) << "every burn-in mark of the table is a record of the log";
  }
}

// A burn-in cut short: the blocks found so far are in the log and marked, the rest
// in neither.
TEST(BurnInBlocksTest, ARunCutShortMarksWhatItsLogNames) {
  simtest::SimTestLine line(Line(2, 1, "run", Items(9, 0, 0, 1, 2)));
  sim::SimDrive& drive = line.slot(1).Drive();
  drive.Restart();
  line.clock().Advance(1'900'000);  // block n of 9 is found at (n+1)/10 of the hour: 5 found
  drive.PowerOff();
  drive.PowerOn();
  sim::DriveState& d = drive.State();
  const Records seen = CheckLogAgainstTable(d);
  EXPECT_EQ(seen.burnIn, 5);
  EXPECT_EQ(TableBurnInMarks(d), 5);
}

// The table's factory marks, however the scenario gives them (named, drawn, a
// shape of a plane), are the log's factory records, on the CEs the burn-in ran on
// (its record's CE map), in both the finished log and one cut short.
TEST(BurnInBlocksTest, EveryFactoryMarkOfTheTableIsARecordOfTheLog) {
  const struct {
    const char* name;
    const char* keys;
    bool cutShort;
  } cases[] = {
      {"named", "[slot 1]\nbad_blocks = list:0/256,1/49,3/2047\n", false},
      {"drawn", "[slot 1]\nbad_blocks = seed:4\n", false},
      {"a shape of a plane", "[slot 1]\nbad_blocks = list:2/0.1x143\n", false},
      {"drawn, cut short", "[slot 1]\nbad_blocks = seed:4\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(Line(2, 1, c.cutShort ? "run" : "finished", Items(3, 1, 0, 1, 2)) + c.keys);
    sim::SimDrive& drive = line.slot(1).Drive();
    if (c.cutShort) {
      drive.Restart();
      line.clock().Advance(1'000'000);
      drive.PowerOff();
      drive.PowerOn();
    }
    sim::DriveState& d = drive.State();
    const Records seen = CheckLogAgainstTable(d);
    EXPECT_GT(seen.factory, 4);
    EXPECT_EQ(seen.factory, TableFactoryMarks(d));
  }
  // A burn-in that ran on CEs 0-2 logs nothing of CE 3, whose marks stay the table's.
  simtest::SimTestLine line(Line(2, 1, "finished", "0/0/0/2") +
                            "[slot 1]\nbad_blocks = list:3/0.0x20\nrdt_ce_map = 7\n");
  sim::DriveState& d = line.slot(1).Drive().State();
  const Records seen = CheckLogAgainstTable(d);
  EXPECT_EQ(seen.factory, 3);  // block 0x20 of CEs 0-2
  EXPECT_GE(TableFactoryMarks(d), 3 + 20);
}

TEST(BurnInBlocksTest, APlanThatCannotLieOnTheFlashIsRefused) {
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {Line(2, 1, "finished", "0/0/2/2"), "slot 1: burnin_bad 0/0/2/2: plane 2 is beyond the flash's 2 planes per die"},
      {Line(1, 1, "run", "0/0/1/2"), "slot 1: burnin_bad 0/0/1/2: plane 1 is beyond the flash's 1 planes per die"},
      {Line(2, 1, "finished", "4/0/0/2"), "slot 1: burnin_bad 4/0/0/2: the flash has no CE 4 (4 CEs)"},
      // A channel serves eight CEs: the four CEs are all on channel 0.
      {Line(2, 1, "run", "1/1/0/2"), "slot 1: burnin_bad 1/1/0/2: CE 1 is on channel 0, not 1"},
      // 2 dies x 4096 blocks, 2 planes: 4096 blocks a plane, one of them factory bad
      // (the log's factory record) and one listed.
      {Line(2, 2, "finished", Items(4095, 0, 0, 0, 2)),
       "slot 1: burnin_bad 0/0/0/2: plane 0 of that CE has no good block left for it"},
  };
  for (const auto& c : cases) {
    sim::Scenario sc;
    std::string error;
    EXPECT_FALSE(sim::ParseScenario(c.text, sc, error)) << c.expected;
    EXPECT_EQ(error, c.expected);
  }
  // The same plan, one block fewer, lies.
  sim::Scenario sc;
  std::string error;
  EXPECT_TRUE(sim::ParseScenario(Line(2, 2, "finished", Items(4094, 0, 0, 0, 2)), sc, error)) << error;
}

}  // namespace
