// Renders the result pages and the block map dialog after real runs on the
// simulated line to PNG files for a person to look at (uitest::ScreenshotDir).
#include "ui/results/ResultPageFixture.h"

#include <QPushButton>
#include "platform/Profile.h"
#include "ui/controls/UiTestSupport.h"

#include "ui/results/CBlockMapDlg.h"
#include "ui/results/CPropertyPage_DBT.h"
#include "ui/results/CPropertyPage_LBResult.h"
#include "ui/results/CPropertyPage_RDTResult.h"

namespace {

// Adds the English captions to the base fixture's set-up, so the pages are drawn with readable
// labels.
class ResultScreenshotTest : public resultstest::ResultPageFixture {
 protected:
  void SetUp() override {
    ResultPageFixture::SetUp();
    // The English captions of the pages' language-file keys.
    plat::WritePrivateProfileString("General Info", "Language", "1", ".\\Configuration\\System\\MPToolSetting.ini");
    const char* keys[][3] = {{"LaterBad Result", "IDC_STATIC_LB_DISK", "Disk :"},
                             {"LaterBad Result", "ID_BTN_LB_SHOW_RESULT", "Show Result"},
                             {"LaterBad Result", "IDC_STATIC_LB_RESULT", "Later Bad Result :"},
                             {"RDT Result", "IDC_STATIC_DISK", "Disk :"},
                             {"RDT Result", "ID_BTN_SHOW_RESULT", "Show Result"},
                             {"RDT Result", "IDC_STATIC_RDT_RESULT", "RDT Result :"}};
    for (const auto& k : keys) plat::WritePrivateProfileString(k[0], k[1], k[2], ".\\Configuration\\System\\ENG.ini");
    // Dropped after the writes, so that the pages built later look up the captions just written
    // and not values cached before.
    plat::InvalidateProfileCache();
  }
  // A template because each page class has its own Hooks type. Only refresh is replaced, with a
  // function that does nothing; the other hooks keep their defaults. The fixed size keeps the
  // pictures comparable between runs.
  template <typename Page>
  void Prepare(Page& page) {
    typename Page::Hooks hooks;
    hooks.refresh = [] {};
    page.SetHooks(hooks);
    page.resize(1100, 760);
  }
};

constexpr const char* kDrive = "later_bad_blocks = list:0/9:e,0/10:p,1/66:r,2/300:e\n";

// Each run has its own block, so its page and simulated line are destroyed before the next line is
// built. The page is declared after the line and therefore goes first. The scan block must precede
// the block map, which needs its report.
TEST_F(ResultScreenshotTest, Pages) {
  {
    simtest::SimTestLine line(Line(2, "production", kDrive), true);
    results::CPropertyPage_DBT page;
    page.SetHooks({[] {}, {}});
    page.resize(1000, 600);
    ChooseDisk(*page.DiskList(), "2");
    QTest::mouseClick(page.GetBbtButton(), Qt::LeftButton);
    // The picture is taken only after the wait; without it the page could be drawn in the middle
    // of the run.
    page.WaitForRun();
    uitest::SaveScreenshot(page, "bad-table-page.png");
  }
  // Declared outside the blocks because the path has to outlive the page that supplies it.
  std::string scanReport;
  {
    simtest::SimTestLine line(Line(2, "production", kDrive), true);
    results::CPropertyPage_LBResult page;
    Prepare(page);
    page.show();
    // Choosing the disk is enough to start this run; unlike the page above, no button is clicked
    // before the wait.
    ChooseDisk(*page.DiskList(), "1");
    page.WaitForRun();
    uitest::SaveScreenshot(page, "later-bad-result-page.png");
    scanReport = page.ReportPath();
  }
  {
    results::CBlockMapDlg dlg(scanReport, [](const std::string&) { return std::string(); });
    dlg.resize(1100, 700);
    uitest::SaveScreenshot(dlg, "block-map.png");
  }
  {
    simtest::SimTestLine line(Line(1, "burnin", "burnin = finished\nburnin_bad = 1/0/0/2,2/0/1/3\n"), true);
    results::CPropertyPage_RDTResult page;
    Prepare(page);
    page.show();
    // Lets the pending show events be handled before the page is activated and its button handler
    // is called directly.
    QCoreApplication::processEvents();
    page.OnSetActive();
    page.OnBnClickedShowResult();
    page.WaitForRun();
    uitest::SaveScreenshot(page, "rdt-result-page.png");
  }
}

}  // namespace
