// The burn-in result operation of the RDTResult station: what the drive's own
// burn-in run left on it, judged (burn-in firmware) or counted from the bad-block
// table (normal firmware), shown as the pass text.
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/BbtRecords.h"
#include "run/MPWorker.h"
#include "run/OperationRules.h"

namespace {

// The codes and messages that replace the readout's own for five burn-in result
// codes.
struct ResultCodeText {
  int result;
  const char* code;
  const char* message;
};
constexpr ResultCodeText kResultCodeTexts[] = {
    {17, "I_T52", "RDT_RESULT_FLH_TEST_TIME_OUT"}, {18, "I_T53", "RDT_RESULT_FLH_TEST_BB_OVER"},
    {19, "I_T55", "RDT_RESULT_FLH_ID_ERROR"},      {20, "I_T55", "RDT_RESULT_FLH_ID_MISS_ERROR"},
    {21, "I_T54", "RDT_RESULT_SYS_BlK_ERROR"},
};

}  // namespace

bool CMPWorker::DoRDTResult() {
  CMPEngine& e = *m_pEngine;
  BeginOperation();
  const std::string reportPath = e.DeviceReportPath();
  SetProgress(5);
  auto failWithCopy = [&] {
    CopyRunLog(reportPath, m_TestStation);
    return OperationFailed();
  };

  if (TesterMode() && !e.OpenTesterSession(1)) {
    CopyRunLog(reportPath, m_TestStation);
    return SessionOpenFailed();
  }
  if (!e.CheckICVer()) {
    e.SetError("I_V01", "IC ver error!!");
    e.WriteFailReport();
    return failWithCopy();
  }
  if (!e.ChkRC(3, false, true, "")) return failWithCopy();
  // The burn-in this station reads stands on the burn-in firmware: an earlier
  // station that failed and left it has no burn-in to count.
  LookUpMarksLeft();
  if (RefusedForMarksLeft(false, true)) {
    CopyRunLog(reportPath, m_TestStation);
    return false;
  }

  const int slotCount = recipe::tool::Number("SlotNumber");
  if (!e.Drive().running.romMode || (slotCount != 8 && !e.Drive().running.rdtCodeRunning))
    return FailWithOwnCode("I_B67", "[ChkRC]Not Running on Flash Code now");

  std::string passText;
  int passState = 1;
  std::string take;
  if (e.Drive().running.rdtCodeRunning) {
    const bool saveLog = recipe::Number("Options", "save_RDT_log") == 1;
    const bool dramOnly = recipe::Number("Options", "only_do_DRAM") == 1;
    uint8_t runInfo[64] = {};
    BlockInfoRecord record;
    const bool judged = e.CheckRDTResult(saveLog, 1, m_pProgress, 70, dramOnly, 0, runInfo, &record, 0);
    WriteBlockInfoToFile(record);
    if (!judged) {
      for (const auto& mapped : kResultCodeTexts) {
        if (mapped.result != e.Drive().rdtResultCode) continue;
        e.SetError(mapped.code, mapped.message);
        e.WriteFailReport();
        break;
      }
      return failWithCopy();
    }
    SetProgress(95);
    passText = slotCount == 8 ? oprules::RdtPassText(oprules::RdtCountsFromBlockInfo(record), runInfo, false) : "Pass";
    take = FormatText("Read RDT Log, Total take(sec): %.3f sec.", OperationSeconds());
  } else {
    if (!e.GetSystemInfo()) {
      e.ReplaceErrorStepLetter('S');
      return FailWithReport();
    }
    uint8_t runInfo[64] = {};
    uint8_t header[64] = {};
    if (!e.ReadRDTInfo(runInfo)) std::fill(std::begin(runInfo), std::end(runInfo), 0);
    // The counts come from the table: a table that could not be read is a
    // failure with the read's code, never a count over an empty buffer.
    e.ClearError();
    if (!e.ReadBBT(header)) {
      if (e.Result().code.empty()) e.SetError("I_J16", "Read BBT fail.");
      return FailWithReport();
    }
    const int slots = e.Drive().systemInfo.dynamicCe ? 64 : e.Drive().ceCount;
    oprules::RdtCounts counts;
    for (int ce = 0; ce < 16; ++ce) {
      counts.ob[ce] = e.CountBadBlocksOfCE(slots, ce, header, bbt::kMarkEarly, 0x70);
      counts.rb[ce] = e.CountBadBlocksOfCE(slots, ce, header, bbt::kMarkRdt, 0xB0);
      counts.progBB += e.CountBadBlocksOfCE(slots, ce, header, bbt::kCauseProgram, 0);
    }
    passText = oprules::RdtPassText(counts, runInfo, true);
    passState = 7;
    SetProgress(95);
    take = FormatText("Read BBT Info, Total take(sec): %.3f sec.", OperationSeconds());
  }
  if (!ConcludePass(passText, passState == 7)) return OperationStopped();
  e.WriteReport(take, false);
  SetProgress(100);
  e.WriteReport("END", true);
  CopyRunLog(reportPath, m_TestStation);
  Pause(100);
  SetProgress(0);
  return true;
}
