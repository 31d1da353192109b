// The dialogs the main page opens: a slot's result dialog or its Flash ID dialog,
// the error-code list and the serial-number settings.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>

#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"
#include "platform/Profile.h"
#include "run/RunState.h"
#include "run/SaveCheck.h"
#include "run/SlotOutcome.h"
#include "ui/mainpage/CErrorCodeListDlg.h"
#include "ui/mainpage/CFlashIdDlg.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"
#include "ui/mainpage/CSnSettingDlg.h"
#include "ui/mainpage/CTestMessageDlg.h"
#include "ui/mainpage/PageTexts.h"
#include "ui/mainpage/ToolSettings.h"

namespace mainpage {

namespace {

constexpr int kGoOnDelayMs = 1000;

// A runner, when set, stands in for exec(), and its return value is taken as the dialog's result
// code.
int RunModal(const CPropertyPage_QXMP::DialogRunner& runner, QDialog& dialog) {
  return runner ? runner(dialog) : dialog.exec();
}

// Takes the file as a parameter because the serial rule may be in the tool settings or in the SN
// file.
std::string SnText(const std::string& file, const char* key, const char* fallback) {
  return TrimText(plat::GetProfileString(kGeneralInfoSection, key, fallback, file, 255));
}

}  // namespace

// Opens the Flash ID dialog while the scan-all box is checked, otherwise the slot's result dialog.
// Slots count from 1, so arrays that start at 0 are read at slot - 1.
void CPropertyPage_QXMP::OpenSlotReport(int slot) {
  if (slot < 1 || slot > kGridSlots) return;
  if (scanAllId_->isChecked()) {
    // The slot table holds each slot's drive in both modes (the Scan's boards, or
    // the bridges' mapping).
    const int port = slots_->Slots().Get(slot);
    // A disabled slot or one without a drive (port 0) opens nothing.
    if (!m_bSlotEnabled[slot - 1] || port == 0) return;
    CFlashIdDlg dialog(this);
    dialog.m_nSlot = slot;
    dialog.m_nPort = port;
    dialog.m_strLabel = TrimText(recipe::Text("Device Info", "ISP_MPBINCode", 261));
    RunModal(runDialog_, dialog);
    return;
  }
  CTestMessageDlg dialog(this);
  dialog.m_nSlot = slot;
  dialog.m_strReportFile = SlotReportPath(bookkeeping_.m_strLogFolder, ReadMacText(), slot);
  dialog.m_strReportFolder = ShownReportFolder(g_strToolFolder.Get(), bookkeeping_.m_strLogFolder);
  // The slot's record, never the box's text; a slot under test has none yet.
  if (const std::optional<SlotOutcome> record = startRun_->SlotRecord(slot)) {
    const OutcomeTexts texts = DialogTexts(*record);
    dialog.m_strState = texts.state;
    dialog.m_strErrorCode = texts.code;
    dialog.m_strErrorMessage = texts.message;
  } else if (g_SlotState.Get(slot) == 2) {
    // Reached only without a record; a slot that is not under test either keeps the dialog's own
    // initial texts.
    dialog.m_strState = "Testing";
  }
  dialog.m_bRdtResult = m_nStation == kStationRDTResult;
  RunModal(runDialog_, dialog);
  // Only the RDT result station can go on to a new run from this dialog, and only when the dialog
  // asked for it.
  if (m_nStation != kStationRDTResult || dialog.m_nGoOn != 1) return;
  // A run may have begun while the dialog was open, so this is tested after it closes.
  if (g_bRunActive != 0 || runActive_ || startRun_->Running()) return;
  const auto goOn = [this] { OnAccelStart(); };
  // Without a delayedCall_ hook the timer is used with the page as its context, so the start is
  // dropped if the page is destroyed within the second.
  if (delayedCall_) delayedCall_(kGoOnDelayMs, goOn);
  else QTimer::singleShot(kGoOnDelayMs, this, goOn);
}

void CPropertyPage_QXMP::OnBnClickedErrorList() {
  CErrorCodeListDlg dialog(this);
  RunModal(runDialog_, dialog);
}

// Fills the dialog from the serial rule and the parameter file, writes the accepted values back,
// and then refreshes the model and serial boxes. One file, chosen here, serves for reading the
// rule, saving it and reading it again after a failure.
void CPropertyPage_QXMP::OnBnClickedEdit() {
  const std::string file = ReadToolInt("UseLocalSN", 0) != 0 ? std::string(kToolSettingPath) : bookkeeping_.m_strSnFile;
  CSnSettingDlg dialog(this);
  dialog.m_strBeginSerial = SnText(file, "SerialNum", "00000000000000000001");
  dialog.m_strEndSerial = SnText(file, "SerialNumEnd", "99999999999999999999");
  dialog.m_strSerialMask = SnText(file, "SerialNumMask", "####################");
  dialog.m_nSnLength = std::atoi(SnText(file, "SerialNumLength", "20").c_str());
  dialog.m_bAddDate = SnText(file, "SerialNumAddDate", "0") != "0";
  dialog.m_nDateType = std::atoi(SnText(file, "SerialNumDateType", "0").c_str());
  dialog.m_nDatePosition = std::atoi(SnText(file, "SerialNumDatePos", "1").c_str());
  const std::string param = g_strParamIniPath.Get();
  dialog.m_strModelName = TrimText(recipe::Text("General Info", "ModelName", 255));
  dialog.m_strFwName = TrimText(recipe::Text("Options", "Set Firmware Name", 255));
  dialog.m_bShowFwName = true;
  // Cancelling leaves before the first write, so files and boxes stay unchanged.
  if (RunModal(runDialog_, dialog) != QDialog::Accepted) return;

  // Every write is made; the first that failed is shown once they are done.
  CSaveCheck check;
  // Notes the result of each write without stopping, so one file that cannot be written does not
  // keep the others from being saved.
  auto write = [&check](const std::string& path, const char* what, const char* section, const char* key,
                        const std::string& value) {
    check.Note(plat::WritePrivateProfileString(section, key, value.c_str(), path.c_str()), what, path);
  };
  // The rule goes into the shared file in one locked write: a run never reads half of it.
  check.Note(
      plat::EditProfileFile(file,
                            [&](plat::ini::IniDocument& doc) {
                              doc.Set(kGeneralInfoSection, "SerialNum", dialog.m_strBeginSerial);
                              doc.Set(kGeneralInfoSection, "SerialNumEnd", dialog.m_strEndSerial);
                              doc.Set(kGeneralInfoSection, "SerialNumMask", dialog.m_strSerialMask);
                              // Numbers and the flag are stored as text, the form in which the
                              // atoi calls and the test against "0" above read them back.
                              doc.Set(kGeneralInfoSection, "SerialNumLength", std::to_string(dialog.m_nSnLength));
                              doc.Set(kGeneralInfoSection, "SerialNumAddDate", dialog.m_bAddDate ? "1" : "0");
                              doc.Set(kGeneralInfoSection, "SerialNumDateType", std::to_string(dialog.m_nDateType));
                              doc.Set(kGeneralInfoSection, "SerialNumDatePos", std::to_string(dialog.m_nDatePosition));
                              return true;
                            }),
      "SN", file);
  // The last serial goes to the SN file even when UseLocalSN keeps the rule itself in the tool
  // settings.
  write(bookkeeping_.m_strSnFile, "SN", "Global_Setting", "Last SN", dialog.m_strBeginSerial);
  const std::string master = ReadToolText("IniFilePath", 260);
  write(param, "param", "General Info", "ModelName", dialog.m_strModelName);
  write(param, "param", "Options", "Set Firmware Name", dialog.m_strFwName);
  // The chosen master gets the same two names as the working file. Without this, selecting the
  // parameter file again would copy the old names back over them. An empty path means that no
  // master is chosen.
  if (!master.empty()) {
    write(master, "param", "General Info", "ModelName", dialog.m_strModelName);
    write(master, "param", "Options", "Set Firmware Name", dialog.m_strFwName);
  }
  // Dropped after the last write, so that the reads below get what the files now hold, also when
  // some of the writes failed.
  plat::InvalidateProfileCache();
  ShowSaveFailure(check.Failure());
  const bool barcode = plat::GetPrivateProfileInt("Options", "UseBarCode", 0, file.c_str()) == 1;
  // With every write done, the dialog's values are what the files hold and can be shown without
  // reading them again.
  if (check.Ok()) {
    model_->setText(QString::fromStdString(dialog.m_strModelName));
    serial_->setText(barcode ? QString("Using Barcode!") : QString::fromStdString(dialog.m_strBeginSerial));
    return;
  }
  // Nothing is shown as saved that was not: the boxes show what the files hold.
  const std::string heldModel = TrimText(recipe::Text("General Info", "ModelName", 255));
  const std::string heldSerial = SnText(file, "SerialNum", "0000000000000000001");
  model_->setText(QString::fromStdString(heldModel));
  // In barcode mode the box shows the notice in place of a serial, whether the save succeeded or
  // not.
  serial_->setText(barcode ? QString("Using Barcode!") : QString::fromStdString(heldSerial));
}

}  // namespace mainpage
