// Renders the settings page for three stations and the password dialog to PNG
// files for a person to look at (uitest::ScreenshotDir).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../controls/UiTestSupport.h"
#include "ui/settings/PasswordDialog.h"
#include "ui/settings/SettingsPageFixture.h"

namespace {

using settingstest::SettingsPageFixture;

class SettingsPageScreenshot : public SettingsPageFixture {
 protected:
  // The program's own language file.
  void WriteLanguageFile() {
    std::ifstream in(std::string(FERRO_SOURCE_DIR) + "/data/recipes/ENG.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    WriteFile("Configuration/System/ENG.ini", text.str());
  }
};

TEST_F(SettingsPageScreenshot, ThreeStationsAndThePasswordDialog) {
  WriteLanguageFile();
  for (int station : {kStationRDT, kStationMP, kStationQC}) {
    OpenPage(station);
    Click(1507);  // unlocked, as an engineer edits the station's recipe
    uitest::SaveScreenshot(page(), ("settings-page-" + GetStationName(station) + ".png").c_str());
  }
  settings::PasswordDialog dialog(settings::PasswordBytes{});
  QTest::keyClicks(dialog.edit(), "915");
  uitest::SaveScreenshot(dialog, "settings-password-dialog.png");
}

}  // namespace
