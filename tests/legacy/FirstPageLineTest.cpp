// The legacy slot page on the simulated line: its own tester detection, and QC
// passes of real run workers on the page's pool, through the page's keys.
#include "run/LineFlowFixture.h"
#include "sim/SimTestLine.h"
// (the Qt page after them: the simulator headers use a word Qt takes as a macro)
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "device/StationHelpers.h"
#include "legacy/CFirstPropertyPage.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "run/RunState.h"
#include "ui/controls/CColorEdit.h"
#include "ui/controls/CImageButton.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using namespace legacy;

void ReleaseKey(QWidget* page, int key) {
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(page, &release);
}

class FirstPageLineTest : public linetest::LineFlowFixture {
 protected:
  ~FirstPageLineTest() override { g_DetectPolling = 0; }
  std::string Summary(const char* section, const char* key) {
    return plat::GetProfileString(section, key, "<none>", ".\\Logs\\_Summary.log");
  }
  std::string Total(const char* key) {
    return plat::GetProfileString("Total Results", key, "", ".\\Logs\\Total_QC.log");
  }
  // A line of `driveCount` drives on their boot code (`extra` may change slots); slot 1's
  // goes through MP first. The tool folder is then laid out for QC (logs in
  // .\Logs, a single pass with its finish phase).
  std::unique_ptr<simtest::SimTestLine> LineWithFinishedDrive(int driveCount, const std::string& extra) {
    Prepare("MP", kStationMP, false, 24);
    auto line = std::make_unique<simtest::SimTestLine>(linetest::LineText(driveCount, false, "boot", extra), false);
    CStationPass mp({{1, line->slot(1).DriveNumber()}}, laid_.logFolder);
    EXPECT_TRUE(mp.Run());
    EXPECT_EQ(mp.Outcomes()[0].code, "0_00") << linetest::Describe(mp.Outcomes()[0]);
    Prepare("QC", kStationQC, false, 24);
    SetParam("Log Path", "SetLogFolderPath", ".\\Logs");
    plat::WritePrivateProfileString("RD Debug", "TestLoop", nullptr, ".\\param.ini");
    plat::InvalidateProfileCache();
    return line;
  }
};

// Three testers: slot 1 holds a drive made by MP, slot 2 a drive that never went
// through MP (its info block is not the product's), slot 3 no drive. F8 runs QC
// on the three through real workers, counts one pass and one failure, writes
// the slots' reports, and ends with the finish phase on the operator's second F8.
TEST_F(FirstPageLineTest, QcOfRealWorkersThroughF8) {
  std::unique_ptr<simtest::SimTestLine> line = LineWithFinishedDrive(
      3, "[slot 2]\nstate = production\nmodel = QX7310 SATA SSD 60GB\nflash_image = " + dir_.path() +
             "/FW/QX7310_MP_SBFM1.03.bin\n[slot 3]\ndrive = empty\n");
  CFirstPropertyPage page;
  page.OnInitDialog();
  // The operator presses F8 again once the QC button reads "Finish".
  int finishPresses = 0;
  QTimer operatorAtTheLine;
  QObject::connect(&operatorAtTheLine, &QTimer::timeout, [&] {
    if (page.QCButton()->text() != "Finish" || g_DetectPolling == 0) return;
    ++finishPresses;
    ReleaseKey(&page, Qt::Key_F8);
  });
  operatorAtTheLine.start(0);
  ReleaseKey(&page, Qt::Key_F8);
  operatorAtTheLine.stop();

  EXPECT_FALSE(page.Running());
  EXPECT_EQ(finishPresses, 1);
  EXPECT_EQ(page.QCButton()->text(), "QC");
  for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(page.SlotPort(slot), line->slot(slot).DriveNumber()) << slot;
  EXPECT_EQ(page.SlotPort(4), 0);

  EXPECT_EQ(Total("Total"), "2");
  EXPECT_EQ(Total("Good"), "1");
  EXPECT_EQ(Total("Bad"), "1");
  EXPECT_EQ(Summary("Results", "Pass"), "1");
  EXPECT_EQ(Summary("Results", "TotalErrorCount"), "1");
  EXPECT_EQ(Summary("ErrorList", "I_G15"), "1");
  EXPECT_EQ(plat::GetProfileKeys("ErrorList", ".\\Logs\\_Summary.log"),
            (std::vector<std::string>{"ErrorCode", "I_G15"}));
  EXPECT_EQ(page.TotalBox()->text(), "2");
  EXPECT_EQ(page.GoodBox()->text(), "1");
  EXPECT_EQ(page.BadBox()->text(), "1");

  EXPECT_EQ(page.StatusBox(1)->Model()->GetText().rfind("Pass", 0), 0u) << page.StatusBox(1)->Model()->GetText();
  ASSERT_TRUE(page.SlotRecord(1) && page.SlotRecord(2));
  EXPECT_TRUE(page.SlotRecord(1)->Passed());
  EXPECT_EQ(page.SlotRecord(2)->code, "I_G15");
  EXPECT_EQ(page.SlotRecord(2)->message.rfind("Info Block NOT correctly!", 0), 0u) << page.SlotRecord(2)->message;
  // Every slot with a drive ran: its report was written.
  for (int slot = 1; slot <= 2; ++slot)
    EXPECT_TRUE(std::filesystem::exists(plat::ToHostPath(page.SlotReportPath(slot)))) << page.SlotReportPath(slot);
  uitest::SaveScreenshot(page, "legacy_slot_page_after_qc.png");
}

// A SATAIII tester (kind 4) needs firmware 3.08 or later, older kinds 1.33: Detect
// reports the kind-4 tester of slot 2 with 3.02, not the kind-3 one of slot 3,
// and a run then ends after its preparation. After the update a new Detect
// starts from cleared marks.
TEST_F(FirstPageLineTest, DetectReportsATesterThatNeedsNewFirmware) {
  Prepare("QC", kStationQC, false, 24);
  SetParam("Log Path", "SetLogFolderPath", ".\\Logs");
  simtest::SimTestLine line(
      linetest::LineText(3, false, "production",
                         "[slot 2]\ntester_fw = 3.02\n[slot 3]\ntester_kind = 3\ntester_fw = 3.02\n"),
      false);
  CFirstPropertyPage page;
  page.OnInitDialog();
  page.OnBnClickedDetectTesters();
  EXPECT_EQ(page.FirmwareMark(1), 0);
  EXPECT_EQ(page.FirmwareMark(2), 240);
  EXPECT_EQ(page.FirmwareMark(3), 0);
  std::vector<std::string> shown;
  for (const auto& message : messages_->Shown()) shown.push_back(message.text);
  EXPECT_EQ(shown, std::vector<std::string>{"Error: T_x08 !\nTesters_2, need update new firmware after V3.08\n"});

  // The press detects again, meets the old tester and ends before any worker.
  ReleaseKey(&page, Qt::Key_F8);
  EXPECT_FALSE(page.Running());
  EXPECT_TRUE(page.QCButton()->isEnabled());
  EXPECT_EQ(Total("Total"), "0");
  EXPECT_EQ(page.StatusBox(1)->Model()->GetText(), " 1 ");

  line.slot(2).Board()->MutableConfig().fwMinor = 0x08;
  page.OnBnClickedDetectTesters();
  EXPECT_EQ(page.FirmwareMark(2), 0);
  EXPECT_EQ(messages_->Shown().size(), 2u);
}

// With Auto Detect ticked the workers go on watching their slots after the test
// and count each drive they test; the pass ends when the operator clears the box,
// and the page neither counts the drive again nor starts a finish phase.
TEST_F(FirstPageLineTest, AutoDetectKeepsTheWorkersUntilItIsCleared) {
  std::unique_ptr<simtest::SimTestLine> line = LineWithFinishedDrive(1, "");
  CFirstPropertyPage page;
  page.OnInitDialog();
  page.AutoDetectCheck()->setChecked(true);
  // The operator clears the box once the drive has passed (and would end a
  // finish phase).
  std::vector<std::string> steps;
  QTimer operatorAtTheLine;
  QObject::connect(&operatorAtTheLine, &QTimer::timeout, [&] {
    if (page.AutoDetectCheck()->isChecked() && page.StatusBox(1)->Model()->GetText().rfind("Pass", 0) == 0) {
      steps.push_back("cleared");
      page.AutoDetectCheck()->setChecked(false);
    } else if (page.QCButton()->text() == "Finish" && g_DetectPolling != 0) {
      steps.push_back("finish");
      ReleaseKey(&page, Qt::Key_F8);
    }
  });
  operatorAtTheLine.start(0);
  ReleaseKey(&page, Qt::Key_F8);
  operatorAtTheLine.stop();

  EXPECT_FALSE(page.Running());
  EXPECT_EQ(steps, std::vector<std::string>{"cleared"});
  EXPECT_EQ(Total("Total"), "1");
  EXPECT_EQ(Total("Good"), "1");
}

}  // namespace
