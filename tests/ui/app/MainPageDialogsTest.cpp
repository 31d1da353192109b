// The dialogs the main page opens from its buttons: Error List, the serial-number
// rule's Edit (stored back only on OK) and a slot's button (the result dialog, or
// Flash ID with "Scan all ID"), with the go-on of the burn-in result station.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <optional>
#include <tuple>

#include "AppTestSupport.h"
#include "MainPageOpen.h"
#include "device/StationHelpers.h"
#include "platform/ColorEditModel.h"
#include "platform/Paths.h"
#include "support/WriteFaults.h"
#include "ui/controls/CReportListCtrl.h"
#include "ui/mainpage/CErrorCodeListDlg.h"
#include "ui/mainpage/CFlashIdDlg.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"
#include "ui/mainpage/CSnSettingDlg.h"
#include "ui/mainpage/CTestMessageDlg.h"
#include "ui/mainpage/PageTexts.h"

namespace {

using namespace mainpage;

class MainPageDialogsTest : public apptest::WindowFixture {
 protected:
  MainPageDialogsTest() : WindowFixture("Language=1\r\nSlotNumber=8\r\nUseLocalSN=0\r\n") {}
  void Open(CPropertyPage_QXMP& page) {
    apptest::OpenMainPage(page, 1280);
    // Every dialog is answered here; the test sees what was opened.
    page.SetDialogRunner([this](QDialog& dialog) {
      opened_.push_back(&dialog);
      return answer_ ? answer_(dialog) : int(QDialog::Rejected);
    });
    page.SetDelayedCall([this](int ms, std::function<void()>) { delays_.push_back(ms); });
  }
  static std::string Read(const std::string& file, const char* section, const char* key) {
    plat::InvalidateProfileCache();
    return plat::GetProfileString(section, key, "<none>", file);
  }
  std::string HostText(const std::string& relative) const { return folder_.dir().read(relative); }
  void WriteHost(const std::string& relative, const std::string& text) { folder_.dir().write(relative, text); }

  std::vector<QDialog*> opened_;
  std::function<int(QDialog&)> answer_;
  std::vector<int> delays_;
};

TEST_F(MainPageDialogsTest, ErrorListOpensTheCodeList) {
  WriteHost("Configuration/System/ErrorCodeList.txt", "I_x01\tCommand issue\r\nM_D10\tFlash type mismatch\r\n");
  CPropertyPage_QXMP page;
  Open(page);
  int rows = -1;
  answer_ = [&](QDialog& dialog) {
    auto* list = qobject_cast<CErrorCodeListDlg*>(&dialog);
    if (!list) return int(QDialog::Rejected);
    list->show();
    rows = list->List()->GetItemCount();
    list->reject();
    return list->result();
  };
  QTest::mouseClick(page.ErrorListButton(), Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(rows, 2);
}

// Edit fills the dialog from the shared serial-number file and the working
// parameter file; Cancel writes nothing, OK stores the rule, the start number as
// the last serial, the model name in both parameter files, and shows them.
TEST_F(MainPageDialogsTest, EditFillsTheRuleAndStoresItOnlyOnOk) {
  const std::string rule =
      "[General Info]\r\nSerialNum=AB0000000001\r\nSerialNumEnd=AB0000009999\r\nSerialNumMask=AB##########\r\n"
      "SerialNumLength=12\r\nSerialNumAddDate=0\r\nSerialNumDateType=0\r\nSerialNumDatePos=1\r\n";
  WriteHost("drive_c/SATA_Setting.ini", rule);
  WriteHost("param.ini", "[General Info]\r\nModelName=Old Model\r\n[Options]\r\nSet Firmware Name=FW1\r\n");
  WriteHost("master.ini", "[General Info]\r\nModelName=Old Model\r\n[Options]\r\nSet Firmware Name=FW1\r\n");
  WriteSettings("Language=1\r\nSlotNumber=8\r\nUseLocalSN=0\r\nIniFilePath=.\\master.ini\r\n");
  CPropertyPage_QXMP page;
  Open(page);
  const std::string snFile = GetSataSettingPath();
  const std::string before = HostText("drive_c/SATA_Setting.ini");
  const std::string paramBefore = HostText("param.ini");

  CSnSettingDlg* seen = nullptr;
  std::string begin, mask, model, fw;
  int length = 0;
  answer_ = [&](QDialog& dialog) {
    seen = qobject_cast<CSnSettingDlg*>(&dialog);
    if (!seen) return int(QDialog::Rejected);
    begin = seen->m_strBeginSerial, mask = seen->m_strSerialMask, model = seen->m_strModelName;
    fw = seen->m_strFwName, length = seen->m_nSnLength;
    return int(QDialog::Rejected);
  };
  QTest::mouseClick(page.SnEditButton(), Qt::LeftButton);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(begin, "AB0000000001");
  EXPECT_EQ(mask, "AB##########");
  EXPECT_EQ(length, 12);
  EXPECT_EQ(model, "Old Model");
  EXPECT_EQ(fw, "FW1");
  EXPECT_EQ(HostText("drive_c/SATA_Setting.ini"), before);
  EXPECT_EQ(HostText("param.ini"), paramBefore);

  // The operator types a new start and model name and presses OK.
  answer_ = [&](QDialog& dialog) {
    auto* sn = qobject_cast<CSnSettingDlg*>(&dialog);
    if (!sn) return int(QDialog::Rejected);
    sn->show();
    sn->BeginEdit()->setText("AB0000000500");
    sn->ModelEdit()->setText("New Model");
    QTest::mouseClick(sn->OkButton(), Qt::LeftButton);
    return sn->result();
  };
  QTest::mouseClick(page.SnEditButton(), Qt::LeftButton);
  EXPECT_EQ(Read(snFile, "General Info", "SerialNum"), "AB0000000500");
  EXPECT_EQ(Read(snFile, "General Info", "SerialNumEnd"), "AB0000009999");
  EXPECT_EQ(Read(snFile, "General Info", "SerialNumLength"), "12");
  EXPECT_EQ(Read(snFile, "General Info", "SerialNumAddDate"), "0");
  EXPECT_EQ(Read(snFile, "Global_Setting", "Last SN"), "AB0000000500");
  EXPECT_EQ(Read(".\\param.ini", "General Info", "ModelName"), "New Model");
  EXPECT_EQ(Read(".\\master.ini", "General Info", "ModelName"), "New Model");
  EXPECT_EQ(Read(".\\master.ini", "Options", "Set Firmware Name"), "FW1");
  EXPECT_EQ(page.SerialBox()->text().toStdString(), "AB0000000500");
  EXPECT_EQ(page.ModelBox()->text().toStdString(), "New Model");
}

// An OK whose rule or model name cannot be written shows the first failed write
// with its file and system error, and the boxes show what the files hold: the
// serial number only when its file took it, the model name only when the
// parameter file did.
TEST_F(MainPageDialogsTest, EditWhoseWritesFailShowsTheFileAndKeepsTheOldValues) {
  const std::string rule =
      "[General Info]\r\nSerialNum=AB0000000001\r\nSerialNumEnd=AB0000009999\r\nSerialNumMask=AB##########\r\n"
      "SerialNumLength=12\r\n";
  const std::string param = "[General Info]\r\nModelName=Old Model\r\n";
  const struct {
    const char* failing;  // the name of the file whose writes fail
    int error;
    std::string path;  // as the message names it
    const char* errorText;
    const char* serialShown;
    const char* modelShown;
  } cases[] = {
      {"SATA_Setting.ini", ENOSPC, GetSataSettingPath(), "28 (No space left on device)", "AB0000000001", "New Model"},
      {"param.ini", EIO, ".\\param.ini", "5 (Input/output error)", "AB0000000500", "Old Model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    WriteHost("drive_c/SATA_Setting.ini", rule);
    WriteHost("param.ini", param);
    plat::InvalidateProfileCache();
    CPropertyPage_QXMP page;
    Open(page);
    sink_->Clear();
    std::optional<testsupport::WriteFaults> faults;
    answer_ = [&](QDialog& dialog) {
      auto* sn = qobject_cast<CSnSettingDlg*>(&dialog);
      if (!sn) return int(QDialog::Rejected);
      sn->show();
      sn->BeginEdit()->setText("AB0000000500");
      sn->ModelEdit()->setText("New Model");
      faults.emplace();  // from the OK on
      faults->Fail(c.failing, c.error);
      QTest::mouseClick(sn->OkButton(), Qt::LeftButton);
      return sn->result();
    };
    QTest::mouseClick(page.SnEditButton(), Qt::LeftButton);
    faults.reset();
    const auto shown = sink_->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "A_x08 Write " + std::string(c.failing == std::string("param.ini") ? "param" : "SN") +
                                 " file-" + plat::ToHostPath(c.path) + " Failed, ErrorCode : " + c.errorText);
    EXPECT_EQ(page.SerialBox()->text().toStdString(), c.serialShown);
    EXPECT_EQ(page.ModelBox()->text().toStdString(), c.modelShown);
    EXPECT_EQ(Read(GetSataSettingPath(), "General Info", "SerialNum"), c.serialShown);
    EXPECT_EQ(Read(".\\param.ini", "General Info", "ModelName"), c.modelShown);
  }
}

// A slot's button opens its result dialog with the slot's report and the record of
// its last test: with none (no run yet) it shows no verdict, whatever texts the
// slot's status box holds. Space there asks for a single-slot run only at
// RDTResult. (MainPageRunTest shows a run's record in the dialog.)
TEST_F(MainPageDialogsTest, ASlotButtonOpensTheResultDialogAndItsGoOn) {
  for (const bool rdtResult : {false, true}) {
    SCOPED_TRACE(rdtResult ? "RDTResult" : "MP");
    WriteSettings(std::string("Language=1\r\nSlotNumber=8\r\nTestStation=") + (rdtResult ? "RDTResult" : "MP") +
                  "\r\n");
    opened_.clear();
    delays_.clear();
    CPropertyPage_QXMP page;
    Open(page);
    plat::ColorEditModel& box = *page.Slots().StatusBox(3);
    box.SetStateText("Fail");
    box.SetErrorCodeText("M_D10");
    box.SetErrorMessageText("Flash type mismatch");
    CTestMessageDlg* shown = nullptr;
    std::string report, folder, state, code, message;
    answer_ = [&](QDialog& dialog) {
      shown = qobject_cast<CTestMessageDlg*>(&dialog);
      if (!shown) return int(QDialog::Rejected);
      report = shown->m_strReportFile, folder = shown->m_strReportFolder;
      state = shown->m_strState, code = shown->m_strErrorCode, message = shown->m_strErrorMessage;
      EXPECT_EQ(shown->m_nSlot, 3);
      EXPECT_EQ(shown->m_bRdtResult, rdtResult);
      shown->show();
      // The go-on request, as Space at the burn-in result station makes it
      // (TestMessageDlgTest drives that key).
      shown->m_nGoOn = 1;
      shown->reject();
      return shown->result();
    };
    QTest::mouseClick(page.SlotButton(3), Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 1u);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(report, SlotReportPath(page.Bookkeeping().m_strLogFolder, ReadMacText(), 3));
    EXPECT_EQ(folder, ShownReportFolder(g_strToolFolder.Get(), page.Bookkeeping().m_strLogFolder));
    EXPECT_EQ(state, "") << "no record, no verdict: the box's texts are not read back";
    EXPECT_EQ(code, "");
    EXPECT_EQ(message, "");
    EXPECT_EQ(delays_, rdtResult ? std::vector<int>{1000} : std::vector<int>{});
  }
}

// With "Scan all ID" a slot opens the Flash ID dialog of the drive the slot table
// gives it, with the firmware name of the parameter file; a slot without a drive
// or switched off opens nothing.
TEST_F(MainPageDialogsTest, ScanAllIdOpensFlashIdOfTheSlotsDrive) {
  WriteHost("param.ini", "[Device Info]\r\nISP_MPBINCode=  MPBIN_A  \r\n");
  CPropertyPage_QXMP page;
  Open(page);
  SlotTable::Values drives{};
  drives[2] = 7;
  drives[5] = 9;
  page.Slots().Slots().Publish(drives);
  page.m_bSlotEnabled[4] = false;  // slot 5
  page.ScanAllIdCheck()->setChecked(true);
  std::vector<std::tuple<int, int, std::string>> flashId;
  answer_ = [&](QDialog& dialog) {
    if (auto* f = qobject_cast<CFlashIdDlg*>(&dialog)) flashId.emplace_back(f->m_nSlot, f->m_nPort, f->m_strLabel);
    return int(QDialog::Rejected);
  };
  for (int s : {2, 3, 5}) QTest::mouseClick(page.SlotButton(s), Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 1u);
  ASSERT_EQ(flashId.size(), 1u);
  EXPECT_EQ(flashId[0], std::make_tuple(2, 7, std::string("MPBIN_A")));
}

TEST(ShownReportFolder, JoinsTheProgramFolderAndTheCleanedReportsFolder) {
  EXPECT_EQ(ShownReportFolder("C:\\Tool\\", ".\\A1_LINE3\\MPlog"), "C:\\Tool\\A1_LINE3\\MPlog\\D_Reports\\");
  EXPECT_EQ(ShownReportFolder("C:\\Tool\\", ".\\Log\\\\Sub"), "C:\\Tool\\Log\\Sub\\D_Reports\\");
  EXPECT_EQ(ShownReportFolder("", ""), "\\D_Reports\\");
}

}  // namespace
