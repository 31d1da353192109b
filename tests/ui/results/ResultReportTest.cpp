// The result pages' report reading, on reports written by real engine runs on the
// simulated line: the later-bad scan of the Later Bad Result page and the burn-in
// log readout. Form choice, channel tallies, tag tallies, count and info fields,
// and lines with channel and CE numbers out of range.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "engine/ProgressTarget.h"
#include "engine/SimStepFixture.h"
#include "engine/formats/BlockInfoRecord.h"
#include "platform/Profile.h"
#include "sim/BurnInLogs.h"
#include "support/TestFacts.h"
#include "ui/results/BlockMapModel.h"
#include "ui/results/ResultReport.h"

namespace {

using enginetest::SimLineText;
using results::Field;

class ResultReportTest : public enginetest::SimStepFixture {
 protected:
  // The Later Bad Result page's scan of slot 1 on a drive with early, later and
  // burn-in bad blocks on two CEs.
  std::string ScanReport() {
    SetParam("Options", "Scan_MaxBadPercent", "20");
    SetParam("Options", "LaterBad_Spec", "3");
    SetTool("Show_ScanBadBlkAddr", "1");
    simtest::SimTestLine line(
        SimLineText(1, "tester",
                    "ce_count = 2\ndies = 2\nblocks_per_die = 64\nplanes = 2\nbad_blocks = list:0/1,0/6,1/70:e\n"
                    "later_bad_blocks = list:0/9:e,0/10:p,0/11:r,1/66:r\nrdt_bad_blocks = list:0/12:r,1/3,1/5:e\n"));
    auto e = SlotEngine(line, 1);
    EXPECT_TRUE(e->GetSystemInfo()) << e->Result().message;
    e->SetStationCode(3);
    EXPECT_TRUE(e->ScanBadBlock(false, 0, nullptr, 50, true, nullptr, true)) << e->Result().message;
    return ReportName(1);
  }
  // The burn-in log readout of slot 1 with `plan`'s bad blocks.
  std::string BurnInReport(const std::string& geometry, const sim::BurnInPlan& plan) {
    SetParam("Options", "Scan_MaxBadPercent", "50");
    simtest::SimTestLine line(SimLineText(1, "tester", "state = burnin\n" + geometry));
    sim::DriveState& d = Drive(line, 1);
    d.burnIn = sim::BuildBurnInLogs(plan, d.geometry);
    d.burnInMarks = plan.marks;
    ReadBurnInLog(line);
    return ReportName(1);
  }

  // Slot 1's engine, on its burn-in firmware, reads the burn-in log into its report.
  void ReadBurnInLog(simtest::SimTestLine& line) {
    auto e = SlotEngine(line, 1);
    TestFacts::Drive(*e).running.romMode = 1;
    TestFacts::Drive(*e).running.rdtCodeRunning = 1;
    std::array<uint8_t, 64> info{};
    BlockInfoRecord summary;
    CProgressPosition progress;
    e->CheckRDTResult(false, 0, &progress, 70, false, false, info.data(), &summary, false);
  }
  static sim::BurnInPlan Plan() {
    sim::BurnInPlan plan;
    plan.marks = 0x30;
    plan.badBlocks = {
        {0, 0, 1, 2, false, 0x101}, {0, 0, 0, 3, false, 0x102}, {0, 0, 0, 5, true, 0x103}, {0, 0, 1, 6, false, 0x104}};
    return plan;
  }
  static std::string Cells(const results::ResultList& list, size_t row) {
    std::string s;
    for (size_t c = 0; c <= 8; ++c) s += list.Get(row, c) + "|";
    return s;
  }
};

TEST_F(ResultReportTest, ScanFormFromTheLaterBadScan) {
  const std::string path = ScanReport();
  results::ResultView view;
  ASSERT_EQ(results::ReadResultReport(path, view), results::kScanForm) << Report(1);
  const std::string report = Report(1);
  SCOPED_TRACE(report);
  EXPECT_EQ(view.raw.size(), static_cast<size_t>(std::count(report.begin(), report.end(), '\n')));
  struct Expect {
    Field field;
    const char* text;
  } fields[] = {
      // Max Bad is the recipe's percent: the drive's info block holds none.
      {Field::ObOlbCount, "3"},
      {Field::RdtBadCount, "3"},
      {Field::LaterBadCount, "4"},
      {Field::TotalLaterBadCount, "4"},
      {Field::RdtLoop, "2/2"},
      {Field::Ecc, "72/40"},
      {Field::CeMap, "0003"},
      {Field::ReadRetry, "Disable"},
      {Field::EraseMode, "Enable"},
      {Field::MpVersion, "SBFM1.03"},
      {Field::MaxBad, "20%"},
      {Field::RdtVersion, "103"},
      {Field::RdtTotalTime, " 2:03:04"},
      {Field::EraseFail, "1/2"},
      {Field::ProgramFail, "0/1"},
      {Field::ReadFail, "1/2"},
      {Field::EarlyBadCount, "6"},
  };
  for (const Expect& f : fields) EXPECT_EQ(view.FieldText(f.field), f.text) << static_cast<int>(f.field);
  EXPECT_EQ(Cells(view.channel[0], 0), "All Bad|6|4|0|0|0|0|0|0|");
  EXPECT_EQ(Cells(view.channel[0], 1), "OB + OLB|0|1|0|0|0|0|0|0|");
  EXPECT_EQ(Cells(view.channel[0], 2), "RBB|1|1|0|0|0|0|0|0|");
  EXPECT_EQ(Cells(view.channel[1], 0), "All Bad|0|0|0|0|0|0|0|0|");
  EXPECT_EQ(view.kinds.Size(), 4u);
  EXPECT_EQ(view.currentLater.Size(), 4u);
  EXPECT_EQ(view.early.Size(), 6u);
  EXPECT_EQ(view.later.Size(), 8u);
}

// A line with neither marker is read as scan form without a reset; the first
// marker decides; unreadable files give nothing.
TEST_F(ResultReportTest, FormChoice) {
  struct Case {
    const char* name;
    const char* text;
    results::ReportKind kind;
    bool marked;
  } cases[] = {
      {"burn-in marker first", "x\r\nTemperature_Time Log:\r\nGet Max Bad block number Percent= 2\r\n",
       results::kBurnInForm, true},
      {"scan marker first", "Get Max Bad block number Percent= 2\r\nTemperature_Time Log:\r\n", results::kScanForm,
       true},
      {"no marker", "START\r\n", results::kScanForm, false},
      {"empty", "", results::kScanForm, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("r.txt", c.text);
    bool marked = true;
    EXPECT_EQ(results::ChooseReportForm("r.txt", &marked), c.kind);
    EXPECT_EQ(marked, c.marked);
  }
  results::ResultView view;
  EXPECT_EQ(results::ReadResultReport("missing.txt", view), results::kScanForm);
  EXPECT_TRUE(view.raw.empty());
  EXPECT_EQ(Cells(view.channel[1], 2), "RBB|0|0|0|0|0|0|0|0|");
  EXPECT_EQ(view.FieldText(Field::EraseFail), " 0");
}

TEST_F(ResultReportTest, BurnInFormFromTheLogReadout) {
  const std::string path = BurnInReport("", Plan());
  const std::string report = Report(1);
  SCOPED_TRACE(report);
  results::ResultView view;
  ASSERT_EQ(results::ReadResultReport(path, view), results::kBurnInForm);
  EXPECT_EQ(view.FieldText(Field::EraseFail), "1");
  EXPECT_EQ(view.FieldText(Field::ProgramFail), "1");
  EXPECT_EQ(view.FieldText(Field::ReadFail), "2");
  EXPECT_EQ(view.FieldText(Field::RdtBadCount), "4");
  EXPECT_EQ(view.FieldText(Field::RdtTotalTime), " 1:2:10");
  EXPECT_EQ(view.FieldText(Field::RdtVersion), "103");
  ASSERT_GE(view.kinds.Size(), 3u);
  EXPECT_EQ(view.kinds.Get(0, 0), "OB");
  EXPECT_EQ(view.kinds.Get(1, 0), "TLC Bad");
  EXPECT_EQ(view.kinds.Get(2, 0), "SLC Bad");
  EXPECT_EQ(view.later.Size(), 4u);
  EXPECT_EQ(view.later.Get(0, 9), "Erase fail");

  results::ResultView page;
  results::PrepareRdtPageView(page);
  results::ParseRdtPageReport(path, page);
  EXPECT_EQ(page.kinds.Get(0, 0), "EarlyBad");
  EXPECT_EQ(page.kinds.Get(2, 0), "A2LaterBad");
  EXPECT_EQ(page.kinds.Get(0, 1), view.kinds.Get(0, 1));
  EXPECT_EQ(page.FieldText(Field::ReadFail), "2");
  EXPECT_EQ(page.FieldText(Field::RdtBadCount), "");
  EXPECT_EQ(page.FieldText(Field::Ecc), "");
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(Cells(page.channel[0], r), Cells(view.channel[0], r));
}

// One drive laid by its scenario: 16 CEs (CE 8-15 on channel 1), a burn-in with an
// erase fail on CE 1, a program fail and a factory bad block on CE 9 besides each
// CE's factory record. The burn-in log readout (RDT Result page, Later Bad Result
// page's burn-in form, block map) and the Later Bad Result page's scan of the
// drive's table (lists, block map) name every block on the same channel, CE,
// plane and block, and put the same all-bad totals in the same CE columns.
TEST_F(ResultReportTest, OneDrivesBlocksOnTheSameCeAndChannelEverywhere) {
  SetParam("Options", "Scan_MaxBadPercent", "20");
  SetTool("Show_ScanBadBlkAddr", "1");
  simtest::SimTestLine line(
      SimLineText(1, "tester",
                  "state = burnin\nce_count = 16\nchannels = 2\ndies = 1\nplanes = 2\nblocks_per_die = 512\n"
                  "bad_blocks = none\nburnin = finished\nburnin_bad = 1/0/1/2, 9/1/0/3, 9/1/1/1\n"));
  std::string burnInPath, scanPath;
  ReadBurnInLog(line);
  burnInPath = "burn-in.txt";
  WriteFile(burnInPath, Report(1));
  {
    std::filesystem::remove(dir_.file(ReportName(1)));
    auto e = SlotEngine(line, 1);
    ASSERT_TRUE(e->GetSystemInfo()) << e->Result().message;
    e->SetStationCode(3);
    e->ScanBadBlock(false, 0, nullptr, 50, true, nullptr, true);
    scanPath = "scan.txt";
    WriteFile(scanPath, Report(1));
  }
  SCOPED_TRACE(ReadFile(burnInPath) + "\n----\n" + ReadFile(scanPath));

  // "channel/CE/plane/block" of every row of a page's two block lists.
  using Blocks = std::set<std::string>;
  const auto burnInBlocks = [](const results::ResultView& v) {
    Blocks out;
    for (const results::ResultList* list : {&v.early, &v.later})
      for (size_t r = 0; r < list->Size(); ++r)
        out.insert(list->Get(r, 0) + "/" + list->Get(r, 1) + "/" + list->Get(r, 2) + "/" +
                   std::to_string(std::stoul(list->Get(r, 3), nullptr, 16)));
    return out;
  };
  const Blocks expected = {"0/0/0/32",  "0/1/0/32",  "0/1/1/257", "0/2/0/32",  "0/3/0/32",  "0/4/0/32",  "0/5/0/32",
                           "0/6/0/32",  "0/7/0/32",  "1/8/0/32",  "1/9/0/32",  "1/9/0/256", "1/9/1/257", "1/10/0/32",
                           "1/11/0/32", "1/12/0/32", "1/13/0/32", "1/14/0/32", "1/15/0/32"};
  results::ResultView burnIn, rdtPage, scan;
  ASSERT_EQ(results::ReadResultReport(burnInPath, burnIn), results::kBurnInForm);
  results::PrepareRdtPageView(rdtPage);
  results::ParseRdtPageReport(burnInPath, rdtPage);
  ASSERT_EQ(results::ReadResultReport(scanPath, scan), results::kScanForm);
  EXPECT_EQ(burnInBlocks(burnIn), expected);
  EXPECT_EQ(burnInBlocks(rdtPage), expected);
  Blocks scanned;  // the scan's rows: channel, CE, die, plane, block (decimal)
  for (const results::ResultList* list : {&scan.early, &scan.later})
    for (size_t r = 0; r < list->Size(); ++r)
      scanned.insert(list->Get(r, 0) + "/" + list->Get(r, 1) + "/" + list->Get(r, 3) + "/" + list->Get(r, 4));
  EXPECT_EQ(scanned, expected);

  // All-bad totals per CE column: CE 1 and CE 9 hold two, CE 9's factory bad block a third.
  for (const results::ResultView* v : {&burnIn, &rdtPage, &scan}) {
    EXPECT_EQ(Cells(v->channel[0], 0), "All Bad|1|2|1|1|1|1|1|1|");
    EXPECT_EQ(Cells(v->channel[1], 0), "All Bad|1|3|1|1|1|1|1|1|");
  }

  // Both block maps: the grid of the channel, the column group of the CE.
  for (const std::string& path : {burnInPath, scanPath}) {
    results::BlockMapModel map;
    map.Load(path);
    for (const std::string& b : expected) {
      int channel = 0, ce = 0, plane = 0;
      unsigned block = 0;
      ASSERT_EQ(std::sscanf(b.c_str(), "%d/%d/%d/%u", &channel, &ce, &plane, &block), 4);
      const auto& grid = map.Grid(channel);
      const size_t row = static_cast<size_t>(results::BlockMapModel::RowOf(block));
      ASSERT_LT(row, grid.size()) << path << " " << b;
      const uint32_t back = grid[row][static_cast<size_t>(results::BlockMapModel::ColumnOf(block, ce))].back;
      EXPECT_NE(back, results::mapcolor::kPlane[plane]) << path << " " << b << ": not painted";
    }
  }
}

// Total lines land in the column of their CE on their channel's list; a CE outside
// the channel's range and channels other than 0 and 1 change nothing; rows a
// report never created are not written.
TEST_F(ResultReportTest, OutOfRangeLinesAreIgnored) {
  WriteFile("r.txt",
            "Temperature_Time Log:\r\n"
            "[total] CE_9, CH_1: All Bad= 4, Manufacture Bad= 3, RDT Bad= 1\r\n"
            "[total] CE_9, CH_0: All Bad= 7, Manufacture Bad= 7, RDT Bad= 7\r\n"
            "[total] CE_3, CH_1: All Bad= 7, Manufacture Bad= 7, RDT Bad= 7\r\n"
            "[total] CE_2, CH_5: All Bad= 7, Manufacture Bad= 7, RDT Bad= 7\r\n"
            "[total] CE_-1, CH_0: All Bad= 7, Manufacture Bad= 7, RDT Bad= 7\r\n");
  results::ResultView view;
  ASSERT_EQ(results::ReadResultReport("r.txt", view), results::kBurnInForm);
  EXPECT_EQ(Cells(view.channel[1], 0), "All Bad|0|4|0|0|0|0|0|0|");
  EXPECT_EQ(Cells(view.channel[1], 2), "RBB|0|1|0|0|0|0|0|0|");
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(view.channel[0].Get(r, 1) + view.channel[0].Get(r, 3), "00");

  WriteFile("s.txt",
            "Get Max Bad block number Percent= 2\r\n"
            "     CENo_99/Die_0-> Channel:7,EarlyBad:Plane0=1,Plane1=1\r\n"
            "     CENo_99/Die_0-> All Bad Block Count= 12 (1%)\r\n"
            "     CENo_1/Die_0-> Channel:0,LaterBad:Plane0=1,Plane1=1\r\n"
            "     CENo_1/Die_0-> Channel:0,LaterBad:Plane0=1,Plane1=1\r\n"
            "     Channel:9,CE:40,Die:0,Plane:0;    Early Bad Block_12 (0x000c)Read Bad-RDT\r\n"
            "     Channel:1,CE:40,Die:0,Plane:0;    Early Bad Block_13 (0x000d)\r\n");
  ASSERT_EQ(results::ReadResultReport("s.txt", view), results::kScanForm);
  EXPECT_EQ(view.currentLater.Size(), 1u);
  EXPECT_EQ(view.early.Size(), 2u);
  EXPECT_EQ(view.FieldText(Field::EarlyBadCount), "2");
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(Cells(view.channel[0], r).substr(Cells(view.channel[0], r).find('|')), "|0|0|0|0|0|0|0|0|");
    EXPECT_EQ(Cells(view.channel[1], r).substr(Cells(view.channel[1], r).find('|')), "|0|0|0|0|0|0|0|0|");
  }
}

}  // namespace
