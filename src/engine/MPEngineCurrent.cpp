// Normal-mode current check: the drive's idle supply current against the recipe
// limit, logged to the slot's current log.
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"

bool CMPEngine::CheckNormalModeCurrent(int logKind) {
  const int limit = recipe::Number("General Info", "MaxCurrent");
  double mA = 0;
  if (!GetIdleCurrent(mA)) return FailAsStep('I');
  if (m_StatStandBy && m_RdtStationForCurrent) m_Drive.standByCurrentText = FormatText("%.2f", mA);

  if (logKind == 0) {
    // A current equal to the limit passes.
    if (!(limit >= mA)) {
      SetError("M_I16", FormatText("Device Normal mode Current Over Spec Current, Current= %.2f mA (setting= %d mA)",
                                   mA, limit));
      WriteFailReport();
      return false;
    }
    WriteReport(FormatText("Check Device Normal mode Current= %.2f mA", mA), true);
  }
  AppendCurrentLog(FormatText("%.2f\r\n", mA), logKind);
  return true;
}

void CMPEngine::KeepWriteReadCurrent() {
  if (!m_StatWR || !m_RdtStationForCurrent) return;
  double mA = 0;
  GetMaxCurrent(mA);
  m_Drive.wrCurrentText = FormatText("%.2f", mA);
  m_RdtStationForCurrent = 0;
}
