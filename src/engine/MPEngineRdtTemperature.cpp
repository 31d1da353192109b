// Burn-in readout, temperature phase: the temperature-and-time log as report lines
// and the temperature CSV, the burn-in info record found in the log area, and the
// burn-in result codes that end the readout.
#include <cstring>

#include "device/ByteOrder.h"
#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "engine/EngineFacts.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/RdtReadout.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/RdtLogScan.h"
#include "platform/Paths.h"

namespace {
constexpr const char* kTemperatureColumns = "Cycle,Step,Temp1,Temp2,Temp3,Temp4,Temp5,Temp6,Time(ms)";
}

bool RdtReadout::TemperaturePhase() {
  std::vector<uint8_t> log;
  if (!ReadLog(0, temperatureSectors, log, "Issue Get_RDT_Temperature_Time_Log command Failed !!")) return false;
  RdtCsvFile csv;
  if (saveCsv) {
    const std::string path = CsvPath("Temperature");
    if (!csv.Open(CsvFolder("Temperature"), path, e))
      return Fail("A_T08", FormatText("Open Temperature Save File: %s Failed!!!", plat::ShownPath(path).c_str()));
    csv.Line(CsvHeader());
    csv.Line(kTemperatureColumns);
  }
  Report("Temperature_Time Log:");
  Report(kTemperatureColumns);
  const rdtscan::TemperatureLog scan = rdtscan::ScanTemperatureLog(log, dramOnly);
  for (const std::string& row : scan.rows) {
    csv.Line(row);
    Report(row);
  }
  temperatureAny = scan.anyRecord;
  flashTestMs = scan.longestMs;
  // The burn-in's verdict is its info record: a log without it (or without its end
  // mark) was read back blank or cut short, and says nothing of the burn-in. A run
  // still under way writes its record at its end; its readout fails as in progress.
  if (!scan.infoAt) {
    if (inProgress) return true;
    csv.Close();
    return Fail("S_T13", "[end]Temperature_Time Log has no RDT Info record!!!");
  }

  namespace i = rdtinfo;
  uint8_t record[i::kSize];
  std::memcpy(record, log.data() + *scan.infoAt, sizeof record);
  const uint16_t ceMap = byteorder::GetLe16(record + i::kCeMap);
  if (dynamicCe) {
    record[i::kFlags] |= i::kFlagDynamicCe;
    e.m_RdtCeMap = ceMap;
  }
  if (rdtInfo != nullptr) std::memcpy(rdtInfo, record, sizeof record);
  Report(FormatText("Get CE Map=%x, bIsDynamicCE=%d", ceMap, dynamicCe ? 1 : 0));
  for (const std::string& line : rdtscan::RdtInfoLines(record)) Report(line);
  EngineFacts::Drive(e).rdtResultCode = record[i::kResult];
  switch (record[i::kResult]) {
    case i::kResultTimeOut: {
      const int limit = recipe::Number("RDT", "TimeOutLimit_QX");
      const int seconds = static_cast<int>(flashTestMs / 1000);
      csv.Close();
      return Fail("I_T52", limit != 0 ? FormatText("e_RDT_RESULT_FLH_TEST_TIME_OUT,  total %d seconds,  "
                                                   "TimeOutLimit %d seconds",
                                                   seconds, limit)
                                      : FormatText("e_RDT_RESULT_FLH_TEST_TIME_OUT,  total %d seconds", seconds));
    }
    case i::kResultBadBlockOver:
      csv.Close();
      return Fail("I_T53", FormatText("e_RDT_RESULT_FLH_TEST_BB_OVER, Bad Block Number = %u",
                                      byteorder::GetLe32(record + i::kBadBlocks) / 256));
    // The burn-in found flash IDs other than the recipe's, or fewer flashes: the
    // drive is not the one it was built as, whatever its logs say.
    case i::kResultFlashIdError: csv.Close(); return Fail("I_T55", "RDT_RESULT_FLH_ID_ERROR");
    case i::kResultFlashIdMissing: csv.Close(); return Fail("I_T55", "RDT_RESULT_FLH_ID_MISS_ERROR");
    case i::kResultSystemBlock:
      csv.Close();
      return Fail("I_T54", FormatText("e_RDT_RESULT_SYS_BlK_ERROR, error code = %d", record[i::kResult]));
    default: break;
  }
  if (!scan.ended && !inProgress) {
    csv.Close();
    return Fail("S_T13", "[end]Temperature_Time Log has no end mark!!!");
  }
  return true;
}
