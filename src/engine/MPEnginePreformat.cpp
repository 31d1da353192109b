// Preformat: the info-write form (info block + SMART attribute array, then the
// DPS table) and the burn-in form (RDT parameter block), the wait for the drive
// with or without status polling, and the decoding of its error report.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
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

}  // namespace

int CMPEngine::PreformatTimeLimitSec() const {
  return preformat::TimeLimitSeconds(m_Drive.systemInfo.physicalSizeMB, m_Drive.systemInfo.channelCount);
}

bool CMPEngine::BuildPreformatInfoBlock(uint8_t* block) {
  std::memset(block, 0, kInfoWriteSize);
  std::memcpy(block, m_InfoBlockBuffer, 512);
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
  if (recipe::Number("Options", "DisableSmartB7") == 1) zeroFirst(0xB7);
  if (recipe::Number("Options", "EnableSmartB7") == 1) {
    for (size_t i = 0; i < preformat::kSmartEntries; ++i) {
      if (entry(i)[0] == 0) {
        std::memcpy(entry(i), preformat::kSmartB7Entry, preformat::kSmartEntrySize);
        break;
      }
    }
  }
  if (recipe::Number("Options", "DisableSmartC2") == 1) zeroFirst(0xC2);

  for (int i = 0; i < static_cast<int>(kSmartArray); ++i) {
    const std::string key = FormatText("Byte_%i", i);
    const std::string text = TrimText(ParamString("Smart_Array", key.c_str(), "", 5));
    if (text.empty()) continue;
    unsigned value = 0;
    if (std::sscanf(text.c_str(), "%02x", &value) != 1) {
      WriteReport(FormatText("Smart_Array %s = %s is not hexadecimal, byte kept", key.c_str(), text.c_str()), true);
      continue;
    }
    smart[i] = static_cast<uint8_t>(value);
  }

  const std::string file = TrimText(recipe::Text("Smart_Array", "Smart_FileName", 250));
  if (!file.empty()) {
    if (!plat::FileExists(file))
      return FailStep("S_xMA", FormatText("Load Outside Smart Array File: %s failed!!!", plat::ShownPath(file).c_str()),
                      true);
    const uint64_t size = plat::FileSize(file);
    if (size != kSmartArray)
      return FailStep(
          "S_xMB", FormatText("Smart Array File Size != 512 (%llu) !!!", static_cast<unsigned long long>(size)), true);
    std::optional<std::vector<uint8_t>> content = plat::ReadWholeFile(file, kSmartArray);
    if (!content || content->size() != kSmartArray)
      return FailStep("S_xMA", FormatText("Load Outside Smart Array File: %s failed!!!", plat::ShownPath(file).c_str()),
                      true);
    std::memcpy(smart, content->data(), kSmartArray);
    WriteReport(FormatText("Modify Smart Array: from OutSide File %s", file.c_str()), true);
  }
  return true;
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

bool CMPEngine::DoPreFormat(bool writeInfo, CProgressTarget* progress, int progressSteps, bool burnInFlag,
                            bool waitBusy) {
  WriteReport("Do PreFormat:", true);
  m_StartClock = NowMs();
  auto elapsed = [this]() {
    m_NowClock = NowMs();
    m_ElapsedSec = static_cast<double>(m_NowClock - m_StartClock) / 1000.0;
    return m_ElapsedSec;
  };
  const double limit = PreformatTimeLimitSec();
  const bool u2a = m_Command->IsU2A();

  // Access key, once more after a tester reset.
  if (!SetAPKeyWithRetry(1, 300)) {
    if (!u2a) PowerResetTester(false, m_DevSlpControl != 0);
    Pause(200);
    if (!SetAPKeyWithRetry(1, 300)) {
      m_Result.message = "Issue AP_Key Failed before PreFormat !!!";
      return FailAsStep('H');
    }
  }

  uint8_t* block = m_PageBuffer;
  if (writeInfo) {
    if (!BuildPreformatInfoBlock(block)) return false;
  } else {
    if (!BuildRdtParameterBlock(block, burnInFlag)) return false;
  }

  // The error report after a failed preformat command (or a nonzero error case).
  auto decodeFailure = [&]() {
    uint8_t state = 0;
    uint32_t word = 0;
    GetCardState(state, word, false);
    const CardRegisters regs = m_CardDetectReply.registers;
    if (writeInfo) {
      std::string bytes;
      for (uint8_t byte : m_CardDetectReply.bytes) bytes += FormatText("0x%02x, ", byte);
      WriteReport(bytes, true);
    }
    if (regs.lbaLow == 0xFF) WriteReport("GoodBlock Not enough !!!", true);
    else WriteReport(FormatText("CE=0x%02x, Error Case=0x%02x", regs.count, regs.lbaLow), true);
    for (int bit = 0; bit < 8; ++bit) {
      const uint8_t mask = static_cast<uint8_t>(1u << bit);
      if (regs.lbaLow & mask) WriteReport(preformat::ErrorCaseTextFailedCommand(mask, !writeInfo), true);
    }
  };
  auto commandFailed = [&]() {
    if (writeInfo) {
      m_Result.message = "Issue PreFormat-WriteInfoBlock Command Failed !!!";
      WriteReport(FormatText("     - Total take %.3f sec.", elapsed()), true);
      SetError("F_H07", m_Result.message);
      WriteFailReport();
      decodeFailure();
    } else {
      decodeFailure();
      FailStep("F_H07", "Issue PreFormat RDT Command Failed !!!", true);
    }
    return false;
  };

  if (!m_Command->PreFormat(block, writeInfo ? 1 : 2, waitBusy)) return commandFailed();

  // Progress: one position per change of the polled state, at most progressSteps.
  const int progressStart = progress ? progress->GetPos() : 0;
  uint8_t lastSeen = 0xD0;
  auto advance = [&](uint8_t state) {
    if (state == lastSeen) return;
    lastSeen = state;
    if (progress && progress->GetPos() < progressStart + progressSteps) progress->SetPos(progress->GetPos() + 1);
  };
  const char* timeoutText = writeInfo ? "PreFormat Timeout" : "Pretest Flash Timeout";

  uint8_t state = 0;
  uint32_t word = 0;
  if (waitBusy) {
    if (writeInfo) WriteReport("PreFormat Polling Status:", true);
    for (;;) {
      const bool stopped = !Pause(1000);
      m_Command->TriggerStatusPolling();
      if (!GetCardState(state, word, true)) return FailAsStep('H');
      const uint8_t errorCase = m_CardDetectReply.registers.lbaLow;
      if (writeInfo) WriteReport(FormatText("     status:0x%02x, ErrorCase:0x%02x", state, errorCase), true);
      advance(state);
      if (state == kCardDone) break;
      WriteReport(FormatText("     %.3f sec. status:0x%02x", elapsed(), state), true);
      if (m_ElapsedSec > limit || stopped) return FailStep("F_H08", timeoutText, true);
    }
    if (writeInfo) WriteReport("PreFormat Polling end.", true);
    if (m_CardDetectReply.registers.lbaLow != 0) return commandFailed();
  } else {
    for (;;) {
      const bool stopped = !Pause(500);
      if (!GetCardState(state, word, true)) return FailAsStep('H');
      if (state == kCardDone || state == kCardFailed) break;
      if (state == 0x00) return FailStep("F_H07", "Pretest Fail , Card State Is 0x00", true);
      if (state == 0xFF) return FailStep("F_H07", "Pretest Fail , Card State Is 0xFF", true);
      advance(state);
      if (elapsed() > limit || stopped) return FailStep("F_H08", "Pretest Flash Timeout", true);
    }
  }

  // The drive's own report of the preformat.
  GetCardState(state, word, false);
  const CardRegisters regs = m_CardDetectReply.registers;
  if (regs.lbaLow != 0 || state == kCardFailed) {
    for (int bit = 0; bit < 8; ++bit) {
      const uint8_t mask = static_cast<uint8_t>(1u << bit);
      if (regs.lbaLow & mask) WriteReport(preformat::ErrorCaseTextPolling(mask), true);
    }
    WriteReport(FormatText("CE Index=0x%x, Unit Index=0x%x", regs.lbaMid, regs.lbaHigh), true);
    m_Result.condition = FormatText("0x%02x", regs.lbaLow);
    m_Result.hasCondition = 1;
    return FailStep(
        "F_H07",
        FormatText("Issue PreFormat-WriteInfoBlock Command Failed , ErrorCondition= %s ", m_Result.condition.c_str()),
        true);
  }
  WriteReport(FormatText(writeInfo ? "PreFormat-WriteInfo process OK.- Total take %.3f sec."
                                   : "PreFormat process OK.- Total take %.3f sec.",
                         elapsed()),
              true);

  // The DPS table of the flash kind.
  if (recipe::Number("Options", "skip_write_DPSTable") == 0 && m_Drive.systemInfo.dpsTable) {
    const preformat::DpsTable table = preformat::ChooseDpsTable(
        m_Drive.systemInfo.tlc != 0, m_Drive.systemInfo.mlc != 0, m_Drive.systemInfo.dieCapacityCode);
    if (table != preformat::DpsTable::None) {
      if (!SetAPKeyWithRetry(1, 300)) {
        m_Result.message = "Issue AP_Key Failed before PreFormat !!!";
        return FailAsStep('H');
      }
      if (!m_Command->DirectWriteInfoBlock(preformat::DpsTableData(table), 3))
        return FailStep("I_H10", "Issue Write Info Block Command Fail(DPS Table)", true);
      WriteReport(FormatText("Write DPS Table: %s done.", preformat::DpsTableName(table)), true);
    }
  }
  return true;
}
