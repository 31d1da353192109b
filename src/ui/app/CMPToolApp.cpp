/*
 * Runs the program's window once from start to end: the sheet, the device library and the U2A flag
 * are set up in BuildSheet, used while the modal loop runs and let go in CloseSheet. The main page
 * outlives the sheet.
 */
#include "ui/app/CMPToolApp.h"

#include "device/DeviceLibrary.h"
#include "device/Globals.h"
#include "engine/FormatText.h"
#include "ui/app/CPropertySheetWithLogoDlg.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"
#include "ui/mainpage/ToolSettings.h"

namespace app {

std::string SheetCaption(const std::string& buildVersion) {
  return FormatText("%s MP Tool %s", "SATA SSD", buildVersion.c_str());
}

CMPToolApp::CMPToolApp() : mainPage_(std::make_unique<mainpage::CPropertyPage_QXMP>()) {}

CMPToolApp::~CMPToolApp() {
  if (sheet_) CloseSheet();
}

bool CMPToolApp::InitInstance() {
  BuildSheet();
  RunSheet();
  CloseSheet();
  return false;
}

void CMPToolApp::BuildSheet(const std::vector<PageFactory>& pages) {
  sheet_ =
      std::make_unique<CPropertySheetWithLogoDlg>(SheetCaption(mainpage::ReadToolText("BuildVersion")), nullptr, 0);
  sheet_->AddPage(mainPage_.get(), false);
  // The factory's unique_ptr gives its page up to the sheet, which deletes it; the main page went
  // in as not owned because mainPage_ deletes it.
  for (const PageFactory& make : pages) sheet_->AddPage(make().release(), true);
  library_ = AcquireDeviceLibrary();
  g_bU2AMode = mainpage::ReadU2AMode() != 0 ? 1 : 0;
}

int CMPToolApp::RunSheet() { return sheet_->DoModal(); }

void CMPToolApp::CloseSheet() {
  // A second call finds no sheet and does nothing.
  if (!sheet_) return;
  if (library_) {
    ShutdownDeviceLibrary();
    library_ = nullptr;
  }
  sheet_->DestroyPages();
  sheet_.reset();
}

}  // namespace app
