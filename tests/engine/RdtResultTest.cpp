// The burn-in log readout on a simulated drive: a passing drive with its CSV files
// and total time, the pre-check and the burn-in marks, the result codes of the info
// record, the chunked log reads, and the failures of each check with their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "device/layouts/InfoBlockLayout.h"
#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "engine/GoldenFile.h"
#include "engine/ProgressTarget.h"
#include "engine/SimStepFixture.h"
#include "engine/formats/BlockInfoRecord.h"
#include "engine/formats/RdtLogScan.h"
#include "sim/BbtRegion.h"
#include "sim/BurnInBlocks.h"
#include "sim/BurnInLogs.h"
#include "sim/CommandLog.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

namespace {

using enginetest::ExpectGolden;
using enginetest::SimLineText;

// The running code of a drive on its burn-in firmware, as the running-code check
// leaves it.
RunningCode OnBurnInFirmware() {
  RunningCode code;
  code.romMode = 1;
  code.rdtCodeRunning = 1;
  return code;
}

class RdtResultTest : public enginetest::SimStepFixture {
 protected:
  void SetUp() override {
    SimStepFixture::SetUp();
    SetParam("Options", "Scan_MaxBadPercent", "2");  // 4096 blocks per CE: 40 per plane
  }
  static std::string Line(const std::string& extra = "") {
    return SimLineText(1, "tester", "state = burnin\n" + extra);
  }
  static sim::BurnInPlan Finished() {
    sim::BurnInPlan plan;
    plan.marks = 0x30;
    return plan;
  }
  std::unique_ptr<CMPEngine> Engine(simtest::SimTestLine& line, const sim::BurnInPlan& plan) {
    sim::DriveState& d = Drive(line, 1);
    d.burnIn = sim::BuildBurnInLogs(plan, d.geometry);
    d.burnInMarks = plan.marks;
    auto e = SlotEngine(line, 1);
    TestFacts::Drive(*e).running = OnBurnInFirmware();
    return e;
  }
  // The full form as the result pages call it.
  bool Readout(CMPEngine& e, bool dramOnly = false, bool ignoreFlash = false, bool saveCsv = false) {
    info_.fill(0);
    summary_.Clear();
    return e.CheckRDTResult(saveCsv, 0, &progress_, 70, dramOnly, false, info_.data(), &summary_, ignoreFlash);
  }
  bool Has(const std::string& text) const { return ReportHas(text, 1); }

  std::array<uint8_t, 64> info_{};
  BlockInfoRecord summary_;
  CProgressPosition progress_;
};

TEST_F(RdtResultTest, FinishedDrivePassesWithItsLinesCsvFilesAndTotalTime) {
  simtest::SimTestLine line(Line());
  auto e = Engine(line, Finished());
  ASSERT_TRUE(Readout(*e, false, false, true)) << e->Result().code << " " << e->Result().message;
  EXPECT_EQ(progress_.GetPos(), 70);
  // 3,725,000 ms flash + 5,000 ms DRAM + 15 ms wait.
  EXPECT_EQ(e->Drive().rdtTotalSeconds, 3730u);
  for (const char* text :
       {"   RDT Flash start mark ok.", "   RDT Flash end mark ok.", "RDT Total testing time= 1:2:10.",
        "     Flash testing time= 3725 seconds", "     SDR testing time= 5 seconds",
        "Get Max Bad block number per Plane= 40", "RDT_FWVersion    =103",
        "[total] CE_1, CH_0: All Bad= 1, Manufacture Bad= 1, RDT Bad= 0", "[end]Read RDT Log ok."}) {
    EXPECT_TRUE(Has(text)) << text;
  }
  EXPECT_EQ(std::memcmp(info_.data(), "QXRT", 4), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(summary_.tag), 3), "RDT");
  EXPECT_EQ(summary_.limitPerPlane, 40u);
  EXPECT_EQ(summary_.early[1][0][0], 1u);
  std::string csv;
  for (const char* kind : {"Temperature", "BadBlock", "ECCBit", "DDR"}) {
    const std::string name = std::string("Log/RDT/") + kind + "/" + kind + "_SIMSN-01_1.csv";
    ASSERT_TRUE(Exists(name)) << name;
    csv += "--- " + std::string(kind) + "\n" + ReadFile(name);
  }
  ExpectGolden("burn-in-csv.txt", csv);
}

TEST_F(RdtResultTest, PreCheckTellsWhetherTheBurnInFirmwareRuns) {
  const struct {
    const char* name;
    bool romMode;
    bool rdtRunning;
    int infoFlags;  // the good-card mark byte of the info page, -1: none written
    bool result;
    const char* code;
  } cases[] = {
      {"boot mode", false, false, -1, false, "M_T50"},
      {"burn-in firmware", true, true, -1, true, ""},
      {"MP OK with good card mark", true, false, 0x05, false, "M_T49"},
      {"MP OK", true, false, 0x01, false, "M_T23"},
      {"MP fail", true, false, 0x04, false, "M_T29"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester", "state = production\n"));
    if (c.infoFlags >= 0) {
      std::vector<uint8_t> page(512, 0);
      page[infoblock::kGoodMark] = static_cast<uint8_t>(c.infoFlags);
      Drive(line, 1).infoPages[0] = page;
    }
    auto e = SlotEngine(line, 1);
    TestFacts::Drive(*e).running.romMode = c.romMode;
    TestFacts::Drive(*e).running.rdtCodeRunning = c.rdtRunning;
    const size_t before = line.slot(1).Log().Entries().size();
    EXPECT_EQ(e->CheckRDTResult(true, 0, nullptr, 0, false, true, nullptr, nullptr, false), c.result);
    EXPECT_EQ(e->Result().code, c.code);
    if (c.rdtRunning) {
      EXPECT_EQ(line.slot(1).Log().Entries().size(), before);  // no command at all
    }
  }
}

TEST_F(RdtResultTest, BurnInMarks) {
  const struct {
    const char* name;
    uint8_t marks;
    bool dramOnly;
    const char* skip;
    bool result;
    const char* code;
  } cases[] = {
      {"none", 0x00, false, "0", false, "M_T18"},          {"end without start", 0x10, false, "0", false, "M_T24"},
      {"running", 0x20, false, "0", false, "M_T24"},       {"running, DRAM only", 0x20, true, "0", false, "M_T24"},
      {"none, check skipped", 0x00, false, "1", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetParam("Options", "Skip_RDT_Status_Check", c.skip);
    simtest::SimTestLine line(Line());
    sim::BurnInPlan plan = Finished();
    plan.marks = c.marks;
    auto e = Engine(line, plan);
    e->m_RdtTotalLoop = 2;  // the loop marks of this loop are listed while running
    EXPECT_EQ(Readout(*e, c.dramOnly), c.result);
    if (!c.result) { EXPECT_EQ(e->Result().code, c.code); }
    if (c.marks == 0x20 && !c.dramOnly) {
      EXPECT_TRUE(Has("Loop Mark,CE,Channel,Total_loop,Loop"));
      EXPECT_TRUE(Has("Loop Mark,0,0,2,1"));
      EXPECT_FALSE(Has("Bad Block Log:"));
    }
  }
}

TEST_F(RdtResultTest, ResultCodesOfTheInfoRecordEndTheReadout) {
  const struct {
    uint8_t result;
    const char* limit;
    bool passes;
    const char* code;
    const char* message;
  } cases[] = {
      {17, "0", false, "I_T52", "e_RDT_RESULT_FLH_TEST_TIME_OUT,  total 3725 seconds"},
      {17, "3600", false, "I_T52", "e_RDT_RESULT_FLH_TEST_TIME_OUT,  total 3725 seconds,  TimeOutLimit 3600 seconds"},
      {18, "0", false, "I_T53", "e_RDT_RESULT_FLH_TEST_BB_OVER, Bad Block Number = 2"},
      {21, "0", false, "I_T54", "e_RDT_RESULT_SYS_BlK_ERROR, error code = 21"},
      {19, "0", false, "I_T55", "RDT_RESULT_FLH_ID_ERROR"},
      {20, "0", false, "I_T55", "RDT_RESULT_FLH_ID_MISS_ERROR"},
      {0, "0", true, "", ""},
      {16, "0", true, "", ""},
      {22, "0", true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    SetParam("RDT", "TimeOutLimit_QX", c.limit);
    simtest::SimTestLine line(Line());
    sim::BurnInPlan plan = Finished();
    plan.result = c.result;
    plan.badBlocks = {{0, 0, 1, 2}, {1, 1, 0, 3}};
    auto e = Engine(line, plan);
    EXPECT_EQ(Readout(*e), c.passes);
    EXPECT_EQ(e->Drive().rdtResultCode, c.result);
    if (!c.passes) {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
    }
  }
}

// 300 sectors are read as 128 + 128 + 44 at sector offsets 0, 128 and 256.
TEST_F(RdtResultTest, LogsAreReadInChunksOf128Sectors) {
  simtest::SimTestLine line(Line());
  auto e = Engine(line, Finished());
  Drive(line, 1).burnIn.temperature.resize(300 * 512, 0);
  ASSERT_TRUE(Readout(*e)) << e->Result().code << " " << e->Result().message;
  std::vector<uint32_t> lengths;
  for (const sim::LoggedCommand& c : line.slot(1).Log().Entries()) {
    if (c.cdb[4] == 0x21 && c.cdb[5] == 0x51) lengths.push_back(c.length);
  }
  EXPECT_EQ(lengths, (std::vector<uint32_t>{128 * 512, 128 * 512, 44 * 512}));
}

TEST_F(RdtResultTest, SpecialTestLimitsAndCriteria) {
  const struct {
    const char* name;
    std::vector<sim::BurnInStlRecord> records;
    const char* stlSpec;
    const char* checkEcc;
    const char* code;
    const char* message;
  } cases[] = {
      {"one erase fail over limit 0",
       {{0, 1, 2, 27}},
       "0",
       "0",
       "F_T36",
       "RDT STL Testing failed!!! Replace above abnormal Flash."},
      {"two program fails within limit 2", {{0, 1, 3, 27}, {0, 1, 3, 29}}, "2", "0", "", ""},
      {"over ECC", {{1, 0, 5, 29}}, "0", "0", "F_T37", "Have found Over ECC in STL log !!!"},
      {"baking erase fail",
       {{1, 0, 2, 28}},
       "0",
       "0",
       "F_T36",
       "RDT BTL Testing failed!!! Replace above abnormal Flash."},
      {"error bits over the criteria", {{0, 0, 0, 27, 150, 26}}, "0", "1", "F_T40", "Max Error Bit Over Criteria."},
      {"criteria not asked for", {{0, 0, 0, 27, 150, 26}}, "0", "0", "", ""},
      {"cycle 1000 exempt", {{0, 0, 0, 27, 1000, 200}}, "0", "1", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetParam("Options", "STL_LaterBad_Spec", c.stlSpec);
    SetParam("Options", "BTL_LaterBad_Spec", c.stlSpec);
    SetParam("Options", "SpecialTest_CheckECC", c.checkEcc);
    simtest::SimTestLine line(Line());
    sim::BurnInPlan plan = Finished();
    plan.stl = c.records;
    auto e = Engine(line, plan);
    EXPECT_EQ(Readout(*e), std::string(c.code).empty());
    if (*c.code != '\0') {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
    }
  }
  EXPECT_TRUE(Has("TLC Special Test Log(STL):"));
  EXPECT_TRUE(Has("150,0,0,0,512,7,1.500,26,0,45,PASS") || Has("1000,0,0,0,512,7,1.500,200,0,45,PASS"));
}

// 40 bad blocks in a plane pass, 41 fail with F_T31 (dropped with ignore flash
// failures); the total later-bad count against its own limit.
TEST_F(RdtResultTest, PlaneAndTotalLaterBadLimits) {
  const struct {
    const char* name;
    int laterInPlane0;  // besides the factory-bad block of every CE
    const char* totalSpec;
    bool ignoreFlash;
    const char* code;
  } cases[] = {
      {"40 in the plane", 39, "0", false, ""},
      {"41 in the plane", 40, "0", false, "F_T31"},
      {"41 in the plane, flash failures ignored", 40, "0", true, ""},
      {"total equal to the limit", 5, "5", false, ""},
      {"total above the limit", 6, "5", false, "F_T27"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetParam("Options", "Total_LaterBad_Spec", c.totalSpec);
    simtest::SimTestLine line(Line());
    sim::BurnInPlan plan = Finished();
    for (int n = 0; n < c.laterInPlane0; ++n)
      plan.badBlocks.push_back({0, 0, 0, 2 + n % 3, false, static_cast<uint16_t>(0x300 + n)});
    auto e = Engine(line, plan);
    EXPECT_EQ(Readout(*e, false, c.ignoreFlash), std::string(c.code).empty()) << e->Result().message;
    if (*c.code != '\0') { EXPECT_EQ(e->Result().code, c.code); }
    if (c.laterInPlane0 == 40) {
      EXPECT_TRUE(Has("[Error] CE: 0, CH: 0, P0, All Bad PrePlane Number(41) over Spec(40)"));
    }
  }
}

TEST_F(RdtResultTest, DramLogVerdict) {
  const struct {
    const char* name;
    bool tested;
    bool passed;
    bool noLog;
    const char* skip;
    bool result;
    const char* code;
  } cases[] = {
      {"passed", true, true, false, "0", true, ""},
      {"failed", true, false, false, "0", false, "D_T07"},
      {"failed, skipped", true, false, false, "1", true, "D_T07"},
      {"empty", false, true, false, "0", false, "D_T07"},
      {"empty, skipped: the empty log counts", false, true, false, "1", false, "S_T13"},
      {"no DRAM log", true, true, true, "0", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetParam("RDT", "skip_DRAM", c.skip);
    simtest::SimTestLine line(Line());
    sim::BurnInPlan plan = Finished();
    plan.dramTested = c.tested;
    plan.dramPassed = c.passed;
    auto e = Engine(line, plan);
    if (c.noLog) Drive(line, 1).burnIn.dram.clear();
    EXPECT_EQ(Readout(*e), c.result);
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_EQ(Has("DDR Log:"), !c.noLog);
  }
}

}  // namespace

namespace {

// The readout of drives whose burn-in the scenario describes: finished logs laid
// at the start, and the run the drive makes by itself over virtual time.
class BurnInScenarioTest : public RdtResultTest {};

TEST_F(BurnInScenarioTest, ScenarioLogsFailTheirChecks) {
  const struct {
    const char* keys;
    bool passes;
    const char* code;
  } cases[] = {
      {"burnin = finished\n", true, ""},
      {"burnin = running\n", false, "M_T24"},
      {"burnin = finished\nburnin_result = 18\nburnin_bad = 0/0/1/2\n", false, "I_T53"},
      {"burnin = finished\nburnin_dram = fail\n", false, "D_T07"},
      {"burnin = finished\nburnin_stl = 1/0/3/27\n", false, "F_T36"},
      {"burnin = none\n", false, "M_T18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    simtest::SimTestLine line(Line(c.keys));
    auto e = SlotEngine(line, 1);
    TestFacts::Drive(*e).running = OnBurnInFirmware();
    EXPECT_EQ(Readout(*e), c.passes);
    EXPECT_EQ(e->Result().code, c.code);
  }
}

// 32 drives burn in for two hours on virtual time; the first is read back. A drive
// powered off in the middle keeps only its start mark.
TEST_F(BurnInScenarioTest, DrivesBurnInOverVirtualTime) {
  simtest::SimTestLine line(
      SimLineText(32, "tester", "state = burnin\nburnin = run\nburnin_ms = 7200000\nburnin_bad = 0/0/0/2\n"));
  for (int s = 1; s <= 32; ++s) line.slot(s).Drive().BeginStart();
  line.clock().Advance(60'000);
  for (int s = 1; s <= 32; ++s) {
    EXPECT_EQ(line.slot(s).Drive().Status(), 0xD0) << s;
    EXPECT_EQ(Drive(line, s).burnInMarks, 0x20) << s;
    EXPECT_EQ(Drive(line, s).out.LbaLow(), 0xAB) << s;
  }
  line.slot(2).Drive().PowerOff();
  line.slot(2).Drive().PowerOn();
  line.clock().Advance(7'200'000);
  for (int s = 1; s <= 32; ++s) {
    line.slot(s).Drive().Status();
    EXPECT_EQ(Drive(line, s).burnInMarks, s == 2 ? 0x20 : 0x30) << s;
    // Slot 2 stopped a minute into its first two-hour loop: no row, no record yet.
    EXPECT_EQ(rdtscan::ScanTemperatureLog(Drive(line, s).burnIn.temperature, false).rows.size(), s == 2 ? 0u : 4u) << s;
  }
  const sim::DriveState& d = Drive(line, 1);
  const long long mark = sim::BbtMarkIndex(d, 0, 0x100);
  ASSERT_GE(mark, 0);
  EXPECT_EQ(d.bbt.area[static_cast<size_t>(mark)] & sim::kBbtMarkBurnIn, sim::kBbtMarkBurnIn);
  EXPECT_EQ(std::memcmp(d.bbt.area.data() + static_cast<size_t>(d.bbt.recordSector) * sim::kBbtSector, "QXRT", 4), 0);
  // Only the run that ended says it built the table, over the table as it left it.
  for (int s : {1, 2}) {
    const sim::DriveState& drive = Drive(line, s);
    const uint8_t* record = drive.bbt.area.data() + static_cast<size_t>(drive.bbt.recordSector) * sim::kBbtSector;
    EXPECT_EQ((byteorder::GetLe32(record + rdtinfo::kStatus) & rdtinfo::kStatusBuildBbt) != 0, s == 1) << s;
    if (s == 1) { EXPECT_EQ(byteorder::GetLe16(record + rdtinfo::kTableCrc), sim::BbtTableCrc(drive)); }
  }

  auto e = SlotEngine(line, 1);
  TestFacts::Drive(*e).running = OnBurnInFirmware();
  ASSERT_TRUE(Readout(*e)) << e->Result().code << " " << e->Result().message;
  EXPECT_EQ(e->Drive().rdtTotalSeconds, 7205u);  // 7,200,000 + 5,000 + 15 ms
  auto stopped = SlotEngine(line, 2);
  TestFacts::Drive(*stopped).running = OnBurnInFirmware();
  EXPECT_FALSE(Readout(*stopped));
  EXPECT_EQ(stopped->Result().code, "M_T24");
}

// A drive taken out of the rack part-way through a four-hour burn-in (two loops of
// two hours, then five seconds of DRAM test) keeps what its run reached: the
// temperature rows of the hours gone by, the bad blocks found by then (in its log
// and marked in its table), a loop mark per loop done, the DRAM records of the
// steps done, and the start mark alone. Read in the middle, it is the in-progress
// readout: not completed, whatever its logs say so far.
TEST_F(BurnInScenarioTest, ADriveStoppedMidwayKeepsWhatItsRunReached) {
  const struct {
    uint64_t stopMs;
    size_t rows;
    int badFound;
    int loopMarks;
    size_t dramRecords;
  } cases[] = {
      {600'000, 0, 0, 0, 0},     // ten minutes in
      {5'400'000, 1, 1, 0, 0},   // 1.5 h: one row, the first bad block (found at 1 h)
      {9'000'000, 2, 2, 1, 0},   // 2.5 h: the first loop done
      {14'403'000, 4, 3, 2, 1},  // flash test done, the first DRAM step done
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopMs);
    simtest::SimTestLine line(Line("burnin = run\nburnin_ms = 14400000\nburnin_bad = 0/0/0/2, 1/0/1/3, 2/0/0/2\n"));
    line.slot(1).Drive().Restart();
    line.clock().Advance(c.stopMs);
    ASSERT_EQ(line.slot(1).Drive().Status(), 0xD0) << "still burning in";
    line.slot(1).Drive().PowerOff();
    line.slot(1).Drive().PowerOn();
    line.clock().Advance(2'000);
    const sim::DriveState& d = Drive(line, 1);
    EXPECT_EQ(line.slot(1).Drive().Status(), 0x50) << "comes up ready: its one run was cut short";
    EXPECT_EQ(d.burnInMarks, 0x20);
    EXPECT_EQ(rdtscan::ScanTemperatureLog(d.burnIn.temperature, false).rows.size(), c.rows);
    EXPECT_FALSE(rdtscan::ScanTemperatureLog(d.burnIn.temperature, false).infoAt.has_value())
        << "the info record comes at the end";
    const rdtscan::BadBlockLog bad = rdtscan::ScanBadBlockLog(d.burnIn.badBlock, 16 * 1024, 2, false, 0);
    int later = 0, loopMarks = 0;
    for (int ce = 0; ce < rdtscan::kCes; ++ce)
      for (int ch = 0; ch < rdtscan::kChannels; ++ch)
        for (int p = 0; p < rdtscan::kPlanes; ++p) later += static_cast<int>(bad.counts.later[ce][ch][p]);
    for (const std::string& l : bad.lines) loopMarks += l.rfind("Loop Mark", 0) == 0 ? 1 : 0;
    EXPECT_EQ(later, c.badFound);
    EXPECT_EQ(loopMarks, c.loopMarks);
    EXPECT_EQ(rdtscan::ScanDramLog(d.burnIn.dram).rows.size(), c.dramRecords);
    for (int n = 0; n < 3; ++n) {
      const sim::BurnInBadBlock& b = d.burnInRun.plan.badBlocks[static_cast<size_t>(n)];
      const long long at = sim::BbtMarkIndex(d, sim::BurnInCePosition(d.geometry, b.ce, b.channel), b.block);
      ASSERT_GE(at, 0);
      EXPECT_EQ((d.bbt.area[static_cast<size_t>(at)] & sim::kBbtMarkBurnIn) != 0, n < c.badFound) << "block " << n;
    }

    auto e = SlotEngine(line, 1);
    TestFacts::Drive(*e).running = OnBurnInFirmware();
    EXPECT_FALSE(Readout(*e));
    EXPECT_EQ(e->Result().code, "M_T24");
    EXPECT_TRUE(Has("   Don't got RDT Flash testing end mark. (20)"));
  }
}

}  // namespace

namespace {

// The limits the readout works out: the early-bad bound as a percent of the blocks
// per CE, and the RDT Result page's one-time limit (taken once, then gone).
// With GetSN_From_SelfBNLog the IDENTIFY serial becomes the engine's; an empty one
// fails. The dynamic-CE mode keeps the info record's CE map and marks the copy.
TEST_F(RdtResultTest, SerialFromTheDriveAndDynamicCeMap) {
  SetParam("BardCode Setting", "GetSN_From_SelfBNLog", "1");
  SetParam("Options", "AutoCapacity_DynamicCE_En", "1");
  {
    simtest::SimTestLine line(Line());
    sim::BurnInPlan plan = Finished();
    auto e = Engine(line, plan);
    TestFacts::Drive(*e).serialNumber = "FROM-RULE";
    ASSERT_TRUE(Readout(*e)) << e->Result().code << " " << e->Result().message;
    EXPECT_EQ(e->Drive().serialNumber, "SIMSN-01");
    EXPECT_EQ(info_[12] & 0x02, 0x02);
    // The CE map of the drive's one burn-in record: its four CEs.
    EXPECT_TRUE(Has("Get CE Map=f, bIsDynamicCE=1"));
  }
  {
    simtest::SimTestLine line(Line("serial = \n"));
    auto e = Engine(line, Finished());
    EXPECT_FALSE(Readout(*e));
    EXPECT_EQ(e->Result().code, "S_T15");
  }
}

// A CSV file that cannot be created fails the readout with A_T08 and its path.
TEST_F(RdtResultTest, CsvThatCannotBeCreated) {
  for (const char* kind : {"Temperature", "DDR"}) {
    SCOPED_TRACE(kind);
    simtest::SimTestLine line(Line());
    WriteFile(std::string("Log/RDT/") + kind, "a file where the folder should be");
    auto e = Engine(line, Finished());
    EXPECT_FALSE(Readout(*e, false, false, true));
    EXPECT_EQ(e->Result().code, "A_T08");
    EXPECT_NE(e->Result().message.find(std::string(kind) + "_SIMSN-01_1.csv Failed!!!"), std::string::npos)
        << e->Result().message;
    std::filesystem::remove(dir_.file(std::string("Log/RDT/") + kind));
  }
}

TEST_F(RdtResultTest, EarlyBadPercentAndTheResultPagesOneTimeLimit) {
  SetParam("Options", "EarlyBad_Spec_Percent", "2.5%");
  {
    simtest::SimTestLine line(Line("blocks_per_die = 4000\n"));
    auto e = Engine(line, Finished());
    ASSERT_TRUE(Readout(*e)) << e->Result().code << " " << e->Result().message;
    EXPECT_TRUE(Has("Max All Bad Block = 80, EarlyBad_Spec = 100"));
    EXPECT_TRUE(Has("Max All Bad Block = EarlyBad_Spec = 100"));
    EXPECT_EQ(summary_.limitPerCe, 100u);
  }
  {
    // "1": one bad block per plane at most; every CE has its factory-bad block in
    // plane 0, so a second one there fails.
    simtest::SimTestLine line(Line());
    sim::BurnInPlan plan = Finished();
    plan.badBlocks = {{1, 0, 0, 2}};
    auto e = Engine(line, plan);
    e->m_RdtPageLimit = "1";
    EXPECT_FALSE(Readout(*e));
    EXPECT_EQ(e->Result().code, "F_T31");
    EXPECT_TRUE(Has("RDT Result Bad Block limit = 1"));
    EXPECT_TRUE(Has("[Error] CE: 1, CH: 0, P0, All Bad PrePlane Number(2) over Spec(1)"));
    // The limit was this engine's: another engine judges with the recipe's limit.
    auto again = Engine(line, plan);
    EXPECT_TRUE(Readout(*again)) << again->Result().message;
  }
}

}  // namespace

namespace {

// A log that reads back with good status but blank (a firmware or bridge fault)
// holds no burn-in verdict: the temperature log without the info record or its
// end mark, a DRAM or special test log with a blank record or without its end
// mark, a bad-block log without its end mark. Each fails the readout with S_T13
// and a message naming the log, whatever the burn-in's own result would have
// been: here every plan would have failed (or passed) otherwise.
TEST_F(RdtResultTest, BlankLogsFailTheReadoutWithTheLogNamed) {
  enum Log { kTemperature, kBadBlock, kDram, kSpecial };
  const struct {
    const char* name;
    Log log;
    int fill;         // every byte of the log; -1: only the part `blankRecord` names
    bool dropEnd;     // the log's end mark cleared (the rest as laid)
    uint8_t result;   // the plan's result code
    bool dramPassed;  // the plan's DRAM test
    bool stlFail;     // the plan has a failing special test record
    const char* message;
  } cases[] = {
      {"temperature all 00, result 17", kTemperature, 0x00, false, 17, true, false,
       "[end]Temperature_Time Log has no RDT Info record!!!"},
      {"temperature all FF, result 18", kTemperature, 0xFF, false, 18, true, false,
       "[end]Temperature_Time Log has no RDT Info record!!!"},
      {"temperature all 00, result 21", kTemperature, 0x00, false, 21, true, false,
       "[end]Temperature_Time Log has no RDT Info record!!!"},
      {"temperature without its end mark", kTemperature, -1, true, 0, true, false,
       "[end]Temperature_Time Log has no end mark!!!"},
      {"DRAM all 00, DRAM test failed", kDram, 0x00, false, 0, false, false, "[end]SDR Log record 0 is blank!!!"},
      {"DRAM all 00, DRAM test passed", kDram, 0x00, false, 0, true, false, "[end]SDR Log record 0 is blank!!!"},
      {"DRAM without its end mark", kDram, -1, true, 0, true, false, "[end]SDR Log has no end mark!!!"},
      {"special all 00, special test failed", kSpecial, 0x00, false, 0, true, true,
       "[end]Special Test Log record 0 is blank!!!"},
      {"special all FF, special test failed", kSpecial, 0xFF, false, 0, true, true,
       "[end]Special Test Log record 0 is blank!!!"},
      {"special without its end mark", kSpecial, -1, true, 0, true, true, "[end]Special Test Log has no end mark!!!"},
      {"bad-block all 00", kBadBlock, 0x00, false, 0, true, false, "[end]Bad Block Log has no end mark!!!"},
      {"bad-block all FF", kBadBlock, 0xFF, false, 0, true, false, "[end]Bad Block Log has no end mark!!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(Line());
    sim::BurnInPlan plan = Finished();
    plan.result = c.result;
    plan.dramPassed = c.dramPassed;
    if (c.stlFail) plan.stl = {{0, 1, 2, 27}};
    auto e = Engine(line, plan);
    sim::BurnInLogs& logs = Drive(line, 1).burnIn;
    std::vector<uint8_t>& bytes = c.log == kTemperature ? logs.temperature
                                  : c.log == kBadBlock  ? logs.badBlock
                                  : c.log == kDram      ? logs.dram
                                                        : logs.special;
    if (c.fill >= 0) std::fill(bytes.begin(), bytes.end(), static_cast<uint8_t>(c.fill));
    if (c.dropEnd && c.log == kTemperature) {
      const auto at = std::search(bytes.begin(), bytes.end(), rdtlog::kEndAA55, rdtlog::kEndAA55 + 8);
      ASSERT_NE(at, bytes.end());
      std::fill(at, at + 8, uint8_t{0});
    } else if (c.dropEnd) {
      // The log's first record over the whole log: records to its last byte, no end mark.
      const size_t record = c.log == kDram ? rdtlog::sdr::kRecord : rdtlog::special::kRecord;
      bytes.resize(std::max<size_t>(bytes.size(), rdtlog::kSectorBytes));
      for (size_t at = record; at + record <= bytes.size(); at += record)
        std::copy(bytes.begin(), bytes.begin() + static_cast<long>(record), bytes.begin() + static_cast<long>(at));
    }
    EXPECT_FALSE(Readout(*e));
    EXPECT_EQ(e->Result().code, "S_T13") << e->Result().message;
    EXPECT_EQ(e->Result().message, c.message);
    EXPECT_FALSE(Has("[end]Read RDT Log ok."));
  }
}

}  // namespace
