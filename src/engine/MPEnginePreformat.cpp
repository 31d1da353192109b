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
#include "engine/InfoBlockLayout.h"
#include "engine/MPEngine.h"
#include "engine/PreformatTables.h"
#include "engine/ProgressTarget.h"
#include "platform/Files.h"

namespace {

constexpr size_t kInfoWriteSize = 1024;
constexpr size_t kSmartArray = 512;
constexpr size_t kRdtBlockSize = 512;
constexpr long kMaxLogAmount = 200000;

// A hexadecimal setting text of section RDT (or another), empty when not given.
std::optional<unsigned long> HexSetting(const char* section, const char* key) {
  std::string text = TrimText(ParamString(section, key, "", 20));
  if (text.empty()) return std::nullopt;
  return std::strtoul(text.c_str(), nullptr, 16);
}
int Rdt(const char* key, int defaultValue = 0) { return ParamInt("RDT", key, defaultValue); }

uint8_t Percent(int value) { return (value <= 0 || value > 100) ? 100 : static_cast<uint8_t>(value); }

using byteorder::PutLe16;
using byteorder::PutLe32;

}  // namespace

int CMPEngine::PreformatTimeLimitSec() const {
  return preformat::TimeLimitSeconds(m_SystemInfo.physicalSizeMB, m_SystemInfo.channelCount);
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
  if (ParamInt("Options", "DisableSmartB7", 0) == 1) zeroFirst(0xB7);
  if (ParamInt("Options", "EnableSmartB7", 0) == 1) {
    for (size_t i = 0; i < preformat::kSmartEntries; ++i) {
      if (entry(i)[0] == 0) {
        std::memcpy(entry(i), preformat::kSmartB7Entry, preformat::kSmartEntrySize);
        break;
      }
    }
  }
  if (ParamInt("Options", "DisableSmartC2", 0) == 1) zeroFirst(0xC2);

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

  const std::string file = TrimText(ParamString("Smart_Array", "Smart_FileName", "", 250));
  if (!file.empty()) {
    if (!plat::FileExists(file))
      return FailStep("S_xMA", FormatText("Load Outside Smart Array File: %s failed!!!", file.c_str()), true);
    const uint64_t size = plat::FileSize(file);
    if (size != kSmartArray)
      return FailStep("S_xMB", FormatText("Smart Array File Size != 512 (%llu) !!!", static_cast<unsigned long long>(size)),
                      true);
    std::optional<std::vector<uint8_t>> content = plat::ReadWholeFile(file, kSmartArray);
    if (!content || content->size() != kSmartArray)
      return FailStep("S_xMA", FormatText("Load Outside Smart Array File: %s failed!!!", file.c_str()), true);
    std::memcpy(smart, content->data(), kSmartArray);
    WriteReport(FormatText("Modify Smart Array: from OutSide File %s", file.c_str()), true);
  }
  return true;
}

bool CMPEngine::BuildRdtParameterBlock(uint8_t* b, bool burnInFlag) {
  std::memset(b, 0, kRdtBlockSize);
  std::memcpy(b, "RDT", 3);
  b[3] = Rdt("only_do_Flash") == 1 ? 0 : 1;

  const int cycle = Rdt("Cycle", 1);
  if (cycle > 0) {
    const uint32_t h = static_cast<uint32_t>((cycle + 1) / 2);
    PutLe32(b + 4, h + 1);
    PutLe32(b + 12, h);
  }
  const int cycleSlc = Rdt("Cycle_SLC");
  if (cycleSlc > 0) PutLe32(b + 8, static_cast<uint32_t>((cycleSlc + 1) / 2));
  PutLe32(b + 16, static_cast<uint32_t>(Rdt("start_wait_time", 15)));
  if (auto v = HexSetting("RDT", "OnlyFirstLastBlock"); v && *v != 0) PutLe16(b + 20, static_cast<uint32_t>(*v));
  const auto ecc = HexSetting("RDT", "ECC_threshold");
  PutLe16(b + 22, ecc ? static_cast<uint32_t>(*ecc) : 0xFFFF);
  WriteReport(FormatText("     Setting ECC threshold= 0x%x", ecc ? static_cast<unsigned>(*ecc & 0xFFFF) : 0xFFFFu), true);
  b[24] = 0;
  b[25] = static_cast<uint8_t>(Rdt("RDT_Reverse_Test"));
  if (cycle > 1) b[25] = 1;
  const int flashInterface = GetFlashInterface(true);
  const int flashClock = GetFlashClock(true);
  b[26] = static_cast<uint8_t>(flashInterface);
  b[27] = static_cast<uint8_t>(flashClock);
  WriteReport(FormatText("RDT Flash Interface: %d, Flash Clock: %d", flashInterface, flashClock), true);
  b[28] = Rdt("only_do_SDR") == 1 ? 0 : 1;
  b[29] = burnInFlag ? 1 : 0;
  if (auto v = HexSetting("RDT", "SLC_ECC_threshold")) {
    PutLe16(b + 30, static_cast<uint32_t>(*v));
    WriteReport(FormatText("     Setting SLC ECC threshold= 0x%x", static_cast<unsigned>(*v & 0xFFFF)), true);
  }
  infoblock::PutAtaText(b + 32, 20, m_SerialNumber, true);
  WriteReport(FormatText("     Record SN on Log: %s", m_SerialNumber.c_str()), true);

  const uint8_t* info = m_InfoBlockBuffer;
  b[54] = info[7];
  b[55] = info[8];
  std::memcpy(b + 56, info + 9, 9);
  b[65] = static_cast<uint8_t>(Rdt("Frame_Read"));
  b[66] = 1;
  if (int v = Rdt("MultiPlane_CMD"); v != 0) b[66] = static_cast<uint8_t>(v);
  if (Rdt("Multiplan_Enable") == 1) b[66] = 1;
  if (Rdt("RDTGPIOmode") == 1) b[67] = 1;
  if (Rdt("RMA_Flow_Enable") == 1) b[68] = 1;
  b[237] = info[237];
  b[238] = info[238];
  b[263] = info[263];

  // Timing values as in the info block.
  for (int c = 0; c < m_SystemInfo.channelCount && c < 2; ++c) {
    PutLe16(b + infoblock::kScanValueRe + 2 * c, static_cast<uint16_t>(ScanValueRe[c]));
    PutLe16(b + infoblock::kScanValueWr + 2 * c, static_cast<uint16_t>(ScanValueWr[c]));
  }
  b[infoblock::kReadDuty] = static_cast<uint8_t>(m_ReadMaxDuty[0]);
  b[infoblock::kReadDuty2] = static_cast<uint8_t>(m_ReadMaxDuty[1]);
  if (m_PadValue0 >= 0 && m_PadValue0 < 256) b[infoblock::kPadValue0] = static_cast<uint8_t>(m_PadValue0);
  if (m_PadValue1 >= 0 && m_PadValue1 < 256) b[infoblock::kPadValue1] = static_cast<uint8_t>(m_PadValue1);

  if (auto v = HexSetting("Options", "CHCEMap")) {
    PutLe16(b + 416, static_cast<uint32_t>(*v));
    WriteReport(FormatText("Set CE Map: %X", static_cast<unsigned>(*v & 0xFFFF)), true);
  }
  b[418] = Percent(Rdt("RDT_MaxEraseBadBlkRatio"));
  WriteReport(FormatText("RDT Max Erase bad block ratio: %d", b[418]), true);
  b[419] = Percent(Rdt("RDT_MaxProgBadBlkRatio"));
  WriteReport(FormatText("RDT Max Program bad block ratio: %d", b[419]), true);

  for (int i = 0; i < 6; ++i) {
    const std::string key = FormatText("RDT_WrRdPattern%d", i);
    if (auto v = HexSetting("RDT", key.c_str())) PutLe32(b + 432 + 4 * i, static_cast<uint32_t>(*v));
    else std::memset(b + 432 + 4 * i, 0xFF, 4);
  }

  const int dynamicCe = ParamInt("02_RDT", "RDT_DynamicCE_En", 0);
  const int cacheTest = Rdt("RDT_FLH_CacheTest");
  uint32_t flags = 0;
  if (Rdt("SkipFLH_SortCheck_QX")) flags |= 1u << 0;
  if (Rdt("SkipFLH_EarlyBadTest_QX")) flags |= 1u << 1;
  if (Rdt("SkipFLH_EraseTest_QX")) flags |= 1u << 2;
  if (Rdt("SkipFLH_ProgramTest_QX")) flags |= 1u << 3;
  if (Rdt("SkipFLH_ReadTest_QX")) flags |= 1u << 4;
  if (Rdt("FLH_MultiPlaneTest_QX")) flags |= 1u << 5;
  if (Rdt("FLH_ReadRetryTest_QX", 1)) flags |= 1u << 6;
  if (dynamicCe) flags |= 1u << 7;
  if (cacheTest) flags |= 1u << 8;
  flags |= static_cast<uint32_t>(Rdt("TimeOutLimit_QX")) << 12;
  PutLe32(b + 456, flags);
  WriteReport(FormatText("RDT DynamicCE: %d", dynamicCe), true);
  WriteReport(FormatText("RDT CacheTest: %d", cacheTest), true);
  b[460] = static_cast<uint8_t>(ParamInt("Device Info", "MP_BoardType", 0));

  int plane = Rdt("RDT_Plane_MaxBadBlkRatio_QX");
  if (plane == 0 && Rdt("RDT_En_AutoCap_MaxBadPercent") == 1) plane = GetAutoCapacityMaxBadPercent(SelectCapacity());
  b[461] = Percent(plane);
  WriteReport(FormatText("RDT Max bad block ratio per plane: %d", b[461]), true);
  b[462] = Percent(Rdt("RDT_SLC_BLK_Ratio_QX"));
  WriteReport(FormatText("RDT SLC test blocks ratio: %d", b[462]), true);
  b[463] = Percent(Rdt("RDT_MaxReadBadBlkRatio"));

  // Special tests of TLC drives, and the log amount they cost.
  long logAmount = 0;
  bool special = false;
  if (m_SystemInfo.tlc) {
    const int cycleTlc = Rdt("Special_Test_Cycle");
    if (cycleTlc != 0) {
      special = true;
      const int interval = Rdt("ECCLoginterval", 1);
      const int random = Rdt("Random_Block");
      const int start = Rdt("Start_Select_Block");
      const int end = Rdt("End_Select_Block");
      const int quantity = (random & 1) ? Rdt("Block_Quantity") : end - start + 1;
      PutLe16(b + 464, static_cast<uint32_t>(cycleTlc));
      PutLe16(b + 466, static_cast<uint32_t>(interval));
      PutLe16(b + 468, static_cast<uint32_t>(quantity));
      PutLe16(b + 470, (random & 1) ? 0u : static_cast<uint32_t>(start));
      PutLe16(b + 472, (random & 1) ? 0u : static_cast<uint32_t>(end));
      b[474] = static_cast<uint8_t>(Rdt("ECC_bit"));
      b[475] = static_cast<uint8_t>(random);
      b[476] = static_cast<uint8_t>(Rdt("Special_Test_Wait_Time"));
      logAmount += static_cast<long>(quantity) * m_SystemInfo.geometryFactor * (cycleTlc / (interval != 0 ? interval : 1));
    }
    const int cycleSlcSpecial = Rdt("SLC_Special_Test_Cycle");
    if (cycleSlcSpecial != 0) {
      special = true;
      const int interval = Rdt("SLC_ECCLoginterval", 1);
      const int random = Rdt("Random_Block");
      const int start = Rdt("SLC_Start_Select_Block");
      const int end = Rdt("SLC_End_Select_Block");
      const int quantity = (random & 1) ? Rdt("SLC_Block_Quantity") : end - start + 1;
      b[474] = static_cast<uint8_t>(Rdt("ECC_bit"));
      b[475] = static_cast<uint8_t>(random);
      b[478] = static_cast<uint8_t>(Rdt("SLC_Special_Test_Wait_Time"));
      b[480] = static_cast<uint8_t>(cycleSlcSpecial);
      b[481] = static_cast<uint8_t>(interval);
      PutLe16(b + 482, static_cast<uint32_t>(quantity));
      PutLe16(b + 484, (random & 1) ? 0u : static_cast<uint32_t>(start));
      PutLe16(b + 486, (random & 1) ? 0u : static_cast<uint32_t>(end));
      logAmount +=
          static_cast<long>(quantity) * m_SystemInfo.geometryFactor * (cycleSlcSpecial / (interval != 0 ? interval : 1));
    }
  }
  if (Rdt("MLC_Enable_PortID") != 0) b[488] |= 0x01;
  if (special && logAmount > kMaxLogAmount) return FailStep("M_F55", "Log quantity too much !!", true);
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
      m_ErrorMessage = "Issue AP_Key Failed before PreFormat !!!";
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
      m_ErrorMessage = "Issue PreFormat-WriteInfoBlock Command Failed !!!";
      WriteReport(FormatText("     - Total take %.3f sec.", elapsed()), true);
      SetError("F_H07", m_ErrorMessage);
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
    m_ErrorCondition = FormatText("0x%02x", regs.lbaLow);
    m_bErrorCondition = 1;
    return FailStep("F_H07",
                    FormatText("Issue PreFormat-WriteInfoBlock Command Failed , ErrorCondition= %s ",
                               m_ErrorCondition.c_str()),
                    true);
  }
  WriteReport(FormatText(writeInfo ? "PreFormat-WriteInfo process OK.- Total take %.3f sec."
                                   : "PreFormat process OK.- Total take %.3f sec.",
                         elapsed()),
              true);

  // The DPS table of the flash kind.
  if (ParamInt("Options", "skip_write_DPSTable", 0) == 0 && m_SystemInfo.dpsTable) {
    const preformat::DpsTable table = preformat::ChooseDpsTable(m_SystemInfo.tlc != 0, m_SystemInfo.mlc != 0, m_SystemInfo.dieCapacityCode);
    if (table != preformat::DpsTable::None) {
      if (!SetAPKeyWithRetry(1, 300)) {
        m_ErrorMessage = "Issue AP_Key Failed before PreFormat !!!";
        return FailAsStep('H');
      }
      if (!m_Command->DirectWriteInfoBlock(preformat::DpsTableData(table), 3))
        return FailStep("I_H10", "Issue Write Info Block Command Fail(DPS Table)", true);
      WriteReport(FormatText("Write DPS Table: %s done.", preformat::DpsTableName(table)), true);
    }
  }
  return true;
}
