// Burn-in readout, DRAM phase and the closing checks: the DRAM (SDR) log as report
// lines and the DDR CSV, the DRAM verdict, the total burn-in time and the total
// later-bad limit.
#include "engine/EngineFacts.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/RdtReadout.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/RdtLogScan.h"
#include "platform/Paths.h"

namespace {
constexpr const char* kDramColumns = "Cycle,Step,Temp,Results,Time(ms)";
}

bool RdtReadout::DramPhase() {
  Report("");
  if (dramSectors == 0) return true;
  std::vector<uint8_t> log;
  if (!ReadLog(2, dramSectors, log, "Issue Get_RDT_SDR_Log command Failed !!")) return false;
  RdtCsvFile csv;
  if (saveCsv) {
    const std::string path = CsvPath("DDR");
    if (!csv.Open(CsvFolder("DDR"), path, e))
      return Fail("A_T08", FormatText("Open SDR Save File: %s Failed!!!", plat::ShownPath(path).c_str()));
    csv.Line(CsvHeader());
    csv.Line(kDramColumns);
  }
  Report("DDR Log:");
  Report(kDramColumns);
  const rdtscan::DramLog scan = rdtscan::ScanDramLog(log);
  for (const std::string& row : scan.rows) {
    csv.Line(row);
    Report(row);
  }
  dramTimeMs = scan.timeMs;
  // A blank record, or no end mark, is a log read back blank: no DRAM verdict.
  if (scan.blankRecord) {
    FailVerdict("S_T13", FormatText("[end]SDR Log record %u is blank!!!", static_cast<unsigned>(*scan.blankRecord)));
    return true;
  }
  if (!scan.ended) {
    FailVerdict("S_T13", "[end]SDR Log has no end mark!!!");
    return true;
  }
  const bool skipDram = recipe::Number("RDT", "skip_DRAM") != 0;
  if (scan.anyRecord) {
    Report(FormatText("     SDR testing time= %d seconds", static_cast<int>(scan.timeMs / 1000)));
    if (!scan.allPassed) {
      if (skipDram) e.SetError("D_T07", "[end]SDR Testing Failed, replace it.");
      else FailVerdict("D_T07", "[end]SDR Testing Failed, replace it.");
    }
  } else {
    FailVerdict("S_T13", "[end] SDR Log is empty!!!");
    // With skip_DRAM the missing DRAM test does not count: the empty log's code stays.
    if (!skipDram) FailVerdict("D_T07", "[end]Don't do SDR Testing !!!");
  }
  return true;
}

bool RdtReadout::ClosingChecks() {
  if (!temperatureAny)
    return Fail("S_T13", FormatText("[end]CE_%d, Temperature_Time Log is empty!!!", e.Drive().ceCount));
  Report(FormatText("     Flash testing time= %d seconds", static_cast<int>(flashTestMs / 1000)));
  const int startWait = recipe::Number("RDT", "start_wait_time");
  const uint64_t totalMs = dramTimeMs + flashTestMs + static_cast<uint64_t>(startWait < 0 ? 0 : startWait);
  EngineFacts::Drive(e).rdtTotalSeconds = static_cast<uint32_t>(totalMs / 1000);
  Report("");
  Report(FormatText("RDT Total testing time= %s.", rdtscan::HoursMinutesSeconds(e.Drive().rdtTotalSeconds).c_str()));
  if (totalLaterSpec != 0 && totalLaterBad > static_cast<uint32_t>(totalLaterSpec)) {
    FailVerdict("F_T27", FormatText("[end]RDT Test Failed, Total Later Bad(%u) > Setting Spec.(%d)", totalLaterBad,
                                    totalLaterSpec));
  }
  return true;
}
