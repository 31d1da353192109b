// The "Set Param" tab on a tool folder laid out from the sample recipe set, as the
// program's README starts it: the page finds the recipe's flash in its list, and a
// Save after Edit keeps the recipe's flash record. Without the flash database the
// single-image MP BIN carries no flash table: the page shows "Unknown" and Save
// refuses before anything is written.
#include <gtest/gtest.h>

// The line's headers come before Qt's, whose "slots" keyword they would meet.
#include "run/LineFlowFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <fstream>
#include <sstream>

#include "device/DeviceLibrary.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "ui/app/CMPToolApp.h"
#include "ui/app/CPropertySheetWithLogoDlg.h"
#include "ui/app/HostedPage.h"
#include "ui/controls/UiTestSupport.h"
#include "ui/settings/SettingsPage.h"

namespace {

constexpr int kFlashList = 1535;
constexpr int kSave = 1504;
constexpr int kEdit = 1507;

class SampleRecipeSettingsTest : public linetest::LineFlowFixture {
 protected:
  SampleRecipeSettingsTest() { plat::SetDeviceChangeSource(events_); }
  ~SampleRecipeSettingsTest() override {
    ShutdownDeviceLibrary();
    ResetDeviceLibraryForTest();
    plat::SetDeviceChangeSource(nullptr);
  }
  std::string ReadParam() {
    std::ifstream in(dir_.file("param.ini"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Flash(const char* key) {
    plat::InvalidateProfileCache();
    return plat::GetProfileString("Flash Info", key, "", ".\\param.ini");
  }

  std::shared_ptr<plat::InjectedDeviceChangeSource> events_ = std::make_shared<plat::InjectedDeviceChangeSource>();
};

TEST_F(SampleRecipeSettingsTest, TheRecipesFlashIsFoundAndSaveKeepsIt) {
  struct Case {
    const char* useDatabase;  // UseFlashDBFile
    bool found;
  };
  for (const Case c : {Case{nullptr, true}, Case{"0", false}}) {
    SCOPED_TRACE(c.useDatabase ? c.useDatabase : "as shipped");
    Prepare("MP", kStationMP, false);
    if (c.useDatabase) SetTool("UseFlashDBFile", c.useDatabase);
    messages_->Clear();
    app::CMPToolApp tool;
    tool.BuildSheet();
    auto& sheet = *tool.Sheet();
    sheet.resize(1366, 900);
    sheet.show();
    ASSERT_TRUE(sheet.SetActivePage(1));
    auto* hosted = dynamic_cast<app::HostedPage<settings::SettingsPage>*>(sheet.GetPage(1));
    ASSERT_NE(hosted, nullptr);
    settings::SettingsPage& page = *hosted->Hosted();
    const std::string shown = page.Controls().Combo(kFlashList)->currentText().toStdString();
    if (c.found) {
      EXPECT_EQ(shown, "Toshiba-TH58TFT0DFLBA8J-98 3c 98 b3 76 72 08");
      EXPECT_EQ(page.State().flashType, "TLC_16K");
      uitest::SaveScreenshot(sheet, "settings-page-sample-recipe.png");
    } else {
      EXPECT_EQ(shown, "Unknown");
    }

    const std::string before = ReadParam();
    QAbstractButton* edit = page.Controls().Button(kEdit);
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());  // no password file: unlocked
    ASSERT_TRUE(page.State().editMode);
    QAbstractButton* save = page.Controls().Button(kSave);
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    if (c.found) {
      EXPECT_FALSE(messages_->Saw("Flash Unknown !!"));
      EXPECT_EQ(Flash("Flh_ID"), "98 3c 98 b3 76 72 08");
      EXPECT_EQ(Flash("Flh_Type"), "TLC_16K");
      EXPECT_EQ(Flash("Flh_MakeCode"), "Toshiba");
      EXPECT_EQ(Flash("Flh_Capacity"), "65536");
      EXPECT_EQ(Flash("Flh_Number"), "4");
    } else {
      EXPECT_TRUE(messages_->Saw("Flash Unknown !!"));
      EXPECT_EQ(ReadParam(), before) << "a refused save writes nothing";
    }
    messages_->QueueAnswers({plat::IDOK});  // "Exit without saving?" when the save was refused
    tool.CloseSheet();
    ResetDeviceLibraryForTest();
  }
}

}  // namespace
