// The application's start-up and its sheet: caption, tabs and their order, the
// transport mode, a refused tab change, and the order of the tear-down.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "ui/app/CMPToolApp.h"
#include "ui/app/CPropertySheetWithLogoDlg.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"

namespace {

using app::CMPToolApp;
using app::CPropertySheetWithLogoDlg;

// A page that records how the sheet treats it.
class ProbePage : public ctl::CPropertyPage {
 public:
  // Both pointers are borrowed and must outlive the page, whose destructor still writes to the
  // log. A null `leave` means the page can always be left.
  explicit ProbePage(std::vector<std::string>* log, bool* leave = nullptr) : log_(log), leave_(leave) {}
  // Looks at the global library at the moment of destruction, so the log tells whether the library
  // was unloaded before or after the page went.
  ~ProbePage() override { log_->push_back(g_pDeviceLibrary ? "page gone, library loaded" : "page gone"); }
  void OnInitDialog() override { log_->push_back("init"); }
  bool OnSetActive() override {
    log_->push_back("active");
    return true;
  }
  bool OnKillActive() override {
    log_->push_back("leave?");
    // Read through the pointer on each call, so a test can change the answer while the page is
    // open.
    return leave_ ? *leave_ : true;
  }

 private:
  std::vector<std::string>* log_;
  bool* leave_;
};

class SheetTest : public apptest::WindowFixture {};

TEST_F(SheetTest, CaptionFromTheBuildVersion) {
  EXPECT_EQ(app::SheetCaption(""), "SATA SSD MP Tool ");
  {
    // The inner scope ends the first application before the settings change. With no BuildVersion
    // the caption keeps its trailing space.
    CMPToolApp tool;
    tool.BuildSheet();
    EXPECT_EQ(tool.Sheet()->windowTitle().toStdString(), "SATA SSD MP Tool ");
    tool.CloseSheet();
  }
  WriteSettings("BuildVersion=V2.05\r\n");
  CMPToolApp tool;
  tool.BuildSheet();
  EXPECT_EQ(tool.Sheet()->windowTitle().toStdString(), "SATA SSD MP Tool V2.05");
}

TEST_F(SheetTest, TransportModeFromTheToolSettings) {
  const struct {
    const char* settings;
    int mode;
  } cases[] = {{"QX_U2A=0\r\n", 0}, {"QX_U2A=1\r\n", 1}, {"QX_U2A=-3\r\n", 1}, {"QX_U2A=7\r\n", 1}, {"", 1}};
  for (const auto& c : cases) {
    WriteSettings(c.settings);
    // Starts from the opposite of the expected mode, so a match proves that BuildSheet set it: for
    // QX_U2A=7 the flag goes in as 0 and must come out as 1. Of these settings only an explicit 0
    // gives 0; negative, larger and absent values all give 1.
    g_bU2AMode = c.mode ? 0 : 1;
    CMPToolApp tool;
    tool.BuildSheet();
    EXPECT_EQ(g_bU2AMode.load(), c.mode) << c.settings;
    tool.CloseSheet();
    ResetDeviceLibraryForTest();
  }
}

TEST_F(SheetTest, FiveTabsInOrderTheFirstShownAndNoDialogButtons) {
  CMPToolApp tool;
  tool.BuildSheet();
  CPropertySheetWithLogoDlg& sheet = *tool.Sheet();
  sheet.resize(1280, 900);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  const std::vector<std::string> expected = {"Main Function", "Set Param", "RDT Result", "Later Bad Result",
                                             "Bad Table"};
  ASSERT_EQ(sheet.TabBar()->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sheet.TabBar()->tabText(i).toStdString(), expected[i]);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(sheet.GetActivePage(), &tool.MainPage());
  EXPECT_TRUE(tool.MainPage().isVisible());
  // Direct children only, since push buttons inside the pages are no dialog buttons of the sheet.
  EXPECT_TRUE(sheet.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
  EXPECT_TRUE(sheet.windowFlags() & Qt::WindowMaximizeButtonHint);
  // The library was acquired at start-up (here it is missing: its message shows).
  EXPECT_NE(tool.DeviceLibrary(), nullptr);
  EXPECT_TRUE(sink_->Saw("ghDLL_Tarnel is NULL"));
}

TEST_F(SheetTest, ALeaveThePageRefusalKeepsTheTab) {
  // Declared before `tool` so that they are destroyed after it: this test never calls CloseSheet,
  // and the probe pages still log when they are destroyed.
  std::vector<std::string> log;
  bool mayLeave = false;
  CMPToolApp tool;
  tool.BuildSheet({[&] { return std::make_unique<ProbePage>(&log, &mayLeave); },
                   [&] { return std::make_unique<ProbePage>(&log); }});
  CPropertySheetWithLogoDlg& sheet = *tool.Sheet();
  sheet.resize(1280, 900);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

  ASSERT_TRUE(sheet.SetActivePage(1));
  // Page 2 exists by now but has logged nothing: a page gets its OnInitDialog when it is first
  // shown, not when the sheet is built.
  EXPECT_EQ(log, (std::vector<std::string>{"init", "active"}));
  EXPECT_FALSE(sheet.SetActivePage(2));
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(sheet.TabBar()->currentIndex(), 1);
  EXPECT_TRUE(sheet.GetPage(1)->isVisible());
  EXPECT_FALSE(sheet.GetPage(2)->isVisible());
  // A click on the tab asks the same way.
  QTest::mouseClick(sheet.TabBar(), Qt::LeftButton, {}, sheet.TabBar()->tabRect(0).center());
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  mayLeave = true;
  EXPECT_TRUE(sheet.SetActivePage(2));
  // Three "leave?" entries for three attempts: the refused SetActivePage(2), the refused click on
  // tab 0 and the allowed SetActivePage(2). Page 2 is initialised only after the last, so a
  // refusal never touches the target page.
  EXPECT_EQ(log, (std::vector<std::string>{"init", "active", "leave?", "leave?", "leave?", "init", "active"}));
}

TEST_F(SheetTest, ClosingUnloadsTheLibraryBeforeThePagesGoAndKeepsTheMainPage) {
  std::vector<std::string> log;
  CMPToolApp tool;
  tool.BuildSheet(
      {[&] { return std::make_unique<ProbePage>(&log); }, [&] { return std::make_unique<ProbePage>(&log); }});
  // Without this the null check after the close would also pass if no library had ever been
  // acquired.
  ASSERT_NE(g_pDeviceLibrary, nullptr);
  tool.CloseSheet();
  // Plain "page gone" from both probes means the global was already null when they were destroyed;
  // the other order would log "page gone, library loaded".
  EXPECT_EQ(log, (std::vector<std::string>{"page gone", "page gone"}));
  EXPECT_EQ(g_pDeviceLibrary, nullptr);
  // A Qt parent deletes its children, so the main page has to be detached before the sheet goes,
  // or the application would be left holding a deleted widget.
  EXPECT_EQ(tool.MainPage().parent(), nullptr);  // the application still holds it
}

TEST_F(SheetTest, LogoTextIsPaintedOnlyWhenSet) {
  CPropertySheetWithLogoDlg sheet("Logo", nullptr, 0);
  sheet.resize(800, 600);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  const QRect logo = sheet.LogoRect();
  // Painted at the same size before and after the text is set, so the text is the only intended
  // difference between the two images.
  const QImage plain = uitest::Paint(sheet);
  sheet.SetLogoText("Factory line 3");
  const QImage withLogo = uitest::Paint(sheet);
  int changedInside = 0;
  int changedOutside = 0;
  for (int y = 0; y < plain.height(); ++y) {
    // Sorts each differing pixel by place. The logo area is taken one pixel wider to the right and
    // below, so a change on that edge still counts as inside.
    for (int x = 0; x < plain.width(); ++x) {
      if (plain.pixel(x, y) == withLogo.pixel(x, y)) continue;
      (logo.adjusted(0, 0, 1, 1).contains(x, y) ? changedInside : changedOutside)++;
    }
  }
  EXPECT_GT(changedInside, 50);
  EXPECT_EQ(changedOutside, 0);
}

}  // namespace
