// The window while a run is under way, as an operator meets it: a stray Escape
// leaves the run going, closing asks first and then stops every slot, nothing that
// writes the run's settings can be changed mid-pass, the focus stays off the count
// boxes, and Reset zeroes the yield counts between runs.
#include <gtest/gtest.h>

// The line's headers come before Qt's, whose "slots" keyword they would meet.
#include "run/LineFlowFixture.h"
#include "run/RunState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "MainPageOpen.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "ui/app/CPropertySheetWithLogoDlg.h"
#include "ui/app/HostedPage.h"
#include "ui/controls/CImageButton.h"
#include "ui/controls/UiTestSupport.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"
#include "ui/settings/SettingsPage.h"

namespace {

using mainpage::CPropertyPage_QXMP;

constexpr int kRunWaitMs = 600000;  // a bound, not a measure: the run ends long before
constexpr const char* kCloseQuestion = "Stop every slot and close the program?";

class WindowDuringRunTest : public linetest::LineFlowFixture {
 protected:
  WindowDuringRunTest() { plat::SetDeviceChangeSource(events_); }
  ~WindowDuringRunTest() override {
    plat::SetDeviceChangeSource(nullptr);
    mainpage::g_SlotPort.Clear();
    g_bStopAll = 0;
  }
  void PrepareWindow(const std::string& station = "MP", int stationNumber = kStationMP) {
    Prepare(station, stationNumber, false, 8);
    plat::SetDriveRoot('C', dir_.file("drive_c"));
    std::filesystem::copy_file(linetest::RecipeFolder() + "/ENG.ini", dir_.file("Configuration/System/ENG.ini"),
                               std::filesystem::copy_options::overwrite_existing);
    plat::InvalidateProfileCache();
  }
  // The program's window with the main page in it, shown and active.
  void OpenSheet(app::CPropertySheetWithLogoDlg& sheet, CPropertyPage_QXMP& page, simtest::SimTestLine& line) {
    page.Slots().SetEnumerate([&] { line.RefillMapping(); });
    sheet.AddPage(&page, false);
    sheet.resize(1366, 900);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  }
  void ScanAndStart(CPropertyPage_QXMP& page) {
    QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
    QTest::mouseClick(page.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(page.RunActive()) << (messages_->Shown().empty() ? "" : messages_->Shown().front().text);
  }
  int QuestionsAsked() {
    int asked = 0;
    for (const auto& shown : messages_->Shown()) asked += shown.text.find(kCloseQuestion) != std::string::npos;
    return asked;
  }
  std::string ParamKey(const char* section, const char* key) {
    plat::InvalidateProfileCache();
    return plat::GetProfileString(section, key, "", ".\\param.ini");
  }

  std::shared_ptr<plat::InjectedDeviceChangeSource> events_ = std::make_shared<plat::InjectedDeviceChangeSource>();
};

// The run passes without end (TestInFinity), so only a stop ends it.
TEST_F(WindowDuringRunTest, EscapeNeverClosesTheWindowIdleOrDuringARun) {
  PrepareWindow();
  SetParam("RD Debug", "TestInFinity", "1");
  simtest::SimTestLine line(linetest::LineText(8, false, "boot"), false);
  CPropertyPage_QXMP page;
  app::CPropertySheetWithLogoDlg sheet("Ferrodan", nullptr, 0);
  OpenSheet(sheet, page, line);

  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_TRUE(sheet.isVisible());

  ScanAndStart(page);
  // Wherever the focus is (the page after Start, a combo box, the sheet), Escape
  // reaches the sheet and is dropped there.
  for (QWidget* target :
       {QApplication::focusWidget(), static_cast<QWidget*>(page.StationCombo()), static_cast<QWidget*>(&sheet)}) {
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key_Escape);
  }
  QTest::qWait(300);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_TRUE(page.RunActive());
  EXPECT_EQ(g_bStopAll.load(), 0);
  EXPECT_TRUE(messages_->Shown().empty()) << messages_->Shown().front().text;

  page.Run().RequestStop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs));
  EXPECT_TRUE(sheet.isVisible());
}

TEST_F(WindowDuringRunTest, CloseDuringARunAsksAndOnYesStopsEverySlotThenCloses) {
  PrepareWindow();
  SetParam("RD Debug", "TestInFinity", "1");
  simtest::SimTestLine line(linetest::LineText(8, false, "boot"), false);
  CPropertyPage_QXMP page;
  app::CPropertySheetWithLogoDlg sheet("Ferrodan", nullptr, 0);
  OpenSheet(sheet, page, line);
  ScanAndStart(page);

  // No: the window stays and the run goes on.
  messages_->QueueAnswers({plat::IDNO});
  EXPECT_FALSE(sheet.close());
  EXPECT_EQ(QuestionsAsked(), 1);
  QTest::qWait(300);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_TRUE(page.RunActive());
  EXPECT_EQ(g_bStopAll.load(), 0);

  // Yes: every slot is told to stop; the window waits for the run's end, then closes.
  messages_->QueueAnswers({plat::IDYES});
  EXPECT_FALSE(sheet.close());
  EXPECT_EQ(QuestionsAsked(), 2);
  EXPECT_EQ(g_bStopAll.load(), 1);
  // A second close while the slots stop asks nothing more.
  EXPECT_FALSE(sheet.close());
  EXPECT_EQ(QuestionsAsked(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isVisible(); }, kRunWaitMs));
  EXPECT_FALSE(page.RunActive());
  EXPECT_FALSE(page.Run().Running());
  for (int s = 1; s <= 8; ++s) EXPECT_NE(g_SlotResult.Get(s), kSlotResultRunning) << "slot " << s;
}

TEST_F(WindowDuringRunTest, CloseWhenIdleClosesAtOnceWithoutAQuestion) {
  PrepareWindow();
  simtest::SimTestLine line(linetest::LineText(8, false, "boot"), false);
  CPropertyPage_QXMP page;
  app::CPropertySheetWithLogoDlg sheet("Ferrodan", nullptr, 0);
  OpenSheet(sheet, page, line);
  EXPECT_TRUE(sheet.close());
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(messages_->Count(), 0u);
}

// Each control that writes the tool settings, the working parameter file, the
// serial-number rule or the yield counts is off for the whole pass; typing into
// the mask and clicking SN Edit change nothing; all come back when the run ends.
TEST_F(WindowDuringRunTest, ControlsThatWriteTheRunsSettingsAreOffDuringAPass) {
  PrepareWindow();
  SetParam("RD Debug", "TestInFinity", "1");
  simtest::SimTestLine line(linetest::LineText(8, false, "boot"), false);
  CPropertyPage_QXMP page;
  int dialogsOpened = 0;
  page.SetDialogRunner([&](QDialog&) {
    ++dialogsOpened;
    return int(QDialog::Rejected);
  });
  app::CPropertySheetWithLogoDlg sheet("Ferrodan", nullptr, 0);
  OpenSheet(sheet, page, line);
  ScanAndStart(page);

  const std::vector<std::pair<const char*, QWidget*>> controls = {
      {"Flash ID Mask", page.FlashIdMaskEdit()},
      {"SN Edit", page.SnEditButton()},
      {"Reset", page.ResetButton()},
      {"parameter file", page.ParamFileCombo()},
      {"Lock", page.LockCheck()},
      {"station", page.StationCombo()},
      {"capacity", page.CapacityCombo()},
      {"slot count", page.SlotNumberCombo()},
      {"flash map file", page.FlashTypeFileCombo()},
      {"flash CE type", page.FlashCETypeCombo()},
      {"Keep SN", page.KeepSnCheck()},
      {"Short", page.ShortCheck()},
  };
  for (const auto& [name, control] : controls) EXPECT_FALSE(control->isEnabled()) << name;
  const std::string mask = ParamKey("Options", "FlhIDMask");
  QTest::keyClicks(page.FlashIdMaskEdit(), "123456789012345");
  QTest::mouseClick(page.SnEditButton(), Qt::LeftButton);
  EXPECT_EQ(ParamKey("Options", "FlhIDMask"), mask);
  EXPECT_EQ(dialogsOpened, 0);
  uitest::SaveScreenshot(sheet, "main-page-controls-during-run.png");

  page.Run().RequestStop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs));
  for (const auto& [name, control] : controls) EXPECT_TRUE(control->isEnabled()) << name;
  QTest::mouseClick(page.SnEditButton(), Qt::LeftButton);
  EXPECT_EQ(dialogsOpened, 1);
}

// The "Set Param" tab during a run: Edit, Save and Detect refuse with a message,
// so the parameter file the workers read stays as it is; after the run Edit works.
TEST_F(WindowDuringRunTest, TheSettingsTabNeitherUnlocksNorSavesDuringARun) {
  PrepareWindow();
  SetParam("RD Debug", "TestInFinity", "1");
  simtest::SimTestLine line(linetest::LineText(8, false, "boot"), false);
  CPropertyPage_QXMP page;
  app::CPropertySheetWithLogoDlg sheet("Ferrodan", nullptr, 0);
  OpenSheet(sheet, page, line);
  sheet.AddPage(app::MakeHostedPage<settings::SettingsPage>().release(), true);
  ScanAndStart(page);
  const std::string before = ParamKey("General Info", "WorkingNo");

  ASSERT_TRUE(sheet.SetActivePage(1));
  auto* hosted = dynamic_cast<app::HostedPage<settings::SettingsPage>*>(sheet.GetPage(1));
  ASSERT_NE(hosted, nullptr);
  settings::SettingsPage& settingsPage = *hosted->Hosted();
  for (int id : {1507, 1777}) {  // Edit, Detect
    QAbstractButton* button = settingsPage.Controls().Button(id);
    messages_->Clear();
    button->setEnabled(true);  // whatever the layout says, the command itself refuses
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(messages_->Saw("A run is under way.")) << id;
    EXPECT_FALSE(settingsPage.State().editMode) << id;
  }
  EXPECT_EQ(ParamKey("General Info", "WorkingNo"), before);
  ASSERT_TRUE(sheet.SetActivePage(0));

  page.Run().RequestStop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs));
  ASSERT_TRUE(sheet.SetActivePage(1));
  QAbstractButton* edit = settingsPage.Controls().Button(1507);
  QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
  EXPECT_TRUE(settingsPage.State().editMode);
  messages_->QueueAnswers({plat::IDOK});  // leaving unsaved
}

// Start goes off under the operator's click: the focus stays on the page (where
// the start accelerator works), never in the read-only Total box, and returns to
// Start when the run ends.
TEST_F(WindowDuringRunTest, StartLeavesTheFocusOnThePageAndGetsItBackAtTheEnd) {
  PrepareWindow();
  simtest::SimTestLine line(linetest::LineText(8, false, "boot"), false);
  CPropertyPage_QXMP page;
  app::CPropertySheetWithLogoDlg sheet("Ferrodan", nullptr, 0);
  OpenSheet(sheet, page, line);
  ScanAndStart(page);
  QWidget* focused = QApplication::focusWidget();
  EXPECT_EQ(focused, &page) << (focused ? focused->metaObject()->className() : "none");
  EXPECT_FALSE(page.TotalBox()->hasFocus());
  EXPECT_TRUE(page.TotalBox()->selectedText().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs));
  EXPECT_TRUE(page.StartButton()->hasFocus());
}

// Reset zeroes the station's total log and the boxes; the next pass counts from 0;
// the summary log keeps its totals.
TEST_F(WindowDuringRunTest, ResetZeroesTheYieldCountsAndTheNextPassCountsFromZero) {
  PrepareWindow("EraseAll", kStationEraseAll);  // a station the same drives pass again
  simtest::SimTestLine line(linetest::LineText(8, false, "boot", "[slot 2]\nkey_refused = yes\n"), false);
  CPropertyPage_QXMP page;
  app::CPropertySheetWithLogoDlg sheet("Ferrodan", nullptr, 0);
  OpenSheet(sheet, page, line);
  EXPECT_EQ(page.ResetButton()->text().toStdString(), "Reset");
  EXPECT_TRUE(page.ResetButton()->isVisible());
  ScanAndStart(page);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs));
  auto counts = [&] {
    return page.TotalBox()->text().toStdString() + "/" + page.GoodBox()->text().toStdString() + "/" +
           page.BadBox()->text().toStdString();
  };
  // Eight drives counted, whatever each verdict (the fault on slot 2 fails it).
  const std::string firstPass = counts();
  EXPECT_EQ(firstPass.substr(0, 2), "8/");
  EXPECT_NE(firstPass.substr(firstPass.size() - 2), "/0");
  const std::string totalLog = page.Bookkeeping().m_strTotalLog;
  const std::string summary = page.Bookkeeping().m_strLogFolder + "\\_Summary.log";
  plat::InvalidateProfileCache();
  const std::string passesBefore = plat::GetProfileString("Results", "Pass", "", summary);

  QTest::mouseClick(page.ResetButton(), Qt::LeftButton);
  EXPECT_EQ(counts(), "0/0/0");
  plat::InvalidateProfileCache();
  for (const char* key : {"Total", "Good", "Bad"})
    EXPECT_EQ(plat::GetProfileString("Total Results", key, "", totalLog), "0") << key;
  EXPECT_EQ(plat::GetProfileString("Results", "Pass", "", summary), passesBefore);
  uitest::SaveScreenshot(sheet, "main-page-after-reset.png");

  QTest::mouseClick(page.StartButton(), Qt::LeftButton);
  ASSERT_TRUE(page.RunActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs));
  EXPECT_EQ(counts(), firstPass);
}

}  // namespace
