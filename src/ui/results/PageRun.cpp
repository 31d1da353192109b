/*
 * Derives a run's folder and report path from the work order, computer and slot, so that a run and
 * a later "Open File" arrive at the same file, and formats failure texts.
 */
#include "ui/results/PageRun.h"

#include "device/ErrorCodeTable.h"
#include "device/FolderHelpers.h"
#include "device/Globals.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"

namespace results {

std::string PageWorkOrder() {
  std::string workOrder = g_strWorkingNo.Get();
  // The work order in memory goes first; the stored parameter is read only when that is empty.
  if (workOrder.empty()) workOrder = TrimText(ParamString("General Info", "WorkingNo", "", 250));
  return workOrder;
}

std::string PageRootFolder(const std::string& suffix) {
  return FormatText(".\\%s_%s\\%s", PageWorkOrder().c_str(), plat::ComputerName().c_str(), suffix.c_str());
}

std::string PageReportPath(const std::string& rootFolder, int slotNo) {
  std::string mac = TrimText(plat::GetProfileString("PC Info", "MAC_Address", "", ".\\PC_MAC_Address.txt", 20));
  // The computer name stands in when no address is stored. Slot 3 on "PC7" then gives
  // "PC7_3_Report.txt" under D_Reports.
  if (mac.empty()) mac = plat::ComputerName();
  return FormatText("%s\\D_Reports\\%s_%d_Report.txt", rootFolder.c_str(), mac.c_str(), slotNo);
}

void MakeRunFolders(const std::string& rootFolder) {
  MakeDirectoryPath(rootFolder + "\\D_Reports\\");
  MakeDirectoryPath(rootFolder + "\\Fail_Log\\");
}

std::string FailText(const std::string& code, const std::string& message) {
  return FormatText("Fail, %s, %s", FormatErrorCode(code).c_str(), message.c_str());
}

std::string EngineFailText(const CMPEngine& engine) { return FailText(engine.Result().code, engine.Result().message); }

}  // namespace results
