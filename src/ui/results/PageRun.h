// What the result pages' worker runs share: the request a page hands its worker
// (drive, slot, run folder, the progress and status models the page paints), the
// run folder and report names the pages form, and the outcome texts.
#pragma once

#include <string>

#include "engine/ProgressTarget.h"
#include "platform/ColorEditModel.h"

class CMPEngine;

namespace results {

struct PageRunSetup {
  int deviceIndex = -1;  // the engine's port
  int slotNo = 0;
  std::string rootFolder;  // ".\<work order>_<computer>\<suffix>"
  CProgressTarget* progress = nullptr;
  plat::ColorEditModel* status = nullptr;
};

// The work order: g_strWorkingNo, or when it is empty [General Info] WorkingNo of the
// working parameter file, trimmed.
std::string PageWorkOrder();
// ".\%s_%s\%s" of the work order, the computer name and `suffix`.
std::string PageRootFolder(const std::string& suffix);
// "%s\D_Reports\%s_%d_Report.txt" of the root folder, the PC's MAC address
// (".\PC_MAC_Address.txt" [PC Info] MAC_Address, trimmed; the computer name when
// empty) and the slot number: the device report the slot's engine writes.
std::string PageReportPath(const std::string& rootFolder, int slotNo);

// Makes the run folder's report and fail-log folders, which the engine writes into
// but does not make.
void MakeRunFolders(const std::string& rootFolder);

// "Fail, <number text of code>, <message>".
std::string FailText(const std::string& code, const std::string& message);
// The same with the engine's error code and message.
std::string EngineFailText(const CMPEngine& engine);

inline void SetProgress(const PageRunSetup& setup, int position) {
  if (setup.progress) setup.progress->SetPos(position);
}
inline void ShowOutcome(const PageRunSetup& setup, const std::string& text) {
  if (setup.status) setup.status->SetText(text);
}

}  // namespace results
