// What the bad-block keys and the burn-in record keys put into a simulated drive's
// bad-block table: the mark of each kind with its cause, the plane shapes the scan's
// boundaries need, and the record's CE map, build bit and CRC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "sim/BbtRegion.h"
#include "sim/BurnInLogs.h"
#include "sim/BurnInRecord.h"
#include "sim/DriveState.h"
#include "sim/Scenario.h"

namespace {

sim::DriveState Drive(const std::string& keys) {
  sim::Scenario sc;
  std::string error;
  EXPECT_TRUE(sim::ParseScenario("[line]\nslots = 1\n[defaults]\n" + keys, sc, error)) << error;
  sim::DriveState d = sc.slots.at(0).drive;
  sim::EnsureBbtRegion(d);
  return d;
}

uint8_t Mark(const sim::DriveState& d, int ce, uint32_t block) {
  const long long at = sim::BbtMarkIndex(d, ce, block);
  EXPECT_GE(at, 0);
  return d.bbt.area.at(static_cast<size_t>(at));
}

const uint8_t* Record(const sim::DriveState& d) {
  return d.bbt.area.data() + static_cast<size_t>(d.bbt.recordSector) * sim::kBbtSector;
}

// Two CEs of two dies of 64 blocks, two planes.
const char* kGeometry = "ce_count = 2\ndies = 2\nblocks_per_die = 64\nplanes = 2\n";

TEST(BbtContentTest, EachKeyMarksItsKindWithItsCause) {
  const sim::DriveState d = Drive(std::string(kGeometry) +
                                  "bad_blocks = list:0/3,1/5:raid\n"
                                  "later_bad_blocks = list:0/7:e,0/8:p,0/9:r,0/3:r\n"
                                  "rdt_bad_blocks = list:1/70:p,1/71\n");
  struct Case {
    int ce;
    uint32_t block;
    uint8_t mark;
  } cases[] = {
      {0, 3, 0xB1},  // factory and later read on the same block
      {1, 5, 0x88}, {0, 7, 0x34}, {0, 8, 0x32}, {0, 9, 0x31}, {1, 70, 0x42}, {1, 71, 0x40}, {0, 4, 0x00}, {1, 3, 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(Mark(d, c.ce, c.block), c.mark) << c.ce << "/" << c.block;
}

TEST(BbtContentTest, PlaneRunsMarkTheFirstBlocksOfOnePlane) {
  const sim::DriveState d = Drive(std::string(kGeometry) + "bad_blocks = list:1/1.1x3\n");
  int marked = 0;
  for (uint32_t b = 0; b < 128; ++b) {
    const bool expected = b == 65 || b == 67 || b == 69;  // die 1, plane 1: blocks 64 + 1, 3, 5
    EXPECT_EQ(Mark(d, 1, b) == 0x80, expected) << b;
    marked += Mark(d, 0, b) != 0;
  }
  EXPECT_EQ(marked, 0);
}

TEST(BbtContentTest, RecordCarriesCeMapBuildBitAndCrc) {
  struct Case {
    const char* keys;
    uint16_t flags;
    uint32_t status;
    uint16_t ceMap;
  } cases[] = {
      {"", 0x0000, 1u << 20, 0x0003},
      {"rdt_ce_map = 1\n", 0x0002, 1u << 20, 0x0001},
      {"state_fault = rdt-not-built\n", 0x0000, 0, 0x0003},
      // Back from the rack: the finished burn-in built the table.
      {"state = burnin\nburnin = finished\n", 0x0000, 1u << 20, 0x0003},
      // A burn-in still to end builds no table yet: under way, or planned on the line.
      {"state = burnin\nburnin = running\n", 0x0000, 0, 0x0003},
      {"state = boot\nburnin = run\n", 0x0000, 0, 0x0003},
  };
  for (const Case& c : cases) {
    const sim::DriveState d = Drive(std::string(kGeometry) + "bad_blocks = list:0/3\n" + c.keys);
    const uint8_t* r = Record(d);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 4), "QXRT") << c.keys;
    EXPECT_EQ(byteorder::GetLe16(r + 12), c.flags) << c.keys;
    EXPECT_EQ(byteorder::GetLe32(r + 15), c.status) << c.keys;
    EXPECT_EQ(byteorder::GetLe16(r + 19), c.ceMap) << c.keys;
    EXPECT_EQ(byteorder::GetLe16(r + 21), sim::BbtTableCrc(d)) << c.keys;
  }
}

TEST(BbtContentTest, BadSpecsAreRefusedWithTheirLine) {
  struct Case {
    const char* keys;
    const char* expected;
  } cases[] = {
      {"later_bad_blocks = list:0/3:x\n", "line 8: later_bad_blocks list wants"},
      {"rdt_bad_blocks = list:0/2.0x1\n", "line 8: rdt_bad_blocks list wants"},  // die 2 of 2
      {"bad_blocks = list:0/0.0x33\n", "line 8: bad_blocks list wants"},         // 32 blocks a plane
      {"later_bad_blocks = seed:2000\n", "line 8: later_bad_blocks seed"},
      {"rdt_ce_map = 10000\n", "line 8: rdt_ce_map wants a 16-bit CE map"},
  };
  for (const Case& c : cases) {
    sim::Scenario sc;
    std::string error;
    EXPECT_FALSE(sim::ParseScenario(std::string("[line]\nslots = 1\n[defaults]\n") + kGeometry + c.keys, sc, error))
        << c.keys;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
  }
}

}  // namespace

namespace {

// The drive's burn-in record is one record, whichever copy is read first: the run's
// figures are the burn-in log's, the table's fields (build bit, CE map, CRC) the
// table area's; without a record in the table area the area is left as it is.
TEST(BbtContentTest, BurnInLogAndTableAreaHoldOneRecord) {
  namespace i = rdtinfo;
  for (const char* fault : {"", "state_fault = rdt-no-record\n"}) {
    SCOPED_TRACE(fault);
    sim::DriveState d = Drive(std::string(kGeometry) + fault);
    sim::BurnInPlan plan;
    plan.result = 18;
    d.burnIn = sim::BuildBurnInLogs(plan, d.geometry);
    const std::vector<uint8_t> tableBefore(Record(d), Record(d) + i::kSize);
    sim::ShareBurnInRecord(d);
    const uint8_t* log = d.burnIn.temperature.data() + d.burnIn.infoAt;
    if (*fault != 0) {
      EXPECT_EQ(std::vector<uint8_t>(Record(d), Record(d) + i::kSize), tableBefore);
      EXPECT_EQ(log[i::kCeMap], 0) << "the log keeps its own record";
      continue;
    }
    EXPECT_EQ(std::vector<uint8_t>(log, log + i::kSize), std::vector<uint8_t>(Record(d), Record(d) + i::kSize));
    EXPECT_EQ(log[i::kResult], 18);
    EXPECT_EQ(log[i::kMaxTemperature], 50);
    EXPECT_EQ(byteorder::GetLe32(log + 15), 1u << 20);
    EXPECT_EQ(byteorder::GetLe16(log + i::kCeMap), 0x3);
    EXPECT_EQ(byteorder::GetLe16(log + 21), byteorder::GetLe16(tableBefore.data() + 21));
  }
}

}  // namespace
