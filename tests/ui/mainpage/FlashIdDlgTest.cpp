// The Flash ID dialog opened for one slot of an 8-slot simulated line, in tester
// mode and in U2A mode, as the main page opens it.
// The line fixture comes before any Qt header (Qt's "slots" keyword).
#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"
// clang-format off
#include "ui/mainpage/CFlashIdDlg.h"
// clang-format on

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "ui/controls/UiTestSupport.h"

using namespace mainpage;

namespace {

constexpr const char* kDriveId = "98 3C 98 B3 76 72 08";
constexpr const char* kAbsent = "00 00 00 00 00 00 00";

class FlashIdDlgTest : public linetest::LineFlowFixture {
 protected:
  // Opens the dialog for slot `slot` of the line and returns it shown.
  std::unique_ptr<CFlashIdDlg> Open(simtest::SimTestLine& line, int slot) {
    auto dialog = std::make_unique<CFlashIdDlg>();
    dialog->m_nSlot = slot;
    dialog->m_nPort = line.line().U2AMode() ? slot : line.slot(slot).DriveNumber();
    dialog->m_strLabel = plat::GetProfileString("Device Info", "ISP_MPBINCode", "", ".\\param.ini");
    dialog->show();
    return dialog;
  }
  static std::vector<std::string> Items(const QListWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    return items;
  }
};

TEST_F(FlashIdDlgTest, ShowsTheDriveAndItsCesInBothModes) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("MP", kStationMP, u2a);
    simtest::SimTestLine line(
        linetest::LineText(8, u2a, "production",
                           "[slot 3]\nflash_id.2 = 2C 84 64 3C A5 00 00\n[slot 5]\nstate = boot\n"),
        u2a);
    // A drive on its boot code runs no firmware: no identity to show.
    const auto boot = Open(line, 5);
    for (const QLineEdit* e : {boot->SerialEdit(), boot->ModelEdit(), boot->FwNameEdit()})
      EXPECT_EQ(e->text().toStdString(), "Not ROM Mode");
    auto dialog = Open(line, 3);
    // The running firmware's identity, in both modes.
    EXPECT_EQ(dialog->SerialEdit()->text().toStdString(), "QXE2E030001");
    EXPECT_FALSE(dialog->ModelEdit()->text().isEmpty());
    EXPECT_NE(dialog->FwNameEdit()->text().toStdString(), "Not ROM Mode");
    EXPECT_EQ(dialog->FlashIdText()->text().toStdString(), kDriveId);
    const std::vector<std::string> ch0 = Items(dialog->ChannelList(0));
    ASSERT_EQ(ch0.size(), 8u);
    EXPECT_EQ(ch0[0], kDriveId);
    EXPECT_EQ(ch0[2], "2C 84 64 3C A5 00 00");
    EXPECT_EQ(ch0[4], kAbsent);  // four CEs present
    EXPECT_EQ(Items(dialog->ChannelList(1)), std::vector<std::string>(8, kAbsent));
    // Only the foreign ID is a mismatch; absent CEs never are. No flash map names it.
    EXPECT_EQ(dialog->ErrorText()->text().toStdString(), "CH0: 2, ");
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
  }
}

TEST_F(FlashIdDlgTest, TesterSessionOnlyInTesterMode) {
  // A shorted card fails the tester session: tester mode stops there ...
  Prepare("MP", kStationMP, false);
  {
    simtest::SimTestLine line(linetest::LineText(8, false, "production", "[slot 4]\nshort = 5v\n"), false);
    auto dialog = Open(line, 4);
    EXPECT_EQ(dialog->ErrorText()->text().toStdString(), "Tester Failed!!!");
    EXPECT_EQ(dialog->SerialEdit()->text().toStdString(), "");
    EXPECT_EQ(dialog->FlashIdText()->text().toStdString(), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(dialog->ChannelList(0)->count(), 0);
  }
  // ... while U2A mode opens no session and reads the drive.
  Prepare("MP", kStationMP, true);
  simtest::SimTestLine line(linetest::LineText(8, true, "production", "[slot 4]\nshort = 5v\n"), true);
  auto dialog = Open(line, 4);
  EXPECT_EQ(dialog->SerialEdit()->text().toStdString(), "QXE2E040001");
  EXPECT_EQ(dialog->ErrorText()->text().toStdString(), "");
}

TEST_F(FlashIdDlgTest, SlotWithoutADriveShowsTheReason) {
  Prepare("MP", kStationMP, true);
  simtest::SimTestLine line(linetest::LineText(8, true, "production", "[slot 6]\ndrive = empty\n"), true);
  auto dialog = Open(line, 6);
  EXPECT_FALSE(dialog->ErrorText()->text().isEmpty());
  EXPECT_EQ(dialog->ChannelList(0)->count(), 0);
  EXPECT_TRUE(dialog->isVisible());
}

// For a person to look at (uitest::ScreenshotDir): a drive with one foreign CE.
TEST_F(FlashIdDlgTest, Screenshot) {
  Prepare("MP", kStationMP, true);
  simtest::SimTestLine line(linetest::LineText(8, true, "production", "[slot 3]\nflash_id.2 = 2C 84 64 3C A5 00 00\n"),
                            true);
  auto dialog = Open(line, 3);
  uitest::SaveScreenshot(*dialog, "flash-id.png");
}

}  // namespace
