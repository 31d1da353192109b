// The "Set Param" tab in the program's window: leaving it unlocked and unsaved asks
// first, and Cancel keeps the tab in front.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <filesystem>
#include <string>

#include "AppTestSupport.h"
#include "ui/app/CMPToolApp.h"
#include "ui/app/CPropertySheetWithLogoDlg.h"
#include "ui/app/HostedPage.h"
#include "ui/settings/SettingsPage.h"

namespace {

class SettingsTabTest : public apptest::WindowFixture {};

TEST_F(SettingsTabTest, LeavingUnsavedEditsAsksAndCancelKeepsTheTab) {
  WriteSettings("QX_U2A=0\r\nTestStation=MP\r\n");
  // The recipe's param.ini must be in place before BuildSheet. overwrite_existing matters because
  // copy_file fails on a target that already exists.
  std::filesystem::copy_file(std::string(FERRO_SOURCE_DIR) + "/data/recipes/param.ini", Host("param.ini"),
                             std::filesystem::copy_options::overwrite_existing);
  app::CMPToolApp tool;
  tool.BuildSheet();
  auto& sheet = *tool.Sheet();
  sheet.show();
  ASSERT_TRUE(sheet.SetActivePage(1));
  auto* hosted = dynamic_cast<app::HostedPage<settings::SettingsPage>*>(sheet.GetPage(1));
  ASSERT_NE(hosted, nullptr);
  settings::SettingsPage& page = *hosted->Hosted();
  QAbstractButton* edit = page.Controls().Button(1507);
  QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());  // no password file: unlocked
  ASSERT_TRUE(page.State().editMode);

  // The answer is queued before the tab change because the question comes up inside SetActivePage.
  // Cancel makes that call return false, and the page stays in edit mode with nothing discarded.
  sink_->QueueAnswers({plat::IDCANCEL});
  EXPECT_FALSE(sheet.SetActivePage(0));
  EXPECT_TRUE(sink_->Saw("Exit without saving?"));
  EXPECT_EQ(sheet.GetActivePage(), sheet.GetPage(1));
  EXPECT_TRUE(page.State().editMode);

  // OK to the same question lets the change through and ends edit mode.
  sink_->QueueAnswers({plat::IDOK});
  EXPECT_TRUE(sheet.SetActivePage(0));
  EXPECT_FALSE(page.State().editMode);
  tool.CloseSheet();
  // The device library is global state that outlives this test's sheet, so it is reset only after
  // CloseSheet is done with it.
  ResetDeviceLibraryForTest();
}

}  // namespace
