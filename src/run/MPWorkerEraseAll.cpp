// The erase-all operation of the EraseAll station: the drive to its boot code, the
// MP image into program RAM, the flash IDs, then every block erased and a new
// bad-block table built by the station's erase type.
#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "run/MPWorker.h"
#include "run/OperationRules.h"

// Steps run in a fixed order and the first failure returns through a failure end, which concludes
// the test and releases the volume locked here. The erase settings are checked only after the
// flash IDs, but still before any block is erased.
bool CMPWorker::DoEraseAll() {
  CMPEngine& e = *m_pEngine;
  const bool polling = recipe::Number("Options", "use_polling") == 1;
  BeginOperation();
  LockVolumeForOperation();
  SetProgress(5);

  if (TesterMode() && !e.OpenTesterSession(1)) return SessionOpenFailed();
  SetProgress(15);
  if (!e.CheckICVer()) return FailWithOwnCode("I_V01", "IC ver error!!");
  LookUpMarksLeft();

  if (!e.ChkRC(4, false, true, "")) return OperationFailed();
  if (e.Drive().running.romMode) ReportLine("ROM mode");
  else if (e.Drive().running.bootMode) ReportLine("Boot mode");

  // A drive in neither ROM nor burn mode skips both branches and meets only the check below.
  if (e.Drive().running.romMode) {
    if (!e.ForceToBootCode()) return OperationFailed();
  } else if (e.Drive().running.burnMode) {
    if (!e.JumpToBootCode()) return FailWithReport();
  }
  if (!e.ChkRC(0, false, true, "")) return OperationFailed();
  if (!e.ISPProgramPRAM(false, "")) return OperationFailed();
  SetProgress(20);
  if (!e.CheckFlashID(false, true)) return FailWithReport();

  const std::string section = GetStationFolderName(m_TestStation);
  const std::string eraseText = TrimText(recipe::station::Text(m_TestStation, "EraseType", 3));
  bool valid = true;
  // A valid text that yields no type falls back to 0x0B; an invalid one is refused before the
  // fallback is used.
  uint8_t eraseType = oprules::ParseEraseType(eraseText, valid).value_or(0x0B);
  if (!valid) return FailWithOwnCode(oprules::kBadEraseTypeCode, oprules::BadEraseTypeMessage(eraseText, section));
  // Replaces even a valid EraseType with 9, but a bad text has already failed the slot.
  if (recipe::station::Number(m_TestStation, "ForceToErase") != 0) eraseType = 9;

  if (recipe::Number("Options", "SkipCEMapAtEraseALl") == 0) {
    const uint16_t map = UiCeMap();
    // Only the low 16 bits count: "1000F" gives 0x000F, while "10000" gives 0 and sets no map.
    if (map != 0) e.SetDynamicCEMap(map, false);
  }
  if (!e.EraseAllBlock(eraseType, 1, m_pProgress, 70, polling)) return OperationFailed();

  if (TesterMode() && !e.PowerResetCard(true)) {
    // Must precede OperationFailed, which copies the engine's code out.
    e.ReplaceErrorStepLetter('I');
    return OperationFailed();
  }
  if (!e.ChkRC(0, false, true, "")) return OperationFailed();
  SetProgress(90);
  return OperationPassedWith(FormatText("Erase Progress OK, Total take(sec): %.3f sec.", OperationSeconds()), false, 1,
                             "Pass");
}
