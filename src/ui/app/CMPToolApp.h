// The application object: it holds the main page for the whole run, builds the
// five-page sheet with its caption, loads the device-enumeration library, fixes
// the transport mode from the tool settings, runs the sheet until the operator
// closes it and then tears down (library first, then the pages, then the sheet).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/app/SheetPages.h"

class CDeviceLibrary;
namespace mainpage {
class CPropertyPage_QXMP;
}

namespace app {

class CPropertySheetWithLogoDlg;

// "SATA SSD MP Tool <BuildVersion>" (the version may be empty: the text then ends
// with a blank).
std::string SheetCaption(const std::string& buildVersion);

class CMPToolApp {
 public:
  CMPToolApp();  // needs the Qt application; builds the main page
  ~CMPToolApp();
  CMPToolApp(const CMPToolApp&) = delete;
  CMPToolApp& operator=(const CMPToolApp&) = delete;

  // Start-up, the sheet's run and the tear-down; false always (the program then ends).
  bool InitInstance();

  // The steps of InitInstance, for tests: build the sheet and its pages (the
  // given pages after the main page), load the library, set the transport mode...
  void BuildSheet(const std::vector<PageFactory>& pages = LocalSheetPages());
  // ...run it (modal)...
  int RunSheet();
  // ...and tear down.
  void CloseSheet();

  mainpage::CPropertyPage_QXMP& MainPage() { return *mainPage_; }
  CPropertySheetWithLogoDlg* Sheet() { return sheet_.get(); }
  CDeviceLibrary* DeviceLibrary() const { return library_; }

 private:
  std::unique_ptr<mainpage::CPropertyPage_QXMP> mainPage_;
  std::unique_ptr<CPropertySheetWithLogoDlg> sheet_;
  CDeviceLibrary* library_ = nullptr;
};

}  // namespace app
