// Preformat: the info-write form (info block + SMART attribute array, then the
// DPS table) and the burn-in form (RDT parameter block), the wait for the drive
// with or without status polling, and the decoding of its error report.
// DoPreFormat reads its recipe (engine/PreformatRecipe.h), then runs its stages
// (PreformatRun below): access key, block, command, wait, the drive's report,
// DPS table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "engine/EngineFacts.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/PreformatRecipe.h"
#include "engine/ProgressTarget.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/InfoBlockRules.h"
#include "engine/formats/PreformatTables.h"
#include "engine/formats/RdtParameterBlock.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace {

constexpr size_t kInfoWriteSize = 1024;
constexpr size_t kSmartArray = 512;

// A hexadecimal setting text, none when not given.
std::optional<unsigned long> HexSetting(const std::string& setting) {
  const std::string text = TrimText(setting);
  if (text.empty()) return std::nullopt;
  return std::strtoul(text.c_str(), nullptr, 16);
}
int Rdt(const char* key, int defaultValue = 0) { return ParamInt("RDT", key, defaultValue); }

// The [RDT] keys of one special test (TLC or SLC); both share Random_Block.
struct SpecialTestKeys {
  const char* cycle;
  const char* interval;
  const char* start;
  const char* end;
  const char* quantity;
  const char* wait;
};
rdtblock::SpecialTest ReadSpecialTest(const SpecialTestKeys& k) {
  rdtblock::SpecialTest t;
  t.cycle = Rdt(k.cycle);
  if (t.cycle == 0) return t;
  t.interval = Rdt(k.interval, 1);
  t.randomBlock = recipe::Number("RDT", "Random_Block");
  t.start = Rdt(k.start);
  t.end = Rdt(k.end);
  t.quantity = Rdt(k.quantity);
  t.waitTime = Rdt(k.wait);
  return t;
}

// The info-write form's 1024 bytes: the info block being built, then the SMART
// attribute array, the default one as the recipe changes it.
bool LayInfoWriteBlock(CMPEngine& e, const SmartArrayRecipe& recipe, uint8_t* block) {
  std::memset(block, 0, kInfoWriteSize);
  std::memcpy(block, e.m_InfoBlockBuffer, 512);
  uint8_t* smart = block + kSmartArray;
  std::memcpy(smart, preformat::kDefaultSmartTable, sizeof preformat::kDefaultSmartTable);

  auto entry = [smart](size_t i) { return smart + i * preformat::kSmartEntrySize; };
  auto zeroFirst = [&](uint8_t id) {
    for (size_t i = 0; i < preformat::kSmartEntries; ++i) {
      if (entry(i)[0] == id) {
        std::memset(entry(i), 0, preformat::kSmartEntrySize);
        return;
      }
    }
  };
  if (recipe.disableB7) zeroFirst(0xB7);
  if (recipe.enableB7) {
    for (size_t i = 0; i < preformat::kSmartEntries; ++i) {
      if (entry(i)[0] == 0) {
        std::memcpy(entry(i), preformat::kSmartB7Entry, preformat::kSmartEntrySize);
        break;
      }
    }
  }
  if (recipe.disableC2) zeroFirst(0xC2);

  for (const SmartArrayRecipe::ByteText& b : recipe.bytes) {
    unsigned value = 0;
    if (std::sscanf(b.text.c_str(), "%02x", &value) != 1) {
      e.WriteReport(FormatText("Smart_Array Byte_%i = %s is not hexadecimal, byte kept", b.index, b.text.c_str()),
                    true);
      continue;
    }
    smart[b.index] = static_cast<uint8_t>(value);
  }

  const std::string& file = recipe.fileName;
  if (!file.empty()) {
    if (!plat::FileExists(file))
      return e.FailStep("S_xMA",
                        FormatText("Load Outside Smart Array File: %s failed!!!", plat::ShownPath(file).c_str()), true);
    const uint64_t size = plat::FileSize(file);
    if (size != kSmartArray)
      return e.FailStep(
          "S_xMB", FormatText("Smart Array File Size != 512 (%llu) !!!", static_cast<unsigned long long>(size)), true);
    std::optional<std::vector<uint8_t>> content = plat::ReadWholeFile(file, kSmartArray);
    if (!content || content->size() != kSmartArray)
      return e.FailStep("S_xMA",
                        FormatText("Load Outside Smart Array File: %s failed!!!", plat::ShownPath(file).c_str()), true);
    std::memcpy(smart, content->data(), kSmartArray);
    e.WriteReport(FormatText("Modify Smart Array: from OutSide File %s", file.c_str()), true);
  }
  return true;
}

}  // namespace

int CMPEngine::PreformatTimeLimitSec() const {
  return preformat::TimeLimitSeconds(m_Drive.systemInfo.physicalSizeMB, m_Drive.systemInfo.channelCount);
}

bool CMPEngine::BuildPreformatInfoBlock(uint8_t* block) {
  return LayInfoWriteBlock(*this, ReadSmartArrayRecipe(), block);
}

rdtblock::Recipe CMPEngine::ReadRdtRecipe(bool burnInFlag) {
  rdtblock::Recipe r;
  r.onlyFlash = recipe::Number("RDT", "only_do_Flash") == 1;
  r.cycle = recipe::Number("RDT", "Cycle");
  r.cycleSlc = recipe::Number("RDT", "Cycle_SLC");
  r.startWait = recipe::Number("RDT", "start_wait_time");
  r.firstLastBlock = HexSetting(recipe::Text("RDT", "OnlyFirstLastBlock", 20));
  r.eccThreshold = HexSetting(recipe::Text("RDT", "ECC_threshold", 20));
  r.reverseTest = recipe::Number("RDT", "RDT_Reverse_Test");
  r.flashInterface = GetFlashInterface(true);
  r.flashClock = GetFlashClock(true);
  r.onlySdr = recipe::Number("RDT", "only_do_SDR") == 1;
  r.burnIn = burnInFlag;
  r.slcEccThreshold = HexSetting(recipe::Text("RDT", "SLC_ECC_threshold", 20));
  r.serialNumber = m_Drive.serialNumber;

  const uint8_t* info = m_InfoBlockBuffer;
  r.flashDrive = info[infoblock::kFlashDrive];
  r.padDriveEnable = info[infoblock::kPadDriveEnable];
  std::memcpy(r.padDrives.data(), info + infoblock::kPadDrives, r.padDrives.size());
  r.padOdtEnable = info[infoblock::kPadOdtEnable];
  r.padOdt = info[infoblock::kPadOdt];
  r.flashOdt = info[infoblock::kFlashOdt];
  r.frameRead = recipe::Number("RDT", "Frame_Read");
  r.multiPlaneCmd = recipe::Number("RDT", "MultiPlane_CMD");
  r.multiPlaneEnable = recipe::Number("RDT", "Multiplan_Enable") == 1;
  r.gpioMode = recipe::Number("RDT", "RDTGPIOmode") == 1;
  r.rmaFlow = recipe::Number("RDT", "RMA_Flow_Enable") == 1;

  r.channels = m_Drive.systemInfo.channelCount;
  for (int c = 0; c < 2; ++c) {
    r.scanValueRe[c] = ScanValueRe[c];
    r.scanValueWr[c] = ScanValueWr[c];
    r.readMaxDuty[c] = m_ReadMaxDuty[c];
  }
  r.padValue0 = m_PadValue0;
  r.padValue1 = m_PadValue1;

  r.ceMap = HexSetting(recipe::Text("Options", "CHCEMap", 20));
  r.maxEraseBad = recipe::Number("RDT", "RDT_MaxEraseBadBlkRatio");
  r.maxProgramBad = recipe::Number("RDT", "RDT_MaxProgBadBlkRatio");
  for (size_t i = 0; i < rdtblock::kPatternCount; ++i)
    r.patterns[i] =
        HexSetting(ParamString("RDT", FormatText("RDT_WrRdPattern%d", static_cast<int>(i)).c_str(), "", 20));

  r.dynamicCe = recipe::Number("02_RDT", "RDT_DynamicCE_En");
  r.cacheTest = recipe::Number("RDT", "RDT_FLH_CacheTest");
  uint32_t flags = 0;
  if (recipe::Number("RDT", "SkipFLH_SortCheck_QX")) flags |= rdtblock::kSkipSortCheck;
  if (recipe::Number("RDT", "SkipFLH_EarlyBadTest_QX")) flags |= rdtblock::kSkipEarlyBadTest;
  if (recipe::Number("RDT", "SkipFLH_EraseTest_QX")) flags |= rdtblock::kSkipEraseTest;
  if (recipe::Number("RDT", "SkipFLH_ProgramTest_QX")) flags |= rdtblock::kSkipProgramTest;
  if (recipe::Number("RDT", "SkipFLH_ReadTest_QX")) flags |= rdtblock::kSkipReadTest;
  if (recipe::Number("RDT", "FLH_MultiPlaneTest_QX")) flags |= rdtblock::kMultiPlaneTest;
  if (recipe::Number("RDT", "FLH_ReadRetryTest_QX")) flags |= rdtblock::kReadRetryTest;
  r.skipAndTestFlags = flags;
  r.timeOutLimit = recipe::Number("RDT", "TimeOutLimit_QX");
  r.boardType = recipe::Number("Device Info", "MP_BoardType");
  r.planeMaxBad = recipe::Number("RDT", "RDT_Plane_MaxBadBlkRatio_QX");
  r.slcBlockRatio = recipe::Number("RDT", "RDT_SLC_BLK_Ratio_QX");
  r.maxReadBad = recipe::Number("RDT", "RDT_MaxReadBadBlkRatio");

  r.tlc = m_Drive.systemInfo.tlc;
  if (r.tlc) {
    r.eccBit = recipe::Number("RDT", "ECC_bit");
    r.tlcSpecial = ReadSpecialTest({"Special_Test_Cycle", "ECCLoginterval", "Start_Select_Block", "End_Select_Block",
                                    "Block_Quantity", "Special_Test_Wait_Time"});
    r.slcSpecial = ReadSpecialTest({"SLC_Special_Test_Cycle", "SLC_ECCLoginterval", "SLC_Start_Select_Block",
                                    "SLC_End_Select_Block", "SLC_Block_Quantity", "SLC_Special_Test_Wait_Time"});
  }
  r.geometryFactor = m_Drive.systemInfo.geometryFactor;
  r.portId = recipe::Number("RDT", "MLC_Enable_PortID") != 0;
  return r;
}

bool CMPEngine::BuildRdtParameterBlock(uint8_t* block512, bool burnInFlag) {
  rdtblock::Recipe recipe = ReadRdtRecipe(burnInFlag);
  rdtblock::Laid laid = rdtblock::Lay(recipe);
  for (size_t i = 0; i < laid.planeRatioLine; ++i) WriteReport(laid.lines[i], true);
  // Without a per-plane ratio of its own the block can take the automatic
  // capacity's: that choice reports itself here, before the block's line of it.
  if (recipe.planeMaxBad == 0 && recipe::Number("RDT", "RDT_En_AutoCap_MaxBadPercent") == 1) {
    recipe.planeMaxBad = GetAutoCapacityMaxBadPercent(SelectCapacity());
    laid = rdtblock::Lay(recipe);
  }
  for (size_t i = laid.planeRatioLine; i < laid.lines.size(); ++i) WriteReport(laid.lines[i], true);
  std::memcpy(block512, laid.bytes.data(), rdtblock::kSize);
  if (laid.logTooLarge) return FailStep("M_F55", "Log quantity too much !!", true);
  return true;
}

namespace {

constexpr uint8_t kPreformatInfoWrite = 1;  // the command's type: info block + SMART array
constexpr uint8_t kPreformatBurnIn = 2;     // the command's type: burn-in parameter block
constexpr uint8_t kStateBeforeStart = 0xD0;
constexpr uint32_t kPollingIntervalMs = 1000;
constexpr uint32_t kCardStateIntervalMs = 500;
constexpr uint32_t kDpsTablePage = 3;

// One preformat under way: its form, its wait, its clock and progress, and its
// stages in order. Each stage returns false with the code set and the fail
// report written.
class PreformatRun {
 public:
  struct Form {
    bool writeInfo;  // the info-write form, else the burn-in form
    bool burnIn;     // the burn-in flag of the parameter block
    bool waitBusy;   // status polling while the drive works, else its card state
  };
  PreformatRun(CMPEngine& e, const PreformatRecipe& recipe, Form form, CProgressTarget* progress, int progressSteps)
      : e_(e),
        recipe_(recipe),
        form_(form),
        progress_(progress),
        progressSteps_(progressSteps),
        limit_(e.PreformatTimeLimitSec()),
        u2a_(e.m_Command->IsU2A()) {}

  // The access key, once more after a tester reset.
  bool AccessKey() {
    if (e_.SetAPKeyWithRetry(1, 300)) return true;
    if (!u2a_) e_.PowerResetTester(false, e_.m_DevSlpControl != 0);
    e_.Pause(200);
    if (e_.SetAPKeyWithRetry(1, 300)) return true;
    return AccessKeyFailed();
  }

  // The form's block, into the engine's page buffer.
  bool BuildBlock() {
    if (form_.writeInfo) return LayInfoWriteBlock(e_, recipe_.smart, e_.m_PageBuffer);
    return e_.BuildRdtParameterBlock(e_.m_PageBuffer, form_.burnIn);
  }

  bool Send() {
    if (e_.m_Command->PreFormat(e_.m_PageBuffer, form_.writeInfo ? kPreformatInfoWrite : kPreformatBurnIn,
                                form_.waitBusy))
      return true;
    return CommandFailed();
  }

  // Until the drive is done, within the time limit.
  bool Wait() {
    progressStart_ = progress_ ? progress_->GetPos() : 0;
    return form_.waitBusy ? WaitPolling() : WaitCardState();
  }

  // The drive's own report of the preformat; the success line when it is clean.
  bool JudgeDriveReport() {
    uint8_t state = 0;
    uint32_t word = 0;
    e_.GetCardState(state, word, false);
    const CardRegisters regs = e_.m_CardDetectReply.registers;
    if (regs.lbaLow != 0 || state == kCardFailed) {
      for (int bit = 0; bit < 8; ++bit) {
        const uint8_t mask = static_cast<uint8_t>(1u << bit);
        if (regs.lbaLow & mask) e_.WriteReport(preformat::ErrorCaseTextPolling(mask), true);
      }
      e_.WriteReport(FormatText("CE Index=0x%x, Unit Index=0x%x", regs.lbaMid, regs.lbaHigh), true);
      StepResult& result = EngineFacts::Result(e_);
      result.condition = FormatText("0x%02x", regs.lbaLow);
      result.hasCondition = 1;
      return e_.FailStep(
          "F_H07",
          FormatText("Issue PreFormat-WriteInfoBlock Command Failed , ErrorCondition= %s ", result.condition.c_str()),
          true);
    }
    e_.WriteReport(FormatText(form_.writeInfo ? "PreFormat-WriteInfo process OK.- Total take %.3f sec."
                                              : "PreFormat process OK.- Total take %.3f sec.",
                              Elapsed()),
                   true);
    return true;
  }

  // The DPS table of the flash kind, when the recipe and the drive want one.
  bool WriteDpsTable() {
    const SystemInfoValues& info = e_.Drive().systemInfo;
    if (!recipe_.writeDpsTable || !info.dpsTable) return true;
    const preformat::DpsTable table = preformat::ChooseDpsTable(info.tlc != 0, info.mlc != 0, info.dieCapacityCode);
    if (table == preformat::DpsTable::None) return true;
    if (!e_.SetAPKeyWithRetry(1, 300)) return AccessKeyFailed();
    if (!e_.m_Command->DirectWriteInfoBlock(preformat::DpsTableData(table), kDpsTablePage))
      return e_.FailStep("I_H10", "Issue Write Info Block Command Fail(DPS Table)", true);
    e_.WriteReport(FormatText("Write DPS Table: %s done.", preformat::DpsTableName(table)), true);
    return true;
  }

 private:
  // Seconds since the preformat began, kept in the engine's clock fields.
  double Elapsed() {
    e_.m_NowClock = CMPEngine::NowMs();
    e_.m_ElapsedSec = static_cast<double>(e_.m_NowClock - e_.m_StartClock) / 1000.0;
    return e_.m_ElapsedSec;
  }

  // One progress position per change of the polled state, at most progressSteps.
  void Advance(uint8_t state) {
    if (state == lastSeen_) return;
    lastSeen_ = state;
    if (progress_ && progress_->GetPos() < progressStart_ + progressSteps_) progress_->SetPos(progress_->GetPos() + 1);
  }

  bool AccessKeyFailed() {
    EngineFacts::Result(e_).message = "Issue AP_Key Failed before PreFormat !!!";
    return e_.FailAsStep('H');
  }

  // Status polling once a second; the info-write form reports every poll.
  bool WaitPolling() {
    const char* timeoutText = form_.writeInfo ? "PreFormat Timeout" : "Pretest Flash Timeout";
    uint8_t state = 0;
    uint32_t word = 0;
    if (form_.writeInfo) e_.WriteReport("PreFormat Polling Status:", true);
    for (;;) {
      const bool stopped = !e_.Pause(kPollingIntervalMs);
      e_.m_Command->TriggerStatusPolling();
      if (!e_.GetCardState(state, word, true)) return e_.FailAsStep('H');
      const uint8_t errorCase = e_.m_CardDetectReply.registers.lbaLow;
      if (form_.writeInfo) e_.WriteReport(FormatText("     status:0x%02x, ErrorCase:0x%02x", state, errorCase), true);
      Advance(state);
      if (state == kCardDone) break;
      e_.WriteReport(FormatText("     %.3f sec. status:0x%02x", Elapsed(), state), true);
      if (e_.m_ElapsedSec > limit_ || stopped) return e_.FailStep("F_H08", timeoutText, true);
    }
    if (form_.writeInfo) e_.WriteReport("PreFormat Polling end.", true);
    if (e_.m_CardDetectReply.registers.lbaLow != 0) return CommandFailed();
    return true;
  }

  // The card state twice a second; a drive that is gone (00) or unanswering (FF)
  // fails at once.
  bool WaitCardState() {
    uint8_t state = 0;
    uint32_t word = 0;
    for (;;) {
      const bool stopped = !e_.Pause(kCardStateIntervalMs);
      if (!e_.GetCardState(state, word, true)) return e_.FailAsStep('H');
      if (state == kCardDone || state == kCardFailed) return true;
      if (state == 0x00) return e_.FailStep("F_H07", "Pretest Fail , Card State Is 0x00", true);
      if (state == 0xFF) return e_.FailStep("F_H07", "Pretest Fail , Card State Is 0xFF", true);
      Advance(state);
      if (Elapsed() > limit_ || stopped) return e_.FailStep("F_H08", "Pretest Flash Timeout", true);
    }
  }

  // A refused preformat command, or an error case at the end of the polling:
  // the fail report with the drive's error report, in each form's order.
  bool CommandFailed() {
    if (form_.writeInfo) {
      StepResult& result = EngineFacts::Result(e_);
      result.message = "Issue PreFormat-WriteInfoBlock Command Failed !!!";
      e_.WriteReport(FormatText("     - Total take %.3f sec.", Elapsed()), true);
      e_.SetError("F_H07", result.message);
      e_.WriteFailReport();
      DecodeFailure();
    } else {
      DecodeFailure();
      e_.FailStep("F_H07", "Issue PreFormat RDT Command Failed !!!", true);
    }
    return false;
  }

  // The drive's error report after a failed command: its registers (and in the
  // info-write form its raw reply), then one line per bit of the error case.
  void DecodeFailure() {
    uint8_t state = 0;
    uint32_t word = 0;
    e_.GetCardState(state, word, false);
    const CardRegisters regs = e_.m_CardDetectReply.registers;
    if (form_.writeInfo) {
      std::string bytes;
      for (uint8_t byte : e_.m_CardDetectReply.bytes) bytes += FormatText("0x%02x, ", byte);
      e_.WriteReport(bytes, true);
    }
    if (regs.lbaLow == 0xFF) e_.WriteReport("GoodBlock Not enough !!!", true);
    else e_.WriteReport(FormatText("CE=0x%02x, Error Case=0x%02x", regs.count, regs.lbaLow), true);
    for (int bit = 0; bit < 8; ++bit) {
      const uint8_t mask = static_cast<uint8_t>(1u << bit);
      if (regs.lbaLow & mask) e_.WriteReport(preformat::ErrorCaseTextFailedCommand(mask, !form_.writeInfo), true);
    }
  }

  CMPEngine& e_;
  const PreformatRecipe& recipe_;
  const Form form_;
  CProgressTarget* const progress_;
  const int progressSteps_;
  const double limit_;
  const bool u2a_;
  int progressStart_ = 0;
  uint8_t lastSeen_ = kStateBeforeStart;
};

}  // namespace

bool CMPEngine::DoPreFormat(bool writeInfo, CProgressTarget* progress, int progressSteps, bool burnInFlag,
                            bool waitBusy) {
  WriteReport("Do PreFormat:", true);
  m_StartClock = NowMs();
  const PreformatRecipe recipe = ReadPreformatRecipe(writeInfo);
  PreformatRun run(*this, recipe, {writeInfo, burnInFlag, waitBusy}, progress, progressSteps);
  return run.AccessKey() && run.BuildBlock() && run.Send() && run.Wait() && run.JudgeDriveReport() &&
         run.WriteDpsTable();
}
