/*
 * Finds the language-file key for a control id and reads the caption stored under it. One
 * id-to-key table serves both the lookup and the list of controls to caption, so the two agree. A
 * caller walks CaptionedControlIds and passes each id to LoadCaptionText, or passes a selector to
 * get one of the two alternative texts.
 */
#include "ui/settings/PageCaptions.h"

#include <map>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Profile.h"

namespace settings {

namespace {

// The strings are looked up as they stand in the language file, so they must keep their spelling
// even where it differs from the built-in caption: 1579 uses IDC_CHECK_DBT but is captioned "Check
// && Keep RDT result".
const std::map<int, const char*>& Keys() {
  static const std::map<int, const char*> keys = {
      {1272, "IDC_BUTTON_MPBINCode"},
      {1275, "IDC_BUTTON_BurnInBINCode"},
      {1504, "IDC_BTN_INI_SAVE"},
      {1505, "IDC_BTN_INI_SAVEAS"},
      {1507, "IDC_BTN_INI_EDIT"},
      {1533, "IDC_CHECK_OnlyDoISP"},
      {1534, "IDC_CHECK_AutoSerial"},
      {1539, "IDC_CHECK_ForceErase"},
      {1540, "IDC_STATIC_Station"},
      {1541, "IDC_STATIC_TotalCap"},
      {1543, "IDC_CHECK_PutThermalSensor"},
      {1545, "IDC_STATIC_DDRSize"},
      {1547, "IDC_CHECK_BurnIn"},
      {1551, "IDC_CHECK_CheckBurnInMark"},
      {1553, "IDC_CHECK_SetSSDSize"},
      {1554, "IDC_STATIC_Speed"},
      {1559, "IDC_STATIC_SN"},
      {1561, "IDC_STATIC_DeviceSize"},
      {1568, "IDC_STATIC_BurnInFW"},
      {1569, "IDC_CHECK_IndustrialSpec"},
      {1570, "IDC_CHECK_CheckSelfBurnInTable"},
      {1573, "IDC_CHECK_SMART_C4"},
      {1574, "IDC_CHECK_SMART_C7"},
      {1575, "IDC_CHECK_RESET_SMART"},
      {1576, "IDC_CHECK_SKIP_SDR"},
      {1578, "IDC_CHECK_SMART_C2"},
      {1579, "IDC_CHECK_DBT"},
      {1580, "IDC_CHECK_ENABLE_SSC"},
      {1589, "IDC_STATIC_RDT"},
      {1601, "IDC_STATIC_RDT_Loop"},
      {1602, "IDC_CHECK_RDT_Cycle"},
      {1607, "IDC_CHECK_RDT_Cycle_SLC"},
      {1610, "IDC_STATIC_RDT_Loop_SLC"},
      {1641, "IDC_CHECK_UsePartialSize"},
      {1648, "IDC_STATIC_FWName"},
      {1762, "IDC_STATIC_ECC"},
      {1763, "IDC_STATIC_SLC_ECC"},
      {1766, "IDC_STATIC_STANDARD_SETTING"},
      {1768, "IDC_STATIC_WORKING_ORDER"},
      {1769, "IDC_STATIC_MODEL_NAME"},
      {1770, "IDC_STATIC_CONTROLLER"},
      {1771, "IDC_STATIC_UPGRADE_FW"},
      {1774, "IDC_STATIC_OTHER_SETTING"},
      {1777, "IDC_BTN_DETECT"},
      {1780, "IDC_BTN_MANUAL"},
      {1810, "IDC_STATIC_MAX_BAD"},
      {1811, "IDC_STATIC_RDT_MAX_BAD"},
      {1812, "IDC_STATIC_FLASH_INTERFACE"},
      {1813, "IDC_STATIC_MAX_CAP"},
      {1814, "IDC_STATIC_MIN_CAP"},
      {1815, "IDC_STATIC_RDT_ERASE_FAIL"},
      {1816, "IDC_STATIC_RDT_PROG_FAIL"},
      {1817, "IDC_STATIC_RDT_READ_FAIL"},
      {1818, "IDC_STATIC_FIXED_TEMP"},
      {1890, "IDC_STATIC_BOARD_TYPE"},
  };
  return keys;
}

}  // namespace

std::string CaptionKey(int id, int selector) {
  // The two special selectors win over the id, which is then ignored; any other selector value
  // falls through to the id's own key.
  if (selector == kCaptionCheckPcBurnInMark) return "STR_CheckPCBurnInMark";
  if (selector == kCaptionFixedSerialNum) return "STR_FixedSerialNum";
  const auto it = Keys().find(id);
  return it == Keys().end() ? "Unknown" : it->second;
}

const std::vector<int>& CaptionedControlIds() {
  // Filled once from the map, hence in ascending id order and without duplicates.
  static const std::vector<int> ids = [] {
    std::vector<int> v;
    for (const auto& [id, key] : Keys()) v.push_back(id);
    return v;
  }();
  return ids;
}

// For an id without a key this still reads the file, under the key "Unknown".
std::string LoadCaptionText(int id, int selector) {
  return TrimText(plat::GetProfileString(kCaptionSection, CaptionKey(id, selector), "", GetLanguageFilePath(), 260));
}

}  // namespace settings
