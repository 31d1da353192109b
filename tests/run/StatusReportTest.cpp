/*
 * Sends status reports straight to a slot's worker and checks what each leaves in the status box,
 * the progress bar, the run state and the recorded slot state. A table takes the report states one
 * by one from the same starting values, and a second test adds notes on top of a failure already
 * shown.
 */
#include <gtest/gtest.h>

#include "run/WorkerFixture.h"

namespace runtest {
namespace {

class StatusReportTest : public WorkerFixture {};

// Slot 3, box showing "3*old" in grey, run state 1, progress 50 before each report.
TEST_F(StatusReportTest, EachStatePaintsRecordsAndKeepsItsTexts) {
  struct Case {
    int state;
    const char* code;
    const char* message;
    const char* text;
    plat::ColorRef textColor, backColor;
    const char* stateText;
    const char* codeText;
    const char* messageText;
    int recorded;  // worker status and g_SlotState
    int runState;
    int progress;
  };
  // A failure shows its code's hex number, so I_x01 gives "3*0x400", and Q_Z99, which has none of
  // its own, gives 0xFFF. A bracketed part of the message follows only when it is closed: "[F12
  // CE3]" is added, "[F12 without end" is not. States 3 and 8 leave every planted value as it was.
  const Case cases[] = {
      {2, "Testing", "", "3*Testing", 0x000000, 0x00FFFF, "Testing", "", "", 2, 1, 50},
      {0, "I_x01", "Set AP Key Fail", "3*0x400", 0x000000, 0x0000FF, "Error", "0x400", "Set AP Key Fail", 0, 4, 50},
      {0, "I_x01", "CE fail [F12 CE3] retried", "3*0x400*[F12 CE3]", 0x000000, 0x0000FF, "Error", "0x400",
       "CE fail [F12 CE3] retried", 0, 4, 50},
      {0, "I_x01", "open [F12 without end", "3*0x400", 0x000000, 0x0000FF, "Error", "0x400", "open [F12 without end", 0,
       4, 50},
      {0, "Q_Z99", "not in the table", "3*0xFFF", 0x000000, 0x0000FF, "Error", "0xFFF", "not in the table", 0, 4, 50},
      {1, "Pass", "", "Pass", 0x000000, 0x00FF00, "Pass", "", "", 1, 4, 50},
      {7, "Pass*CE 4", "", "Pass*CE 4", 0x000000, 0x00A5FF, "Pass", "", "", 1, 4, 50},
      {4, "P_A01", "", "3", 0x000000, 0xFFFFFF, "0x200", "", "", 4, 1, 0},
      {5, "Note", "", "3*Note", 0xFFFFFF, 0xFF6400, "Note", "", "", 4, 1, 50},
      {6, "Note", "", "3*Note", 0xFFFFFF, 0xFF6400, "Note", "", "", 0, 1, 50},
      {-1, "Wait...", "", "3*old", 0x0000FF, 0x000000, "Wait...", "", "", -1, 1, 50},
      {3, "Ignored", "x", "3*old", 0x111111, 0x808080, "before", "before", "before", 9, 1, 50},
      {8, "Ignored", "x", "3*old", 0x111111, 0x808080, "before", "before", "before", 9, 1, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + c.code);
    auto worker = KeptWorker(3);
    SlotSide& side = Side(3);
    // Planted values differ from what a report writes, so a field the report skipped still shows
    // them.
    side.box.SetText("3*old");
    side.box.SetStatusColors(0x111111, 0x808080);
    side.box.SetStateText("before");
    side.box.SetErrorCodeText("before");
    side.box.SetErrorMessageText("before");
    side.progress.SetPos(50);
    // The run states are indexed from 0, so slot 3 is element 2, while g_SlotState takes the slot
    // number itself.
    runState_[2] = 1;
    g_SlotState.Set(3, 9);

    worker->ReportStatus({c.state, c.code, c.message});

    EXPECT_EQ(side.box.GetText(), c.text);
    EXPECT_EQ(side.box.GetStatusTextColor(), c.textColor);
    EXPECT_EQ(side.box.GetStatusBackColor(), c.backColor);
    EXPECT_EQ(side.box.GetStateText(), c.stateText);
    EXPECT_EQ(side.box.GetErrorCodeText(), c.codeText);
    EXPECT_EQ(side.box.GetErrorMessageText(), c.messageText);
    EXPECT_EQ(g_SlotState.Get(3), c.recorded);
    // A 9 is the planted record, meaning the report recorded nothing; the worker's own status was
    // never planted, so there is nothing to compare it with.
    if (c.recorded != 9) { EXPECT_EQ(worker->GetStatus(), c.recorded); }
    EXPECT_EQ(runState_[2].load(), c.runState);
    EXPECT_EQ(side.progress.GetPos(), c.progress);
  }
}

TEST_F(StatusReportTest, NotesAppendToTheShownText) {
  auto worker = KeptWorker(3);
  SlotSide& side = Side(3);
  worker->ReportStatus({0, "I_x01", "fail"});
  // The two trailing blanks stay in the box until another piece is appended.
  worker->AppendStatusText("0x05  ");
  EXPECT_EQ(side.box.GetText(), "3*0x400*0x05  ");
  EXPECT_EQ(side.box.GetStatusBackColor(), 0x0000FFu);
  worker->AppendStatusTextGreen("ok");
  EXPECT_EQ(side.box.GetText(), "3*0x400*0x05*ok") << "trailing blanks go before a new piece";
  EXPECT_EQ(side.box.GetStatusTextColor(), 0x000000u);
  EXPECT_EQ(side.box.GetStatusBackColor(), 0x00FF00u);
  EXPECT_EQ(g_SlotState.Get(3), 0) << "a note changes no state";
}

}  // namespace
}  // namespace runtest
