// The legacy slot page's product information list and its tester detection in
// U2A mode.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QStringList>
#include <filesystem>

#include "device/Globals.h"
#include "legacy/CFirstPropertyPage.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/RecordingMessageSink.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using legacy::CFirstPropertyPage;

class FirstPageInfoTest : public ::testing::Test {
 protected:
  FirstPageInfoTest() {
    std::filesystem::create_directories(tool_.dir().file("drive"));
    // Maps the tool's drive letter to a scratch folder, so that paths on that drive stay inside
    // the test's own directory.
    plat::SetDriveRoot(plat::ToolDriveLetter(), tool_.dir().file("drive"));
  }
  // The mode flag, path configuration and profile cache are shared by the whole process, so they
  // are put back for the tests that follow.
  ~FirstPageInfoTest() override {
    g_bU2AMode = savedU2A_;
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
  }
  void WriteParam(const std::string& text) {
    tool_.dir().write("param.ini", text);
    // Profile reads are cached; without this, a second WriteParam in one test could still show the
    // earlier values.
    plat::InvalidateProfileCache();
  }
  // Index 0 is the source line, so entries (1) to (5) sit at their own number. The DDR line has
  // none and takes index 6, which moves (6) to index 7.
  QStringList InfoLines() {
    QStringList lines;
    for (int i = 0; i < page_.InfoList()->count(); ++i) lines << page_.InfoList()->item(i)->text();
    return lines;
  }

  const uint8_t savedU2A_ = g_bU2AMode.load();
  // The folder and the message sink are declared before the page, so they exist while it is built
  // and are destroyed after it.
  uitest::ToolFolder tool_;
  testsupport::ScopedMessageSink messages_;
  CFirstPropertyPage page_;
};

TEST_F(FirstPageInfoTest, InfoListShowsTheProductOfParamIni) {
  // The values exercise the clean-up: the blanks around the controller go, its lower-case "qx"
  // still counts as supported, and the firmware path is cut to its file name.
  WriteParam(
      "[General Info]\r\nWorkingNo=WO5\r\nModelName=SATA SSD 1TB\r\n"
      "[Device Info]\r\nControllerType= qx7310B \r\nISP_MPBINCode=.\\FW\\sub\\MP_1.03.bin\r\n"
      "[Flash Info]\r\nFlh_Capacity=1024\r\nFlh_MakeCode=Toshiba\r\nFlh_Type=TLC_16K\r\nFlh_Number=4\r\n"
      "Flh_ID=98 3c\r\n[Options]\r\nDDRSize=256\r\n");
  page_.ShowProductInfo();
  EXPECT_EQ(InfoLines(),
            (QStringList{"Info Source : param.INI ", "(1) Working Order : WO5", "(2) Controller Type : qx7310B",
                         "(3) Model Name : SATA SSD 1TB", "(4) ISP_FW Code : MP_1.03.bin",
                         "(5) SSD Total Capacity : 1 GB", "      DDR Size : 256 MB", "(6) Flash MakeCode : Toshiba",
                         "(7) Flash Type : TLC_16K", "(8) Flash Number : 4", "(9) Flash ID : 98 3c"}));
}

// Capacities from 1024 MB on show in whole GB; a controller other than the
// QX7310 shows no firmware file.
TEST_F(FirstPageInfoTest, CapacityUnitsAndUnsupportedController) {
  // The division drops the remainder: 2047 / 1024 gives 1 GB and 65536 / 1024 gives 64 GB, while
  // 1023 stays in MB.
  struct Case {
    const char* controller;
    const char* capacity;
    const char* capacityLine;
    const char* firmwareLine;
  } cases[] = {
      {"QX7310", "1023", "(5) SSD Total Capacity : 1023 MB", "(4) ISP_FW Code : MP.bin"},
      {"QX7310", "1024", "(5) SSD Total Capacity : 1 GB", "(4) ISP_FW Code : MP.bin"},
      {"QX7310", "2047", "(5) SSD Total Capacity : 1 GB", "(4) ISP_FW Code : MP.bin"},
      {"RM5170", "65536", "(5) SSD Total Capacity : 64 GB", "(4) ISP_FW Code : "},
  };
  for (const Case& c : cases) {
    WriteParam(std::string("[Device Info]\r\nControllerType=") + c.controller +
               "\r\nISP_MPBINCode=.\\FW\\MP.bin\r\n[Flash Info]\r\nFlh_Capacity=" + c.capacity + "\r\n");
    page_.ShowProductInfo();
    const QStringList lines = InfoLines();
    // Stops before the indexing below if lines are absent. It also shows that each ShowProductInfo
    // call replaces the list, as four rounds would otherwise pile up.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[4].toStdString(), c.firmwareLine) << c.controller;
    EXPECT_EQ(lines[5].toStdString(), c.capacityLine) << c.capacity;
  }
}

// In U2A mode there are no tester boards: Detect asks nothing and says nothing.
TEST_F(FirstPageInfoTest, DetectDoesNothingInU2AMode) {
  int asked = 0;
  // Returning false reports a failed detection, which the page answers with a message when it does
  // ask.
  page_.SetTesterFinder([&](std::array<int, CFirstPropertyPage::kSlots + 1>&) {
    ++asked;
    return false;
  });
  g_bU2AMode = 1;
  page_.OnBnClickedDetectTesters();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(messages_->Shown().empty());
  // The same finder with the mode off proves that the counter and the message would have caught a
  // call above.
  g_bU2AMode = 0;
  page_.OnBnClickedDetectTesters();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(messages_->Saw("Detect SATA Testers failed !!!"));
}

}  // namespace
