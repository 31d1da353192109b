// The three bad-block views of a slot's block-info file.
#include "ui/mainpage/BlockInfoView.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/mainpage/BlockInfoBytes.h"

using namespace mainpage;

namespace {

using mainpagetest::Bytes;
using mainpagetest::Record;

TEST(BlockInfoView, TwoScan2RecordsShowTheSecondAndCollectBoth) {
  BlockInfoRecord a = Record("SCA2", 10);
  a.early[0][0][0] = 11;  // over the limit on its own
  a.early[3][1][2] = 2;
  BlockInfoRecord b = Record("SCA2", 10);
  b.early[9][0][1] = 1;
  b.early[9][2][1] = 2;
  b.later[9][3][1].laterBad = 4;
  b.later[9][3][1].eraseFail = 99;  // not a count the view shows
  b.early[12][1][3] = 6;
  b.later[12][1][3].laterBad = 5;  // 11 on one die and plane: over
  b.early[5][0][0] = 6;
  b.early[5][1][0] = 6;  // 12 in the sum, but 6 per die: not over
  const BlockInfoRecord scan1 = Record("SCA1", 0);
  const BlockInfoViewTexts v = BuildBlockInfoView(Bytes(a) + Bytes(scan1) + Bytes(b), BlockInfoViewKind::Scan2);

  EXPECT_EQ(v.rows[0][0], "0");  // the first record's rows were overwritten
  EXPECT_EQ(v.rows[3][3], "0 / 0");
  EXPECT_EQ(v.rows[9][0], "7");
  EXPECT_EQ(v.rows[9][2], "3 / 4");
  EXPECT_EQ(v.rows[12][0], "11");
  EXPECT_EQ(v.rows[12][4], "6 / 5");
  EXPECT_EQ(v.rows[5][1], "12 / 0");
  EXPECT_EQ(v.overLimit, "CE_0, CE_12,  bad block too much!!");
}

TEST(BlockInfoView, RdtShowsDieByChannelButChecksBothDies) {
  BlockInfoRecord r = Record("RDT", 3);
  r.early[2][0][1] = 1;
  r.later[2][0][1].laterBad = 2;
  r.early[2][1][0] = 4;   // die 1 of CE 2: not shown, over the limit
  r.early[10][1][3] = 5;  // die 1 of CE 10: shown, over
  r.early[10][0][0] = 7;  // die 0 of CE 10: not shown, over
  const BlockInfoViewTexts v = BuildBlockInfoView(Bytes(r), BlockInfoViewKind::Rdt);
  EXPECT_EQ(v.rows[2][0], "3");
  EXPECT_EQ(v.rows[2][2], "1 / 2");
  EXPECT_EQ(v.rows[2][1], "0 / 0");
  EXPECT_EQ(v.rows[10][0], "5");
  EXPECT_EQ(v.rows[10][4], "5 / 0");
  EXPECT_EQ(v.overLimit, "CE_10, CE_2, CE_10,  bad block too much!!");
  // The scan views ignore the RDT record.
  EXPECT_EQ(BuildBlockInfoView(Bytes(r), BlockInfoViewKind::Scan1).overLimit, "");
}

TEST(BlockInfoView, TrailingPartialRecordIsNotRead) {
  BlockInfoRecord whole = Record("SCA1", 100);
  whole.early[1][0][0] = 3;
  BlockInfoRecord partial = Record("SCA1", 0);
  partial.early[1][0][0] = 50;
  const std::string file = Bytes(whole) + Bytes(partial).substr(0, 5000);
  const BlockInfoViewTexts v = BuildBlockInfoView(file, BlockInfoViewKind::Scan1);
  EXPECT_EQ(v.rows[1][1], "3 / 0");
  EXPECT_EQ(v.overLimit, "");
  // A file shorter than one record shows zeros.
  const BlockInfoViewTexts none = BuildBlockInfoView(Bytes(partial).substr(0, 100), BlockInfoViewKind::Scan1);
  EXPECT_EQ(none.rows[1][0], "0");
  EXPECT_EQ(none.rows[1][1], "0");
  EXPECT_EQ(ReadBlockInfoView("/nonexistent/#1.bin", BlockInfoViewKind::Scan1).rows[15][4], "0");
}

TEST(BlockInfoView, ButtonCycle) {
  EXPECT_EQ(ChooseBlockInfoView("Bad").kind, BlockInfoViewKind::Scan2);
  EXPECT_STREQ(ChooseBlockInfoView("Bad").nextCaption, "RDT");
  EXPECT_EQ(ChooseBlockInfoView("rdt").kind, BlockInfoViewKind::Rdt);
  EXPECT_STREQ(ChooseBlockInfoView("RDT").nextCaption, "Scan 1");
  EXPECT_STREQ(ChooseBlockInfoView("Scan 1").label, "Scan 1 (Early Bad)");
  EXPECT_STREQ(ChooseBlockInfoView("Scan 1").nextCaption, "Scan 2");
  EXPECT_STREQ(ChooseBlockInfoView("Scan 2").label, "Scan 2 (All Bad)");
}

}  // namespace
