// The operator's road on the window: Scan, then Start, on an 8-slot simulated line
// with faults on some slots; every slot ends with its verdict's colour, its code and
// its time, the counts show the pass, and Start and Scan are off until the run ends.
#include <gtest/gtest.h>

// The line's headers come before Qt's, whose "slots" keyword they would meet.
#include "run/LineFlowFixture.h"
#include "run/RunState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "MainPageOpen.h"
#include "device/ErrorCodeTable.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "ui/controls/CColorEdit.h"
#include "ui/controls/CImageButton.h"
#include "ui/controls/UiTestSupport.h"
#include "ui/mainpage/CFlashIdDlg.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"
#include "ui/mainpage/CTestMessageDlg.h"
#include "ui/mainpage/LineSlots.h"
#include "ui/mainpage/PassPlan.h"
#include "ui/mainpage/PortMapping.h"
#include "ui/mainpage/ToolSettings.h"

namespace {

using mainpage::CPropertyPage_QXMP;

constexpr int kRunWaitMs = 600000;  // a bound, not a measure: the run ends long before

class MainPageRunTest : public linetest::LineFlowFixture {
 protected:
  MainPageRunTest() { plat::SetDeviceChangeSource(events_); }
  ~MainPageRunTest() override {
    plat::SetDeviceChangeSource(nullptr);
    mainpage::g_SlotPort.Clear();
    g_bStopAll = 0;
  }
  void PrepareWindow(bool u2a, int slotNumber = 8) {
    Prepare("MP", kStationMP, u2a, slotNumber);
    plat::SetDriveRoot('C', dir_.file("drive_c"));
    std::filesystem::copy_file(linetest::RecipeFolder() + "/ENG.ini", dir_.file("Configuration/System/ENG.ini"),
                               std::filesystem::copy_options::overwrite_existing);
    plat::InvalidateProfileCache();
  }
  void Open(CPropertyPage_QXMP& page) { apptest::OpenMainPage(page, 1366); }

  std::shared_ptr<plat::InjectedDeviceChangeSource> events_ = std::make_shared<plat::InjectedDeviceChangeSource>();
};

TEST_F(MainPageRunTest, ScanThenStartEndsEverySlotWithItsVerdictColourCodeAndTime) {
  const std::string common = "[slot 2]\nkey_refused = yes\n";
  const std::string boardFaults = "[slot 4]\nshort = 5v\n";
  const std::string bridgeFaults = "[slot 4]\nerror_id = 0400\nerror_info = 1\n";
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    PrepareWindow(u2a);
    simtest::SimTestLine line(linetest::LineText(8, u2a, "boot", common + (u2a ? bridgeFaults : boardFaults)), u2a);
    CPropertyPage_QXMP page;
    page.Slots().SetEnumerate([&] { line.RefillMapping(); });
    Open(page);

    QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
    EXPECT_TRUE(messages_->Shown().empty()) << messages_->Shown().front().text;
    if (!u2a) {
      // Boards in slots 1..8: their buttons keep the number, the others lose it.
      for (int s = 1; s <= 8; ++s) EXPECT_EQ(page.SlotButton(s)->text().toStdString(), std::to_string(s));
      for (int s = 9; s <= 24; ++s) EXPECT_EQ(page.SlotButton(s)->text().toStdString(), "");
      EXPECT_EQ(page.m_nTesterCount, 8);
    } else {
      EXPECT_TRUE(page.m_bFlashIdKnown);
      EXPECT_EQ(page.m_strFlashId, "98 3C 98 B3 76 72 08");
      EXPECT_EQ(page.m_nFlashIdCount, 4);
    }
    const std::string totalBefore = page.TotalBox()->text().toStdString();

    QTest::mouseClick(page.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(page.RunActive()) << (messages_->Shown().empty() ? "" : messages_->Shown().front().text);
    EXPECT_FALSE(page.StartButton()->isEnabled());
    EXPECT_FALSE(page.ScanButton()->isEnabled());
    EXPECT_FALSE(page.ParamFileCombo()->isEnabled());
    EXPECT_FALSE(page.StationCombo()->isEnabled());
    page.OnBnClickedStart();  // ignored while the run is under way
    page.OnAccelStart();
    // The operator leaves the page and comes back while the run is under way: the
    // refresh that rebuilds the run folders waits for the run's end.
    const std::string logFolder = page.Bookkeeping().m_strLogFolder;
    page.OnSetActive();
    EXPECT_EQ(page.Bookkeeping().m_strLogFolder, logFolder);
    EXPECT_TRUE(page.RunActive());
    if (!u2a) uitest::SaveScreenshot(page, "main-page-8-during-run.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs));
    EXPECT_TRUE(page.StartButton()->isEnabled());
    EXPECT_TRUE(page.ScanButton()->isEnabled());
    EXPECT_EQ(page.Run().PassesDone(), 1);

    std::map<int, std::string> codes;
    for (const auto& slot : page.Run().LastPassOutcomes()) {
      codes[slot.slotNo] = slot.code;
      ctl::CColorEdit* box = page.StatusBox(slot.slotNo);
      EXPECT_TRUE(box->isVisible());
      if (slot.Passed()) { EXPECT_EQ(box->GetWindowText(), slot.text) << linetest::Describe(slot); }
      EXPECT_GT(slot.seconds, 0.0) << linetest::Describe(slot);
      if (slot.code == "0_00") {
        EXPECT_EQ(box->GetStatusBackColor(), 0x00FF00u) << linetest::Describe(slot);
        EXPECT_EQ(box->GetWindowText().rfind("Pass*", 0), 0u) << linetest::Describe(slot);
      } else {
        EXPECT_EQ(box->GetStatusBackColor(), 0x0000FFu) << linetest::Describe(slot);
        // The box shows the code's number: "<slot>*0x%03X".
        EXPECT_EQ(box->GetWindowText(), std::to_string(slot.slotNo) + "*" + FormatErrorCode(slot.code))
            << linetest::Describe(slot);
        EXPECT_EQ(box->GetErrorCodeText(), FormatErrorCode(slot.code)) << linetest::Describe(slot);
      }
    }
    ASSERT_EQ(codes.size(), 8u);
    for (int s : {1, 3, 5, 6, 7, 8}) EXPECT_EQ(codes[s], "0_00") << s;
    EXPECT_EQ(codes[2], u2a ? "I_V01" : "I_A02");
    EXPECT_EQ(codes[4], u2a ? "I_C08" : "M_A01");
    // The counts show the pass: eight drives, six good, two bad.
    EXPECT_EQ(std::stoi(page.TotalBox()->text().toStdString()), std::stoi(totalBefore) + 8);
    EXPECT_NE(page.ElapsedButton()->text().toStdString(), "");
    uitest::SaveScreenshot(page, u2a ? "main-page-8-after-run-u2a.png" : "main-page-8-after-run-tester.png");
  }
}

// The full grid: 24 boards, all run at once, every box green at the end.
TEST_F(MainPageRunTest, TwentyFourSlotsRunTogetherAndAllPass) {
  PrepareWindow(false, 24);
  simtest::SimTestLine line(linetest::LineText(24, false, "boot"), false);
  CPropertyPage_QXMP page;
  page.Slots().SetEnumerate([&] { line.RefillMapping(); });
  Open(page);
  QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
  EXPECT_EQ(page.m_nTesterCount, 24);
  QTest::mouseClick(page.StartButton(), Qt::LeftButton);
  ASSERT_TRUE(page.RunActive()) << (messages_->Shown().empty() ? "" : messages_->Shown().front().text);
  uitest::SaveScreenshot(page, "main-page-24-during-run.png");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs));
  const auto outcomes = page.Run().LastPassOutcomes();
  ASSERT_EQ(outcomes.size(), 24u);
  for (const auto& slot : outcomes) {
    EXPECT_EQ(slot.code, "0_00") << linetest::Describe(slot);
    EXPECT_EQ(page.StatusBox(slot.slotNo)->GetStatusBackColor(), 0x00FF00u) << linetest::Describe(slot);
  }
  uitest::SaveScreenshot(page, "main-page-24-after-run.png");
}

// A line with more boards than the page shows: the boards beyond its slots get no
// slot, and the Scan names each of them; the slots of a line known to be longer,
// whose boards the board scan does not reach (of 32 boards it finds 24: it looks
// at the first drives only), are named as the line's.
TEST_F(MainPageRunTest, ScanNamesTheSlotsBeyondThePagesSlots) {
  const struct {
    int page, line, lineKnown;
    int boardsSeen;  // the last slot whose board the board scan finds
  } cases[] = {{8, 10, 0, 10}, {16, 20, 20, 20}, {24, 32, 32, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " boards, " + std::to_string(c.page) + " slots");
    messages_->Clear();
    mainpage::SetLineSlotCount(c.lineKnown);
    PrepareWindow(false, c.page);
    simtest::SimTestLine line(linetest::LineText(c.line, false, "boot"), false);
    CPropertyPage_QXMP page;
    Open(page);
    QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
    mainpage::SetLineSlotCount(0);
    EXPECT_EQ(page.m_nTesterCount, c.page);
    std::string said;
    for (const auto& shown : messages_->Shown())
      if (shown.text.rfind("Scan:", 0) == 0) said = shown.text;
    for (int slot = c.page + 1; slot <= c.line; ++slot) {
      const std::string what = slot <= c.boardsSeen ? " (a tester board)" : " of the line";
      EXPECT_NE(said.find("left alone: slot " + std::to_string(slot) + what + ": beyond the page's " +
                          std::to_string(c.page) + " slots"),
                std::string::npos)
          << said;
    }
    EXPECT_EQ(said.find("slot " + std::to_string(c.page) + " "), std::string::npos) << said;
    EXPECT_EQ(page.SlotButton(c.page)->text().toStdString(), std::to_string(c.page));
  }
}

TEST_F(MainPageRunTest, ScanWithoutTestersSaysSo) {
  PrepareWindow(false);
  simtest::SimTestLine line("[line]\nslots = 1\nmode = tester\n[slot 1]\nconnected = no\n", false);
  CPropertyPage_QXMP page;
  Open(page);
  QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
  EXPECT_TRUE(messages_->Saw("Detect SATA Testers failed !!!"));
  EXPECT_EQ(page.m_nTesterCount, 0);
}

// Start before any Scan found a drive: a clear message, no run, and nothing of the
// run's preparation done (the serial record and the counts stay as they were).
TEST_F(MainPageRunTest, StartWithNoDriveSaysSoAndChangesNothing) {
  PrepareWindow(false);
  simtest::SimTestLine line(linetest::LineText(8, false, "boot"), false);
  CPropertyPage_QXMP page;
  page.Slots().SetEnumerate([&] { line.RefillMapping(); });
  Open(page);
  const std::string snFile = page.Bookkeeping().m_strSnFile;
  plat::InvalidateProfileCache();
  const std::string lastSn = plat::GetProfileString("Global_Setting", "Last SN", "?", snFile);
  QTest::mouseClick(page.StartButton(), Qt::LeftButton);
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_NE(messages_->Shown().front().text.find("No drive to test."), std::string::npos);
  EXPECT_FALSE(page.RunActive());
  EXPECT_TRUE(page.StartButton()->isEnabled());
  EXPECT_EQ(page.Run().PassesDone(), 0);
  EXPECT_EQ(page.TotalBox()->text().toStdString(), "0");
  plat::InvalidateProfileCache();
  EXPECT_EQ(plat::GetProfileString("Global_Setting", "Last SN", "?", snFile), lastSn);
}

// A U2A Scan enumerates, and the enumeration asks each new disk whether it is a
// drive under test, which waits on the drive: it runs on a worker, and the
// window goes on handling its events meanwhile.
TEST_F(MainPageRunTest, AU2AScanAsksTheDrivesOffTheWindowsThread) {
  PrepareWindow(true);
  simtest::SimTestLine line(linetest::LineText(8, true, "boot"), true);
  CPropertyPage_QXMP page;
  std::thread::id enumeratedOn;
  std::atomic<bool> windowWentOn{false};
  page.Slots().SetEnumerate([&] {
    enumeratedOn = std::this_thread::get_id();
    // A drive that takes its time to answer: the window still handles a call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { windowWentOn = true; }, Qt::QueuedConnection);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // a bound, not a measure
    while (!windowWentOn && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    line.RefillMapping();
  });
  Open(page);
  QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
  EXPECT_NE(enumeratedOn, std::this_thread::get_id());
  EXPECT_TRUE(windowWentOn) << "the window waited on the enumeration";
  EXPECT_TRUE(page.m_bFlashIdKnown);
  EXPECT_NE(page.Slots().Slots().Get(1), 0);
  EXPECT_TRUE(page.ScanButton()->isEnabled());
  EXPECT_TRUE(page.StartButton()->isEnabled());
}

// Mapping by drive number with a file whose two rows hold one port: Start and
// Scan refuse, naming the file and the rows, and no slot runs.
TEST_F(MainPageRunTest, AMappingThatGivesOneDiskTwoSlotsIsRefusedAtStartAndScan) {
  PrepareWindow(true);
  ASSERT_TRUE(mainpage::WriteToolInt("MappingType", 2));
  simtest::SimTestLine line(linetest::LineText(8, true, "boot"), true);
  CPropertyPage_QXMP page;
  page.Slots().SetEnumerate([&] { line.RefillMapping(); });
  Open(page);
  QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
  ASSERT_NE(page.Slots().Slots().Get(3), 0);
  const std::string node = plat::GetProfileString("Port1", "PortNode", "", mainpage::kAutoMappingPath, 260);
  ASSERT_FALSE(node.empty());
  ASSERT_TRUE(plat::WritePrivateProfileString("Port3", "PortNode", node.c_str(), mainpage::kAutoMappingPath));
  messages_->Clear();

  const std::string named = plat::ToHostPath(mainpage::kAutoMappingPath) + ": rows Port1 and Port3 both hold port";
  QTest::mouseClick(page.StartButton(), Qt::LeftButton);
  EXPECT_FALSE(page.RunActive());
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_NE(messages_->Shown().front().text.find(named), std::string::npos) << messages_->Shown().front().text;
  messages_->Clear();
  QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_NE(messages_->Shown().front().text.find(named), std::string::npos) << messages_->Shown().front().text;
  for (int slot = 1; slot <= 8; ++slot) EXPECT_EQ(page.Slots().Slots().Get(slot), 0) << "slot " << slot;
  EXPECT_EQ(page.Run().PassesDone(), 0);
}

TEST_F(MainPageRunTest, TestersBelowTheirFirmwareAreNamedOncePerScanThatFindsThem) {
  PrepareWindow(false);
  simtest::SimTestLine line(linetest::LineText(4, false, "boot",
                                               "[slot 2]\ntester_kind = 4\ntester_fw = 3.05\n"
                                               "[slot 3]\ntester_kind = 2\ntester_fw = 1.20\n"),
                            false);
  CPropertyPage_QXMP page;
  Open(page);
  QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
  std::vector<std::string> texts;
  for (const auto& shown : messages_->Shown()) texts.push_back(shown.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Error: T_x08 !\nTesters_2, need update new firmware after V3.08\n",
                                             "Error: T_x08 !\nTesters_3, need update new firmware after V1.33\n"}));
  EXPECT_EQ(page.m_fwCheckFail[2], mainpage::kCheckFailMark);
  EXPECT_EQ(page.m_fwCheckFail[1], 0);
  EXPECT_EQ(page.m_bTesterWarning, 0);
  // The boards keep their slot numbers on the buttons.
  EXPECT_EQ(page.SlotButton(2)->text().toStdString(), "2");
}

// On the simulated line the slot buttons open real dialogs: with "Scan all ID" the
// Flash ID dialog reads the slot's drive, after a run the result dialog shows the
// failing slot's code and report.
TEST_F(MainPageRunTest, SlotButtonsOpenFlashIdAndTheResultOfTheRun) {
  PrepareWindow(false);
  simtest::SimTestLine line(linetest::LineText(8, false, "boot", "[slot 4]\nshort = 5v\n"), false);
  CPropertyPage_QXMP page;
  page.Slots().SetEnumerate([&] { line.RefillMapping(); });
  Open(page);
  std::string serial, flashError, code, recordCode, openCaptions;
  int reportLines = -1;
  page.SetDialogRunner([&](QDialog& dialog) {
    if (auto* flashId = qobject_cast<mainpage::CFlashIdDlg*>(&dialog)) {
      uitest::SaveScreenshot(*flashId, "flash-id-from-page.png");
      serial = flashId->SerialEdit()->text().toStdString();
      flashError = flashId->ErrorText()->text().toStdString();
    } else if (auto* result = qobject_cast<mainpage::CTestMessageDlg*>(&dialog)) {
      result->show();
      result->RefreshReport();
      QCoreApplication::processEvents();
      uitest::SaveScreenshot(*result, "result-dialog-from-page.png");
      openCaptions =
          result->OpenFileButton()->text().toStdString() + "|" + result->OpenFolderButton()->text().toStdString();
      code = result->ErrorCodeText()->text().toStdString();
      reportLines = result->ReportList()->count();
      result->reject();
    }
    return int(QDialog::Rejected);
  });
  QTest::mouseClick(page.ScanButton(), Qt::LeftButton);
  page.ScanAllIdCheck()->setChecked(true);
  QTest::mouseClick(page.SlotButton(3), Qt::LeftButton);
  EXPECT_EQ(flashError, "");
  EXPECT_FALSE(serial.empty());

  QTest::mouseClick(page.StartButton(), Qt::LeftButton);
  EXPECT_FALSE(page.ScanAllIdCheck()->isChecked());  // Start unticks it
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RunActive(); }, kRunWaitMs));
  ASSERT_TRUE(page.Run().SlotRecord(4).has_value());
  recordCode = FormatErrorCode(page.Run().SlotRecord(4)->code);
  QTest::mouseClick(page.SlotButton(4), Qt::LeftButton);
  EXPECT_FALSE(recordCode.empty());
  EXPECT_NE(code.find(recordCode), std::string::npos) << code;
  EXPECT_GT(reportLines, 0);
  // The sample caption file names the result dialog's buttons.
  EXPECT_EQ(openCaptions, "Open File|Open Folder");
}

}  // namespace
