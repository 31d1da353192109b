// The bad-block map of a report written by the later-bad scan on the simulated
// line, and of small reports for the geometry cases: rows per block count, row
// labels, plane shades, CE label columns, bad-block colours and which one wins.
#include <gtest/gtest.h>

#include <string>

#include "engine/SimStepFixture.h"
#include "ui/results/BlockMapModel.h"

namespace {

using enginetest::SimLineText;
using results::BlockMapModel;
namespace color = results::mapcolor;

// Loads reports into the block map and checks the resulting grids without a dialog. One test loads
// the report of a real engine scan; the geometry test writes short texts to one file and loads
// each into a new model. RowOf and ColumnOf turn a block and CE into a cell, while a few fixed
// cells pin the layout itself: sixteen blocks to a row, and for each CE a label column before its
// block columns.
class BlockMapModelTest : public enginetest::SimStepFixture {};

TEST_F(BlockMapModelTest, ScanReportOfTheSimulatedLine) {
  SetParam("Options", "Scan_MaxBadPercent", "20");
  SetTool("Show_ScanBadBlkAddr", "1");
  simtest::SimTestLine line(SimLineText(1, "tester",
                                        "ce_count = 2\ndies = 2\nblocks_per_die = 64\nplanes = 2\n"
                                        "bad_blocks = list:0/1,1/70:e\nlater_bad_blocks = list:0/9:e,1/66:r\n"));
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->GetSystemInfo());
  e->SetStationCode(3);
  ASSERT_TRUE(e->ScanBadBlock(false, 0, nullptr, 50, true, nullptr, true)) << e->Result().message;

  BlockMapModel map;
  map.Load(ReportName(1));
  SCOPED_TRACE(Report(1));
  EXPECT_FALSE(map.BurnInForm());
  const auto& g = map.Grid(0);
  // 256 blocks at sixteen to a row fill rows 0 to 15, and one more row follows, labelled with
  // block 256, which is 0100 in hex.
  ASSERT_EQ(g.size(), 17u);  // 128 blocks x 2 dies per CE
  EXPECT_EQ(g[16][1].text, "0100 h");
  EXPECT_EQ(g[16][1].back, color::kPresentCe);
  // Row 1 starts at block 16. With two planes, even blocks take the first shade and odd ones the
  // second.
  EXPECT_EQ(g[1][2].back, color::kPlane[0]);
  EXPECT_EQ(g[1][3].back, color::kPlane[1]);
  struct Cell {
    int ce;
    uint32_t block;
    uint32_t back;
    const char* text;
  } cells[] = {
      {0, 1, color::kEarly, "0_Early Bad"},
      {0, 9, color::kLater, "1_Later Bad"},
      {1, 70, color::kEarly, "0_Early Bad"},
      {1, 66, color::kLater, "1_Later Bad"},  // "Read Bad-Run" is no cause word of its own
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.block);
    // Block 70 is 4 * 16 + 6, so row 4; CE 1's label is column 18 and its block 0 column 19, which
    // gives column 25.
    const results::MapCell& cell = g[BlockMapModel::RowOf(c.block)][BlockMapModel::ColumnOf(c.block, c.ce)];
    EXPECT_EQ(cell.back, c.back);
    EXPECT_EQ(cell.text, c.text);
  }
  EXPECT_EQ(map.Grid(1).size(), 17u);
  EXPECT_EQ(map.Legend()[1][3].text, "2_Erase Fail");
}

TEST_F(BlockMapModelTest, GeometryAndColours) {
  // A `rows` of 0 means that no cell is looked at. A block count gives blocks / 16 + 1 rows, so
  // 1024 gives 65, and 32 stated twice gives 3 + 3 = 6. Block 0x21 is 33, odd, so unpainted it
  // keeps the second of two plane shades.
  struct Case {
    const char* name;
    const char* text;
    size_t rows;
    int channel;
    int ce;
    uint32_t block;
    uint32_t back;
  } cases[] = {
      {"4096 blocks: 257 rows, 4 planes",
       "Get Max Bad block number Percent= 2\nDie Per Flash= 1;\nPlane Number = 4;\nMax Block Per CE= 4096;\n"
       "Channel:1,CE:9,Die:0,Plane:0;    Later Bad Block_17 (0x0011)EraseBad\n",
       257, 1, 9, 17, color::kErase},
      {"no plane count: no rows", "Die Per Flash= 1;\nMax Block Per CE= 64;\n", 0, 0, 0, 0, 0},
      {"3 planes: no rows", "Die Per Flash= 1;\nPlane Number = 3;\nMax Block Per CE= 64;\n", 0, 0, 0, 0, 0},
      {"two block counts insert twice",
       "Die Per Flash= 1;\nPlane Number = 2;\nMax Block Per CE= 32;\nMax Block Per CE= 32;\n", 6, 0, 0, 0,
       color::kPlane[0]},
      {"huge block count is capped", "Die Per Flash= 4;\nPlane Number = 2;\nMax Block Per CE= 2000000000;\n",
       BlockMapModel::kMaxRows, 0, 0, 0, color::kPlane[0]},
      {"burn-in: fail colour wins over factory",
       "Temperature_Time Log:\nDie Per Flash= 1;\nPlane Number = 2;\nMax Block Per CE= 1024;\n"
       "Factory bad block,3,0,1,0x21,0,0,0,0,NA,NA,NA,0\n"
       "Factory bad block Program fail,3,0,1,0x21,0,0,0,0,NA,NA,NA,0\n",
       65, 0, 3, 0x21, color::kProgram},
      {"burn-in: channel 2 paints nothing",
       "Temperature_Time Log:\nDie Per Flash= 1;\nPlane Number = 2;\nMax Block Per CE= 1024;\n"
       "Erase fail,3,2,1,0x21,0,0,0,0,NA,NA,NA,0\n",
       65, 0, 3, 0x21, color::kPlane[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("r.txt", c.text);
    BlockMapModel map;
    map.Load("r.txt");
    ASSERT_EQ(map.Grid(c.channel).size(), c.rows);
    if (c.rows == 0) continue;
    EXPECT_EQ(map.Grid(c.channel)[BlockMapModel::RowOf(c.block)][BlockMapModel::ColumnOf(c.block, c.ce)].back, c.back);
  }
  WriteFile("r.txt", cases[0].text);
  BlockMapModel map;
  map.Load("r.txt");
  const auto& g = map.Grid(1);
  EXPECT_EQ(g[10][1].text, "00A0 h");
  EXPECT_EQ(g[256][1].text, "1000 h");
  EXPECT_EQ(g[0][1].back, color::kLabel4Plane);  // no CE line marks the CE present
  // Shades repeat every four blocks: columns 2 to 5 are blocks 0 to 3, and block 4 in column 6
  // starts over.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(g[0][2 + p].back, color::kPlane[p]);
  EXPECT_EQ(g[0][6].back, color::kPlane[0]);
  // Channel 1's CEs start at 8, so its second group is CE_9.
  EXPECT_EQ(map.Headers(1)[18], "CE_9");
  EXPECT_EQ(map.Headers(0)[17], "f");
  EXPECT_EQ(BlockMapModel::ColumnWidth(18), 60);
}

TEST_F(BlockMapModelTest, MissingReportLeavesTheEmptyScanForm) {
  BlockMapModel map;
  map.Load("missing.txt");
  EXPECT_FALSE(map.BurnInForm());
  EXPECT_TRUE(map.Grid(0).empty());
  EXPECT_EQ(map.Legend()[0][1].text, "0_Early Bad");
}

}  // namespace
