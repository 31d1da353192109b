// Renders the program's window for a person to look at (uitest::ScreenshotDir).
#include <gtest/gtest.h>

#include <QTest>

#include "AppTestSupport.h"
#include "ui/app/CMPToolApp.h"
#include "ui/app/CPropertySheetWithLogoDlg.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"

namespace {

class WindowScreenshots : public apptest::WindowFixture {};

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

}  // namespace
