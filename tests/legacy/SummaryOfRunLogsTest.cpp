// The summary page on run summaries as the run worker writes them.
#include <gtest/gtest.h>

#include <QTest>

#include "legacy/CSecondPropertyPage.h"
#include "legacy/SummaryReport.h"
#include "run/WorkerFixture.h"
#include "support/TestFacts.h"

namespace {

using legacy::CSecondPropertyPage;

// Both ends are the program's own code: the worker writes the summary and the page reads it. A key
// or section renamed on one side alone makes the counts here fail.
class SummaryOfRunLogs : public runtest::WorkerFixture {
 protected:
  void SetUp() override {
    WorkerFixture::SetUp();
    SetParam("Log Path", "SetLogFolderPath", enginetest::kRoot);
  }
  // One test of `slot` through the worker's run-log writer: a pass, or a failure
  // with `code`.
  void Count(int slot, const char* code = nullptr) {
    auto worker = KeptWorker(slot);
    if (code) {
      // A failure puts its code both in the engine's result and in the worker before the logs are
      // written; a pass touches neither.
      TestFacts::Result(worker->Engine()).code = code;
      worker->SetLastErrorCode(code);
    }
    worker->WriteRunLogs(worker->Record(code == nullptr));
    // The summary is read through the profile cache, so it is dropped after each write to make the
    // next read see the new counts.
    plat::InvalidateProfileCache();
  }
  static std::vector<std::string> Row(const ctl::CReportListCtrl* list, int row) {
    return {list->GetCellText(row, 0), list->GetCellText(row, 1), list->GetCellText(row, 2)};
  }
  void Show(CSecondPropertyPage& page) {
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  }
};

// Eight cards, five of them failed: 5 / 8 is 62.50%. The codes are measured against the failures,
// not the cards, so the three F_E04 from slots 2, 5 and 8 give 3 / 5 = 60.00%, and each single
// code gives 20.00%.
TEST_F(SummaryOfRunLogs, CodesAndRatesOfAWrittenRun) {
  Count(1);
  Count(2, "F_E04");
  Count(3, "I_x01");
  Count(4);
  Count(5, "F_E04");
  Count(6);
  Count(7, "S_C06");
  Count(8, "F_E04");

  const legacy::RunSummary summary = legacy::ReadRunSummary(".\\Log\\_Summary.log");
  EXPECT_EQ(summary.fail, 5);
  EXPECT_EQ(summary.pass, 3);
  ASSERT_EQ(summary.codes.size(), 3u) << "only the codes: no piece of another key";
  EXPECT_EQ(summary.codes[0].code, "F_E04");
  EXPECT_EQ(summary.codes[0].count, 3);
  EXPECT_EQ(summary.codes[1].code, "I_x01");
  EXPECT_EQ(summary.codes[2].code, "S_C06");

  CSecondPropertyPage page;
  Show(page);
  EXPECT_EQ(messages_->Count(), 0u);
  EXPECT_EQ(page.SummaryPath(), ".\\Log\\_Summary.log");
  EXPECT_EQ(Row(page.TotalList(), 0), (std::vector<std::string>{"Total Fail Card", "5", "62.50%"}));
  EXPECT_EQ(Row(page.TotalList(), 1), (std::vector<std::string>{"Total Pass Card", "3", "37.50%"}));
  EXPECT_EQ(Row(page.TotalList(), 2), (std::vector<std::string>{"Total Card", "8", "100%"}));
  ASSERT_EQ(page.ErrorList()->GetItemCount(), 3);
  EXPECT_EQ(Row(page.ErrorList(), 0), (std::vector<std::string>{"F_E04", "3", "60.00%"}));
  EXPECT_EQ(page.ErrorList()->GetCellText(1, 1), "1");
  EXPECT_EQ(page.ErrorList()->GetCellText(1, 2), "20.00%");
  EXPECT_EQ(page.ErrorList()->GetCellText(2, 2), "20.00%");
}

TEST_F(SummaryOfRunLogs, RunsWithoutFailuresOrWithoutPasses) {
  Count(1);
  Count(2);
  {
    // The block ends this page before the summary is rewritten; the second half needs a page that
    // loads the new one.
    CSecondPropertyPage page;
    Show(page);
    EXPECT_EQ(Row(page.TotalList(), 0), (std::vector<std::string>{"Total Fail Card", "0", "0.00%"}));
    EXPECT_EQ(Row(page.TotalList(), 1), (std::vector<std::string>{"Total Pass Card", "2", "100.00%"}));
    EXPECT_EQ(page.ErrorList()->GetItemCount(), 0);
  }
  // Emptying the file restarts the totals. Without it the two passes above would still count, and
  // the one failure would show as 33.33% instead of 100.00%.
  WriteFile("Log/_Summary.log", "");
  Count(3, "T_x05");
  CSecondPropertyPage page;
  Show(page);
  EXPECT_EQ(Row(page.TotalList(), 0), (std::vector<std::string>{"Total Fail Card", "1", "100.00%"}));
  EXPECT_EQ(Row(page.TotalList(), 1), (std::vector<std::string>{"Total Pass Card", "0", "0.00%"}));
  EXPECT_EQ(Row(page.ErrorList(), 0), (std::vector<std::string>{"T_x05", "1", "100.00%"}));
  EXPECT_EQ(messages_->Count(), 0u);
}

}  // namespace
