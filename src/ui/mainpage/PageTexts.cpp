/*
 * Builds the texts the main page shows, from a control id, a profile file or a log folder. Caption
 * lookup goes from id to key to language file, while the report functions only assemble strings
 * and check nothing on disk. A slot's report path joins the log folder and the text that names the
 * PC.
 */
#include "ui/mainpage/PageTexts.h"

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "ui/mainpage/RunBookkeeping.h"

namespace mainpage {

const char* CaptionKeyOfControl(int id) {
  static const struct {
    int id;
    const char* key;
  } kKeys[] = {{1272, "IDC_BTN_SCAN_QX"},        {1307, "IDC_BTN_Start_QX"},
               {1504, "IDC_BTN_RESETYEILD"},     {1529, "IDC_BTN_ERROR_LIST"},
               {1559, "IDC_STATIC_SN"},          {1560, "IDC_STATIC_MODELNAME"},
               {1680, "IDC_CHK_MAPPING_BY_HUB"}, {1681, "IDC_STATIC_MP_INFO"},
               {1682, "IDC_STATIC_YEILD"},       {1683, "IDC_STATIC_PASS"},
               {1684, "IDC_STATIC_FAIL"},        {1685, "IDC_STATIC_TOTAL"},
               {1693, "IDC_CHECK_LockIni_QX"},   {1765, "IDC_CHK_MAPPING_BY_DRIVE_NO"},
               {1766, "IDC_CHK_MAPPING_LOCK"},   {1767, "IDC_STATIC_SLOT_NUM"},
               {1769, "IDC_CHK_ScanAllID"},      {1807, "IDC_BTN_SN_SETTING"}};
  for (const auto& k : kKeys) {
    if (k.id == id) return k.key;
  }
  // An id outside the table still leads ReadMainCaption to look up the key "Unknown", so the
  // caption is empty unless the language file holds that key.
  return "Unknown";
}

std::string ReadMainCaption(int id) {
  return TrimText(plat::GetProfileString(kMainCaptionSection, CaptionKeyOfControl(id), "", GetLanguageFilePath(), 259));
}

std::string ReadMacText() {
  const std::string mac = TrimText(plat::GetProfileString("PC Info", "MAC_Address", "", kPcMacFilePath, 20));
  return mac.empty() ? plat::ComputerName() : mac;
}

std::string SlotReportPath(const std::string& logFolder, const std::string& macText, int slot) {
  return FormatText("%s\\D_Reports\\%s_%d_Report.txt", logFolder.c_str(), macText.c_str(), slot);
}

std::string ShownReportFolder(const std::string& programFolder, const std::string& logFolder) {
  std::string folder = logFolder + "\\D_Reports\\";
  for (size_t at = folder.find(".\\"); at != std::string::npos; at = folder.find(".\\", at)) folder.erase(at, 2);
  // This pass follows the removal of ".\" so that it works on the final text: ".\Log\" first
  // becomes ".\Log\\D_Reports\", then "Log\\D_Reports\", then "Log\D_Reports\". The program folder
  // is put in front afterwards and stays as given.
  for (size_t at = folder.find("\\\\"); at != std::string::npos; at = folder.find("\\\\", at + 1)) folder.erase(at, 1);
  return programFolder + folder;
}

}  // namespace mainpage
