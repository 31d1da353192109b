// Renders the program's window for a person to look at (uitest::ScreenshotDir).
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>

#include "AppTestSupport.h"
#include "ui/app/CMPToolApp.h"
#include "ui/app/CPropertySheetWithLogoDlg.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"

namespace {

class WindowScreenshots : public apptest::WindowFixture {};

// Each round writes its settings before the tool is built and closes the sheet before the tool
// goes out of scope, so the 24-slot window does not start from the 8-slot one. The count is part
// of the file name, which keeps the two pictures apart.
TEST_F(WindowScreenshots, MainPageBeforeScan) {
  for (const char* count : {"8", "24"}) {
    WriteSettings(std::string("SlotNumber=") + count + "\r\nQX_U2A=0\r\n");
    app::CMPToolApp tool;
    tool.BuildSheet();
    tool.Sheet()->resize(1366, 900);
    uitest::SaveScreenshot(*tool.Sheet(), (std::string("main-page-") + count + "-before-scan.png").c_str());
    tool.CloseSheet();
    ResetDeviceLibraryForTest();
  }
}

// The "Set Param" tab in the program's window, on the shipped recipe.
TEST_F(WindowScreenshots, SettingsPageInTheSheet) {
  WriteSettings("QX_U2A=0\r\nTestStation=MP\r\n");
  // The copy replaces a param.ini that may already be in the folder; without the option an
  // existing file would make it throw.
  std::filesystem::copy_file(std::string(FERRO_SOURCE_DIR) + "/data/recipes/param.ini", Host("param.ini"),
                             std::filesystem::copy_options::overwrite_existing);
  app::CMPToolApp tool;
  tool.BuildSheet();
  tool.Sheet()->resize(1366, 900);
  tool.Sheet()->show();
  // Index 1 is the second tab. A failed switch ends the test here, before a picture of the wrong
  // page is saved.
  ASSERT_TRUE(tool.Sheet()->SetActivePage(1));
  uitest::SaveScreenshot(*tool.Sheet(), "settings-page-in-the-sheet.png");
  tool.CloseSheet();
  ResetDeviceLibraryForTest();
}

}  // namespace
