// The Later Bad Result and RDT Result pages driven as an engineer uses them on a
// simulated line: choose a slot, Show Result, read the lists and fields; the
// page's bad-block limit belongs to its own run; saved reports through Load Data.
#include "ui/results/ResultPageFixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "platform/Files.h"
#include "ui/controls/CColorEdit.h"
#include "ui/results/CPropertyPage_LBResult.h"
#include "ui/results/CPropertyPage_RDTResult.h"

namespace {

using results::CResultPage;
using results::Field;

// Drives the two result pages from the choice of a slot to the filled lists, with engine runs on a
// simulated line. MakePage builds a page whose hooks record paths instead of opening windows; Show
// picks a slot, which starts the page's worker, and waits for it to end before anything is read.
// The run leaves a report under the page's own root folder, and Load Data fills the same lists
// from such a file without a run. A simulated line has to stay alive while a page runs on it.
class ResultPagesTest : public resultstest::ResultPageFixture {
 protected:
  // The hooks capture the fixture, so a page must not outlive the test. chosen_ is read when the
  // picker is called, which lets a test set the answer after the page is made; left empty, it
  // stands for no choice.
  template <typename Page>
  std::unique_ptr<Page> MakePage() {
    auto page = std::make_unique<Page>();
    CResultPage::Hooks hooks;
    hooks.refresh = [] {};
    hooks.openFile = [this](const std::string& path) { opened_.push_back(path); };
    hooks.chooseReport = [this](const std::string& folder) {
      askedIn_ = folder;
      return chosen_;
    };
    hooks.showBlockMap = [this](const std::string& path) { maps_.push_back(path); };
    page->SetHooks(hooks);
    return page;
  }
  static void Show(CResultPage& page, const QString& slot) {
    ChooseDisk(*page.DiskList(), slot);  // choosing starts the run
    page.WaitForRun();
  }
  static std::string Outcome(CResultPage& page) { return page.StatusBox()->GetWindowText(); }
  static std::string FieldText(CResultPage& page, Field f) { return page.FieldBox(f)->text().toStdString(); }
  // `suffix` picks the page's root folder: "QC" for the Later Bad Result page, "RDTlog" for the
  // RDT Result page. A report that can't be read gives an empty text.
  static std::string Report(int slot, const char* suffix) {
    return plat::ReadTextFile(results::PageReportPath(results::PageRootFolder(suffix), slot)).value_or("");
  }
  static QStringList Headers(QTableWidget* list) {
    QStringList h;
    for (int c = 0; c < list->columnCount(); ++c) h << list->horizontalHeaderItem(c)->text();
    return h;
  }
  std::vector<std::string> opened_, maps_;
  std::string askedIn_, chosen_;
};

// Three blocks, 9 and 10 on CE 0 and 66 on CE 1, hence the count "3" expected below.
constexpr const char* kLaterBad = "later_bad_blocks = list:0/9:e,0/10:p,1/66:r\n";

TEST_F(ResultPagesTest, LaterBadScanOfADriveOnItsFirmware) {
  simtest::SimTestLine line(Line(2, "production", kLaterBad), true);
  auto page = MakePage<results::CPropertyPage_LBResult>();
  Show(*page, "2");
  EXPECT_EQ(Outcome(*page), "Pass") << Report(2, "QC");
  EXPECT_EQ(page->Progress()->value(), 100);
  EXPECT_EQ(page->Kind(), results::kScanForm);
  EXPECT_EQ(Headers(page->LaterList()), QStringList({"CH", "CE", "Die", "Plane", "BadBlock", "Address", "FailType"}));
  // Only a minimum is checked for the list, while the count field below has to match the three
  // planted blocks exactly.
  EXPECT_GE(page->LaterList()->rowCount(), 3);
  EXPECT_EQ(FieldText(*page, Field::LaterBadCount), "3");
  EXPECT_GT(page->EarlyList()->rowCount(), 0);  // the seeded factory bad blocks
  // The page itself is not shown here, so isVisible would be false for its children; isVisibleTo
  // tells whether the list would appear along with the page.
  EXPECT_TRUE(page->CurrentLaterList()->isVisibleTo(page.get()));
  EXPECT_GT(page->RawList()->count(), 10);
  EXPECT_EQ(page->RawList()->currentRow(), page->RawList()->count() - 1);
  EXPECT_EQ(page->ChannelList(0)->item(0, 0)->text(), "All Bad");
  EXPECT_TRUE(page->ShowResultButton()->isEnabled());

  // Sorting the later list: descending first, then ascending.
  page->SortBlockList(page->LaterList(), 4);
  const QString first = page->LaterList()->item(0, 4)->text();
  // The same call again reverses the order, so the first text had to be kept before it. Equal
  // texts are accepted.
  page->SortBlockList(page->LaterList(), 4);
  EXPECT_LE(page->LaterList()->item(0, 4)->text(), first);

  QTest::mouseClick(page->BlockMapButton(), Qt::LeftButton);
  QTest::mouseClick(page->OpenFileButton(), Qt::LeftButton);
  ASSERT_EQ(maps_.size(), 1u);
  EXPECT_EQ(maps_[0], results::PageReportPath(results::PageRootFolder("QC"), 2));
  EXPECT_EQ(opened_, maps_);
}

TEST_F(ResultPagesTest, LaterBadPageShowsTheBurnInLayoutForABurnInDrive) {
  simtest::SimTestLine line(Line(1, "burnin", "burnin = finished\n"), true);
  auto page = MakePage<results::CPropertyPage_LBResult>();
  Show(*page, "1");
  EXPECT_EQ(page->Kind(), results::kBurnInForm) << Report(1, "QC");
  EXPECT_FALSE(page->CurrentLaterList()->isVisibleTo(page.get()));
  EXPECT_FALSE(page->FieldBox(Field::EarlyBadCount)->isVisibleTo(page.get()));
  EXPECT_EQ(Headers(page->KindList()).mid(0, 3), QStringList({"item", "CE", "CH"}));
  EXPECT_EQ(Headers(page->EarlyList()).size(), 10);
}

TEST_F(ResultPagesTest, ThePageLimitIsItsRunsOnly) {
  // Slot 1 has later bad blocks; slot 2 is a fresh drive for a production run.
  simtest::SimTestLine line(Line(2, "production", std::string("[slot 1]\n") + kLaterBad + "[slot 2]\nstate = boot\n"),
                            true);
  auto page = MakePage<results::CPropertyPage_LBResult>();
  QTest::mouseClick(page->LimitCheck(), Qt::LeftButton);
  EXPECT_TRUE(page->LimitEdit()->isEnabled());
  // Three later bad blocks are over a limit of 1, so the run must fail; the limit must also appear
  // in the report.
  page->LimitEdit()->setText("1");
  Show(*page, "1");
  const std::string pageReport = Report(1, "QC");
  EXPECT_NE(pageReport.find("Later Bad Result Bad Block limit = 1"), std::string::npos) << pageReport;
  EXPECT_EQ(Outcome(*page).rfind("Fail, ", 0), 0u) << Outcome(*page);
  // The report written so far is still shown.
  EXPECT_GE(page->LaterList()->rowCount(), 3);

  // A production run on another slot afterwards keeps its recipe's choices.
  const auto mp = RunWorker(line, 2, 1);
  // The limit is still ticked on the page during this run, so a value left behind in shared
  // settings could show up here.
  EXPECT_EQ(mp.verdict, "pass") << linetest::Describe(mp);
  const std::string runReport = plat::ReadTextFile(results::PageReportPath(laid_.logFolder, 2)).value_or("");
  EXPECT_EQ(runReport.find("Later Bad Result"), std::string::npos);

  // Unticking the limit clears it.
  QTest::mouseClick(page->LimitCheck(), Qt::LeftButton);
  EXPECT_EQ(page->LimitEdit()->text(), "0");
  EXPECT_FALSE(page->LimitEdit()->isEnabled());
}

TEST_F(ResultPagesTest, ActivationChoosesWithoutRunningAndLoadDataReadsASavedReport) {
  simtest::SimTestLine line(Line(2, "production", kLaterBad), true);
  auto page = MakePage<results::CPropertyPage_LBResult>();
  page->OnSetActive();
  EXPECT_EQ(g_nCurrentPage.load(), 4);
  EXPECT_EQ(page->DiskList()->currentText(), "1");
  EXPECT_FALSE(page->Running());
  page->OnBnClickedShowResult();  // takes the drive from the list's text
  EXPECT_TRUE(page->Running());
  page->OnBnClickedShowResult();  // refused while the worker has not ended
  page->WaitForRun();
  EXPECT_EQ(Outcome(*page), "Pass");

  auto other = MakePage<results::CPropertyPage_LBResult>();
  // With no file chosen the list stays empty, yet the picker has been given the page's D_Reports
  // folder to start in.
  chosen_ = "";
  QTest::mouseClick(other->LoadDataButton(), Qt::LeftButton);
  EXPECT_EQ(other->LaterList()->rowCount(), 0);
  EXPECT_EQ(askedIn_, results::PageRootFolder("QC") + "\\D_Reports");
  // The second page never ran, so what it shows can come only from the report saved by the first
  // page's run, which has to be finished by now.
  chosen_ = results::PageReportPath(results::PageRootFolder("QC"), 1);
  QTest::mouseClick(other->LoadDataButton(), Qt::LeftButton);
  EXPECT_EQ(other->LaterList()->rowCount(), page->LaterList()->rowCount());
  EXPECT_EQ(FieldText(*other, Field::LaterBadCount), "3");
}

TEST_F(ResultPagesTest, RdtResultReadsTheBurnInLogsAndTheRecordsEcc) {
  simtest::SimTestLine line(Line(1, "burnin", "burnin = finished\nburnin_bad = 1/0/0/2\n"), true);
  auto page = MakePage<results::CPropertyPage_RDTResult>();
  page->OnSetActive();
  EXPECT_EQ(g_nCurrentPage.load(), 3);
  Show(*page, "1");
  const std::string report = Report(1, "RDTlog");
  EXPECT_EQ(Outcome(*page), "Pass") << report;
  EXPECT_EQ(FieldText(*page, Field::Ecc), "40") << report;  // byte 59 of the drive's "QXRT" record
  EXPECT_FALSE(FieldText(*page, Field::RdtTotalTime).empty());
  EXPECT_EQ(page->ChannelList(1)->item(1, 0)->text(), "OBB");
  EXPECT_EQ(Headers(page->LaterList()).at(3), "Physical address");
  // This header has a capital A where the later list's has a small one; the comparison is exact.
  EXPECT_EQ(Headers(page->EarlyList()).at(3), "Physical Address");
}

TEST_F(ResultPagesTest, RdtResultOfADriveWithoutBurnInLogsFailsWithNoEcc) {
  simtest::SimTestLine line(Line(1, "production"), true);
  auto page = MakePage<results::CPropertyPage_RDTResult>();
  Show(*page, "1");
  EXPECT_EQ(Outcome(*page).rfind("Fail, ", 0), 0u) << Outcome(*page);
  EXPECT_EQ(FieldText(*page, Field::Ecc), "");
  EXPECT_NE(page->Progress()->value(), 100);
}

TEST_F(ResultPagesTest, ResizingTheRdtPageForgetsTheDrive) {
  simtest::SimTestLine line(Line(1, "burnin", "burnin = finished\n"), true);
  auto page = MakePage<results::CPropertyPage_RDTResult>();
  page->show();
  // Showing the page brings a resize of its own, so it is dealt with before the list is filled; a
  // resize after that empties the list.
  QCoreApplication::processEvents();
  page->OnSetActive();
  ASSERT_EQ(page->DiskList()->count(), 1);
  page->resize(page->width() + 40, page->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(page->DiskList()->count(), 0);
  // With the list empty and the drive number at -1 there is nothing to run on, so the button
  // starts no worker.
  page->OnBnClickedShowResult();
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(page->DriveNumber(), -1);

  // A scan-form report loaded here shows only the channel lists' labelled rows.
  simtest::SimTestLine scanLine(Line(1, "production", kLaterBad), true);
  auto lb = MakePage<results::CPropertyPage_LBResult>();
  Show(*lb, "1");
  chosen_ = results::PageReportPath(results::PageRootFolder("QC"), 1);
  QTest::mouseClick(page->LoadDataButton(), Qt::LeftButton);
  EXPECT_EQ(page->LaterList()->rowCount(), 0);
  EXPECT_EQ(page->KindList()->rowCount(), 0);
  EXPECT_EQ(page->ChannelList(0)->rowCount(), 3);
  EXPECT_EQ(page->ChannelList(0)->item(0, 1)->text(), "0");
}

}  // namespace
