// Reports and logs: the slot's device report with its START block, step lines,
// fail sections and END line; the error-log entry, the Fail_Log copy and the
// SATA_RecordSN.ini records of a failure or pass; the current logs, buffer dumps
// and the status-box text.
//
// Report lines carry no time stamp; the stamp "[yyyy-mm-dd hh:mm:ss]" belongs to
// the keys of the error log and the serial-number record.
#include <algorithm>
#include <functional>
#include <string>

#include "device/DriveCommand.h"
#include "device/ErrorCodeTable.h"
#include "device/StationHelpers.h"
#include "device/layouts/BoardReplyLayout.h"
#include "device/layouts/IdentifyLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/ReportFileWriter.h"
#include "engine/rules/SafeFileName.h"
#include "engine/rules/TesterVersion.h"
#include "platform/Clock.h"
#include "platform/ColorEditModel.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

const std::string kStarLine = std::string(60, '*') + "\r\n";

std::string TimeKey(const plat::CalendarTime& t) {
  return FormatText("[%02d-%02d-%02d %02d:%02d:%02d]", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The n-th key of an entry of time `t` that is added beside the earlier entries of
// the slot (plat::AddProfileString): its time stamp stepped on n seconds, so that
// an entry of a second that holds one of the slot's already is kept in the form
// every reader of the file knows.
std::function<std::string(int)> SteppedKey(const plat::CalendarTime& t,
                                           std::function<std::string(const std::string& stamp)> form) {
  return [t, form = std::move(form)](int n) { return form(TimeKey(plat::SecondsLater(t, n))); };
}

}  // namespace

std::string CMPEngine::DeviceReportPath() const {
  return FormatText("%s\\%s_%d_Report.txt", m_ReportFolder.c_str(), SafeFileNamePart(m_Slot.pcName).c_str(),
                    m_Slot.slotNo);
}

std::string CMPEngine::FailCopyPath() const {
  return FormatText("%s\\Fail_Log\\%s(fail)_%d.txt", m_RootFolder.c_str(), SafeFileNamePart(RecordSerial()).c_str(),
                    m_Slot.slotNo);
}

void CMPEngine::NoteReportedSerial(const uint8_t* identifyPage) {
  std::string serial = identify::TrimmedText(identifyPage, identify::kSerial);
  if (!serial.empty()) m_Drive.reportedSerial = std::move(serial);
}

std::string CMPEngine::RecordWriteMessage(const char* what, const std::string& path) {
  return FormatText("Write %s file-%s Failed, ErrorCode : %s", what, plat::ShownPath(path).c_str(),
                    plat::WriteErrorText(plat::LastWriteError()).c_str());
}

bool CMPEngine::CheckRecordWrite(bool written, const char* what, const std::string& path) {
  if (!written && m_RecordWriteFailure.empty()) m_RecordWriteFailure = RecordWriteMessage(what, path);
  return written;
}

bool CMPEngine::FailRecordWrite(const char* what, const std::string& path) {
  const std::string message = RecordWriteMessage(what, path);
  if (m_RecordWriteFailure.empty()) m_RecordWriteFailure = message;
  SetError("A_x08", message);
  return false;
}

std::string CMPEngine::RecordWriteFailure() const {
  if (!m_RecordWriteFailure.empty()) return m_RecordWriteFailure;
  if (const auto& failure = m_ReportWriter->FirstFailure()) {
    return FormatText("Write report file-%s Failed, ErrorCode : %s", plat::ShownPath(failure->path).c_str(),
                      plat::WriteErrorText(failure->error).c_str());
  }
  return {};
}

void CMPEngine::WriteReport(const std::string& line, bool indented) {
  const std::string path = DeviceReportPath();
  CReportFileWriter& writer = *m_ReportWriter;

  if (line == "START") {
    // The report of this test begins here: a line that could not be added to an
    // earlier one is no part of it.
    writer.ForgetFailure();
    ForgetSerialNumber();
    m_Drive.reportedSerial.clear();
    m_FailureRecorded = false;
    m_StopReported = false;
    m_PassRecordKey.clear();
    plat::CalendarTime t = plat::LocalTime();
    writer.WriteTextToNewFile(path, kStarLine);
    writer.AppendTextToFile(path, FormatText("Day: (%4d\\%2d\\%2d) Time: (%2d:%2d:%2d)  SlotNo:%d\r\n", t.year, t.month,
                                             t.day, t.hour, t.minute, t.second, m_Slot.slotNo));
    std::string version = recipe::tool::Text("BuildVersion", 256);
    std::string mpBinType = recipe::Text("Flash Info", "Flh_MPBinType");
    std::string rdtBinType = recipe::Text("Flash Info", "Flh_RDTBinType");
    writer.AppendTextToFile(path, FormatText("MP ver:%s    ", version.c_str()) +
                                      FormatText("MPBinType:%s    ", mpBinType.c_str()) +
                                      FormatText("RDTBinType:%s\r\n", rdtBinType.c_str()));
    const std::string& station = m_Slot.stationText;
    int checkRdtTable = recipe::station::Number(m_Slot.stationCode, "Check_RDT_Table");
    writer.AppendTextToFile(path,
                            FormatText("Test Station:%s  Check RDT Table:%d\r\n", station.c_str(), checkRdtTable));
    std::string iniFile = recipe::tool::Text("IniFilePath", 260);
    if (iniFile.empty()) iniFile = "param.ini";
    writer.AppendTextToFile(path, FormatText("INI file:%s\r\n", iniFile.c_str()));
    writer.AppendTextToFile(path, kStarLine);
    return;
  }

  if (line == "END") {
    plat::CalendarTime t = plat::LocalTime();
    writer.AppendTextToFile(path, FormatText("[ End ] Time: (%2d:%2d:%2d) \r\n", t.hour, t.minute, t.second));
    // The pass's entry names the serial its records name (RecordSerial).
    if (!RecordSerial().empty()) {
      const std::optional<std::string> key =
          plat::AddProfileString(PassRecordSection(), SteppedKey(t, [](const std::string& stamp) { return stamp; }),
                                 RecordSerial(), m_RecordSnIniPath);
      if (CheckRecordWrite(key.has_value(), "serial record", m_RecordSnIniPath)) m_PassRecordKey = *key;
    }
    return;
  }

  if (indented) writer.AppendTextToFile(path, FormatText("   %s \r\n", line.c_str()));
  else writer.AppendTextToFile(path, FormatText("[ Success ] %s \r\n", line.c_str()));
  m_ReportPath = path;
}

std::string CMPEngine::PassRecordSection() const { return FormatText("Tester-%d PASS", m_Slot.slotNo); }

void CMPEngine::TakeBackPassRecord() {
  if (m_PassRecordKey.empty()) return;
  CheckRecordWrite(plat::WritePrivateProfileString(PassRecordSection().c_str(), m_PassRecordKey.c_str(), nullptr,
                                                   m_RecordSnIniPath.c_str()),
                   "serial record", m_RecordSnIniPath);
  m_PassRecordKey.clear();
}

void CMPEngine::WriteFailReport() {
  // A step that fails once the run's stop came may have had its wait cut short by
  // it: the report says the stop, and the slot's code is the stop's, never the
  // device's. The take-back of marks runs on whatever the run's stop says.
  if (StopRequested() && !m_TakingBackMarks) {
    ReportStop();
    return;
  }
  WriteFailSection();
  // A slot found without a drive holds none: the slot's report keeps the section,
  // the error log, the fail copy and the serial record get nothing. Nor does a step
  // of taking back the marks of a failure already recorded.
  if (NoDriveCode(m_Result.code) || m_TakingBackMarks) return;
  WriteFailRecords();
}

void CMPEngine::ReportStop() {
  SetError(kStoppedCode, kStoppedMessage);
  if (m_StopReported) return;
  m_StopReported = true;
  WriteFailSection();
}

void CMPEngine::WriteFailSection() {
  const std::string path = DeviceReportPath();
  CReportFileWriter& writer = *m_ReportWriter;

  uint32_t lastError = 0;
  m_Command->GetLastCommand(m_LastCdb, lastError);
  m_LastOsError = static_cast<int>(lastError);

  writer.AppendTextToFile(path, FormatText("[ Fail ]  Error Message : %s \r\n", m_Result.message.c_str()));
  plat::CalendarTime t = plat::LocalTime();
  const std::string codeText = FormatErrorCode(m_Result.code);
  writer.AppendTextToFile(path, FormatText("             Error Code : %s \r\n", codeText.c_str()));
  // The first twelve bytes of the last command block.
  std::string command = "             AP Command : ";
  for (int i = 0; i < 12; ++i) command += FormatText("%s[%x]", i == 0 ? "" : "-", m_LastCdb[i]);
  writer.AppendTextToFile(path, command + " \r\n");
  writer.AppendTextToFile(path, FormatText("             OS LastError : [ %d ] \r\n", m_LastOsError));

  // After a semaphore time-out (121) the board is not asked again.
  if (m_LastOsError != 121) {
    uint8_t state = 0;
    uint32_t word = 0;
    GetCardState(state, word, false);
    // The register bytes of the board's form, as received in either mode.
    const uint8_t* r = m_CardDetectReply.bytes.data() + carddetect::kRegisters;
    writer.AppendTextToFile(path, FormatText("             ATA Reg:[%x][%x][%x][%x][%x][%x]\r\n", r[boardregs::kError],
                                             r[boardregs::kCount], r[boardregs::kLbaLow], r[boardregs::kLbaMid],
                                             r[boardregs::kLbaHigh], r[boardregs::kDevice]));
  }
  writer.AppendTextToFile(path, FormatText("[ Error End ] Time: (%2d:%2d:%2d) \r\n", t.hour, t.minute, t.second));

  if (m_Result.code == "I_I24") {
    std::fill(m_PageBuffer, m_PageBuffer + testerpage::kBytes, 0);
    if (m_Command->ReadUSBPage(m_PageBuffer, testerpage::kBytes)) {
      const TesterPage page = TesterPage::Decode(m_PageBuffer);
      writer.AppendTextToFile(path, "[ Debug Message ] \r\n");
      switch (page.testerType) {
        case 1: writer.AppendTextToFile(path, "     2.5\" 5V Tester \r\n"); break;
        case 2: writer.AppendTextToFile(path, "     1.8\" 3.3V Tester \r\n"); break;
        case 3: writer.AppendTextToFile(path, "     SATA V2.5, 5V+3.3V Tester \r\n"); break;
        case 4: writer.AppendTextToFile(path, "     SATAIII V3.x, 5V+3.3V Tester \r\n"); break;
        default: break;
      }
      m_Slot.board.fwVersion = TrimText(m_Slot.board.fwVersion);
      if (TesterFwReportsPageInfo(m_Slot.board.fwVersion)) {
        writer.AppendTextToFile(path, FormatText("     USB Gen_%d, SATA Gen_%d, SATA Power_On: %d  \r\n",
                                                 page.usbGeneration, page.sataGeneration, page.sataPowerOn));
      }
    }
  }

  m_WorkText.clear();
}

bool CMPEngine::NoDriveCode(const std::string& code) { return code == "P_A01" || code == "P_x01"; }

// Each failure's records are added beside those of the slot's earlier failures,
// never over them: an entry whose key (the second, slot and serial) is taken
// already takes the first free second after it (SteppedKey), a fail copy whose
// name is taken the first free "(n)" before its ".txt" (plat::AddProfileString,
// plat::CopyFileUnderFreeName).
void CMPEngine::WriteFailRecords() {
  const std::string path = DeviceReportPath();
  const std::string codeText = FormatErrorCode(m_Result.code);
  const plat::CalendarTime now = plat::LocalTime();
  const std::string serial = RecordSerial();
  const int slotNo = m_Slot.slotNo;
  m_FailureRecorded = true;
  CheckRecordWrite(
      plat::AddProfileString("Error List",
                             SteppedKey(now,
                                        [&](const std::string& stamp) {
                                          return FormatText("%s   SlotNo:%02d   SN:%s", stamp.c_str(), slotNo,
                                                            serial.c_str());
                                        }),
                             FormatText(" %s:%s", codeText.c_str(), m_Result.message.c_str()), m_ErrorLogPath)
          .has_value(),
      "error log", m_ErrorLogPath);

  const std::string failCopy = FailCopyPath();
  CheckRecordWrite(plat::CopyFileUnderFreeName(path, failCopy).has_value(), "fail copy", failCopy);

  CheckRecordWrite(
      plat::AddProfileString(FormatText("Port-%d Error", slotNo),
                             SteppedKey(now, [](const std::string& stamp) { return stamp; }), serial, m_RecordSnIniPath)
          .has_value(),
      "serial record", m_RecordSnIniPath);
}

void CMPEngine::AppendCurrentLog(const std::string& line, int kind) {
  const char* suffix = nullptr;
  switch (kind) {
    case 0: suffix = "IdleCurrent"; break;
    case 1: suffix = "WRCurrent"; break;
    case 3: suffix = "BurnIn"; break;
    default: return;
  }
  std::string name = FormatText("%s%d_%s.txt", m_CurrentLogFolder.c_str(), m_Slot.slotNo, suffix);
  if (plat::FileExists(name)) m_ReportWriter->AppendTextToFile(name, line);
  else m_ReportWriter->WriteTextToNewFile(name, line);
}

bool CMPEngine::SaveBufferToFile(const std::string& name, const void* buffer, int length) {
  size_t size = (length > 0 && buffer) ? static_cast<size_t>(length) : 0;
  if (!plat::WriteNewFile(name, buffer, size)) {
    SetError("A_x08", FormatText("Open saving file-%s Failed", plat::ShownPath(name).c_str()));
    return false;
  }
  return true;
}

bool CMPEngine::AppendTextFile(const std::string& path, const std::string& line) {
  bool written = plat::FileExists(path) ? plat::AppendToFile(path, line) : plat::WriteNewFile(path, line);
  if (!written) {
    SetError("A_x08", "Open save file Failed.");
    return false;
  }
  return true;
}

void CMPEngine::SetSlotStatusText(const std::string& line, bool numberOnly) {
  if (!m_StatusWnd) return;
  m_StatusWnd->SetTextSize(20, 10);
  m_StatusWnd->SetStatusColors(0x000000, 0x00FFFF);
  std::string text = numberOnly ? FormatText("%d", m_Slot.slotNo) : FormatText("%d", m_Slot.slotNo) + "*" + line;
  m_StatusWnd->SetText(text);
  m_StatusWnd->Invalidate();
}
