// The flash interface timing-window scan (see MPEngine.h and TimingScan.h).
#include <algorithm>
#include <cstring>
#include <random>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "device/FolderHelpers.h"
#include "device/layouts/RegisterBlockLayout.h"
#include "device/layouts/TimingScanLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/FailFlashList.h"
#include "engine/rules/SafeFileName.h"
#include "platform/Files.h"

namespace {

constexpr int kRegisterWidth = 4;  // register accesses of the scan are 32-bit
constexpr int kDefaultCriterion = 50;
constexpr int kMaxBanksPerChannel = 8;  // bank + 8 x channel in the 16-bit CE map

// The scan log: created when the step starts (an earlier file of the name is
// replaced), written whole when the step ends on any path. A log that cannot be
// created is left out; the scan goes on. A log created but not written whole is
// a lost record of the engine's (CheckRecordWrite).
class ScanLog {
 public:
  explicit ScanLog(CMPEngine& engine) : engine_(engine) {}
  bool Create(const std::string& path) {
    path_ = path;
    open_ = plat::WriteNewFile(path, std::string());
    return open_;
  }
  void Line(const std::string& text) {
    if (open_) text_ += text + "\n";
  }
  void Close() {
    if (open_) engine_.CheckRecordWrite(plat::WriteNewFile(path_, text_), "scan window log", path_);
    open_ = false;
  }
  ~ScanLog() { Close(); }

 private:
  CMPEngine& engine_;
  std::string path_;
  std::string text_;
  bool open_ = false;
};

// "Issue Can Not Find <edge> : bank Die : die<gap>Data : 0xAAAA!!!" per edge.
const char* const kEdgeNotFoundName[sdllreply::kEdgeCount] = {
    "CH0-Read-Min Bank", "CH0-Read-Max Bank", "CH0-Write-Min Bank", "CH0-Write-Max Bank",
    "CH1-Read-Min Bank", "CH1-Read-Max Bank", "CH1-Write-Min",      "CH1-Write-Max Bank",
};

// CE number of the (bank + 1)-th set bit of an 8-bit channel mapping; the bank
// itself when the mapping has fewer bits.
int CeOfBank(int mapping, int bank) {
  int seen = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (((mapping >> bit) & 1) && seen++ == bank) return bit;
  }
  return bank;
}

}  // namespace

timingscan::PadRecipe CMPEngine::ReadPadRecipe(int flashInterface, int flashClock) {
  timingscan::PadRecipe r;
  r.flashInterface = flashInterface;
  r.flashClock = flashClock;
  for (int n = 0; n < padblock::kKeyBytes; ++n) r.keyValues[n] = ParamInt("Options", timingscan::kSettingKeys[n], 0);
  r.ldpcText = TrimText(recipe::Text("Options", "Scan_LDPC_Error_Bit", 10));
  for (int n = 0; n < padblock::kOverridable; ++n) {
    const std::string key = FormatText("Byte_%d", n);
    r.byteTexts[n] = TrimText(ParamString("Scan_SDLL_Para", key.c_str(), "", 5));
  }
  return r;
}

bool CMPEngine::Scan_Flash_SDLL() {
  WriteReport("Scan_Flash_SDLL:", true);
  m_StartClock = NowMs();
  if (!GetSystemInfo()) return false;

  const SystemInfoValues& si = m_SystemInfo;
  const int channels = si.channelCount;
  const int dies = si.diesPerFlash;
  const int banks = channels > 0 ? si.ceCount / channels : 0;
  const uint32_t sectorsPerPage = si.sectorsPerPage;
  WriteReport(FormatText("DiePerFlash=%d, SectorPerPage=%d", dies, sectorsPerPage), true);

  const std::string toolFolder = EngineToolFolder();
  const std::string logFolder = toolFolder + "_ScanWindowLog\\";
  if (GetDirectorySize(logFolder) == 0) MakeDirectoryPath(logFolder);
  ScanLog log(*this);
  const std::string logPath = logFolder + SafeFileNamePart(m_SerialNumber) + ".txt";
  if (!log.Create(logPath)) WriteReport("Scan window log cannot be created: " + logPath, true);
  auto both = [&](const std::string& line) {
    WriteReport(line, true);
    log.Line(line);
  };
  auto fail = [&](const std::string& code, const std::string& message) {
    log.Close();
    return FailStep(code, message, true);
  };

  both(FormatText("Ch=%d~%d, Bank=%d~%d", 0, channels - 1, 0, banks - 1));
  // The reply carries two channels and the table 128 (channel, bank, die) triples.
  if (channels != sdllreply::kChannels || banks < 1 || banks > kMaxBanksPerChannel || dies < 1 ||
      channels * banks * dies > timingscan::kTriples) {
    return fail("I_x96", FormatText("Issue Can Not Find Window!!! Ch=%d Bank=%d Die=%d outside the scan table",
                                    channels, banks, dies));
  }
  if (!m_bIcQX7310 && !m_bIcThirdFlag) WriteReport("Error IC Ver", true);

  // The block.
  const int flashInterface = GetFlashInterface(false);
  both(FormatText("FLH_IF=%d", flashInterface));
  const int flashClock = GetFlashClock(false);
  if (flashClock >= 6 && flashInterface == 1) {
    return fail("S_xMC",
                FormatText("Flash Clock > 100MHz, Must use Toggle2 to run !!!, set FLH_Interface=%d", flashInterface));
  }
  WriteReport(FormatText("Flh_Clk=%d", flashClock), true);
  const auto block = timingscan::LayPadBlock(ReadPadRecipe(flashInterface, flashClock));
  // The setting bytes 0-17 in their key order, six to a line.
  static const char* const kLabels[padblock::kKeyBytes] = {
      "FlashMode",      "FlashClock", "FlashODT", "Flash(NAND)Drive", "PadODTEnable", "PadODT",
      "PADDriveEnable", "ALEPads",    "CLEPads",  "WEPads",           "REPads",       "FRDYPads",
      "WPPads",         "DQSPads",    "DataPads", "CEPads",           "ScanRound",    "Scan Interval"};
  std::string lines[3];
  for (int n = 0; n < padblock::kKeyBytes; ++n) lines[n / 6] += FormatText("%s : %d ", kLabels[n], block[n]);
  both(lines[0]);
  both(lines[1]);
  WriteReport(lines[2], true);
  both(FormatText("Scan_LDPC_Error_Bit : 0x%02X%02X ", block[padblock::kLdpcErrorBit + 1],
                  block[padblock::kLdpcErrorBit]));

  if (!SetAPKeyWithRetry(true, 300)) {
    log.Close();
    return false;
  }
  if (!m_Command->Vender_InitialPadAndDrive(block.data(), 0)) {
    std::string message = "Issue Vender_InitialPadAndDrive Command Failed !!!";
    if (!GetSystemInfo()) {
      // The firmware names the CEs that failed in the error-info word.
      std::string ces;
      FailFlashList flashes;
      for (int bit = 0; bit < 32; ++bit) {
        if (!((m_SystemInfo.errorInfo >> bit) & 1)) continue;
        ces += FormatText("%d,", bit);
        flashes.AddCe(bit);
      }
      message += " " + (ces.empty() ? std::string() : " Fail CE: " + ces) + flashes.Text();
    }
    return fail("I_x101", message);
  }

  // Registers read before the scan (only a failed read matters).
  for (uint32_t reg : {timingreg::kPadA, timingreg::kPadB}) {
    if (!Access4ByteReg(1, reg, 0, kRegisterWidth)) {
      log.Close();
      return false;
    }
  }
  m_ScanWindows.Clear();
  m_ScanWindows.SetGeometry(banks, dies);
  std::memset(m_ReadWindowCentre, 0, sizeof m_ReadWindowCentre);
  std::memset(m_WriteWindowCentre, 0, sizeof m_WriteWindowCentre);
  bool dutyFailed[timingscan::kDutyCount] = {};
  bool bankFailed[2][kMaxBanksPerChannel] = {};
  for (int c = 0; c < channels; ++c) {
    for (uint32_t reg : {timingreg::kChannelA + 4u * c, timingreg::kChannelB + 4u * c}) {
      if (!Access4ByteReg(1, reg, 0, kRegisterWidth)) {
        log.Close();
        return false;
      }
    }
  }

  // A random page into the cache of every present die.
  const uint16_t ceMap = m_CeMap;
  auto present = [&](int channel, int bank) { return ceMap == 0 || ((ceMap >> (bank + 8 * channel)) & 1); };
  uint8_t* page = m_PageArea[0];
  const size_t pageBytes = std::min<size_t>(static_cast<size_t>(sectorsPerPage) * 512, kPageAreaSize[0]);
  std::mt19937 random(static_cast<uint32_t>(NowMs()));
  for (size_t i = 0; i < pageBytes; ++i) page[i] = static_cast<uint8_t>(random());
  for (int c = 0; c < channels; ++c) {
    for (int bank = 0; bank < banks; ++bank) {
      if (!present(c, bank)) continue;
      for (int die = 0; die < dies; ++die) {
        if (!SetAPKeyWithRetry(true, 300)) {
          log.Close();
          return false;
        }
        if (!m_Command->CACHE_WRITE_FLASH(page, c, bank, die, sectorsPerPage))
          return fail("T_x17", "Issue CACHE_WRITE_FLASH Command Failed !!!");
      }
    }
  }

  int criterion = recipe::Number("Options", "Scan_Window_Criteria");
  if (criterion == 0) criterion = kDefaultCriterion;
  WriteReport(FormatText("Set Scan Window Criteria : %d", criterion), true);
  const int start = recipe::Number("Options", "Start_REB_Duty");
  int end = recipe::Number("Options", "End_REB_Duty");
  both(FormatText("Duty Range : %d~%d", start, end));
  if (end == 0) end = 1;
  // Indexes outside the duty order table are not scanned.
  const int first = std::clamp(start, 0, timingscan::kDutyCount);
  const int last = std::clamp(end, 0, timingscan::kDutyCount);

  uint16_t hwRd[2] = {}, hwWr[2] = {};
  uint8_t reply[512] = {};
  for (int i = first; i < last; ++i) {
    const int duty = timingscan::kDutyOrder[i];
    for (uint32_t reg : {timingreg::kDutyA, timingreg::kDutyB}) {
      if (!Access4ByteReg(1, reg, 0, kRegisterWidth)) {
        log.Close();
        return false;
      }
      const uint32_t value = byteorder::GetLe32(m_RegBuffer + regblock::kValue);
      const uint32_t next = (value & ~timingreg::kDutyMask) | (static_cast<uint32_t>(duty) << timingreg::kDutyShift);
      if (!Access4ByteReg(0, reg, next, kRegisterWidth)) {
        log.Close();
        return false;
      }
    }
    for (int bank = 0; bank < banks; ++bank) {
      for (int die = 0; die < dies; ++die) {
        if (!SetAPKeyWithRetry(true, 300)) {
          WriteReport("Scan Window APKey Fail", true);
          log.Close();
          WriteFailReport();
          return false;
        }
        if (!m_Command->Scan_SDLL(page, 0xFF, bank, die, sectorsPerPage)) {
          both(FormatText("Scan_SDLL Command Abort!!.Duty:%d Bank:%d  Die:%d", duty, bank, die));
          dutyFailed[duty] = true;
          continue;
        }
        if (!SetAPKeyWithRetry(true, 300)) {
          log.Close();
          return false;
        }
        if (!m_Command->DirectReadSRAM(reply, 1, 0, 0)) return fail("I_S21", "Issue DirectReadSRAM Command Failed !!!");
        for (int edge = 0; edge < sdllreply::kEdgeCount; ++edge) {
          const int at = sdllreply::kEdges + 2 * edge;
          if (byteorder::GetLe16(reply + at) != sdllreply::kEdgeNotFound) continue;
          dutyFailed[duty] = true;
          bankFailed[edge < 4 ? 0 : 1][bank] = true;
          m_ErrorMessage =
              FormatText("Issue Can Not Find %s : %d Die : %d%sData : 0x%2X%2X!!!", kEdgeNotFoundName[edge], bank, die,
                         edge == 0 ? "  " : " ", reply[at], reply[at + 1]);
          both(m_ErrorMessage);
        }
        both(FormatText("Duty : %d Bank : %d  Die : %d", duty, bank, die));
        for (int c = 0; c < sdllreply::kChannels; ++c) {
          for (int edge = 0; edge < 4; ++edge)
            m_ScanWindows.At(duty, c, bank, die, edge) = byteorder::GetLe16(reply + sdllreply::EdgeOffset(c, edge));
          hwRd[c] = byteorder::GetLe16(reply + sdllreply::ReadDelayOffset(c));
          hwWr[c] = byteorder::GetLe16(reply + sdllreply::WriteDelayOffset(c));
        }
        for (int c = 0; c < sdllreply::kChannels; ++c) {
          both(FormatText("CH %d Read-Min : %d Read-Max : %d Write-Min : %d Write-Max : %d", c,
                          m_ScanWindows.At(duty, c, bank, die, 0), m_ScanWindows.At(duty, c, bank, die, 1),
                          m_ScanWindows.At(duty, c, bank, die, 2), m_ScanWindows.At(duty, c, bank, die, 3)));
        }
      }
    }
  }

  if (!GetSystemInfoMapping()) {
    log.Close();
    WriteFailReport();
    return false;
  }
  for (int v = 0; v < timingscan::kDutyCount; ++v) {
    if (dutyFailed[v]) both(FormatText("Fail Duty : %d", v));
  }
  if (std::all_of(std::begin(dutyFailed), std::end(dutyFailed), [](bool f) { return f; })) {
    WriteReport(FormatText("Mapping0:%2X Mapping1:%2X", m_Mapping0, m_Mapping1), true);
    for (int c = 0; c < 2; ++c) {
      for (int bank = 0; bank < kMaxBanksPerChannel; ++bank)
        WriteReport(FormatText("FailCE[%d][%d]= %d", c, bank, bankFailed[c][bank] ? 1 : 0), true);
    }
    std::string ces;
    for (int c = 0; c < 2; ++c) {
      for (int bank = 0; bank < kMaxBanksPerChannel; ++bank) {
        if (!bankFailed[c][bank]) continue;
        const int ce = c == 0 ? CeOfBank(m_Mapping0, bank) : CeOfBank(m_Mapping1, bank) + 8;
        ces += FormatText(" CE_%d", ce);
      }
    }
    return fail("I_x96", "Issue Can Not Find Window!!! " + ces);
  }

  // Common windows; the widest read window chooses the duty of the first and the
  // last channel (ties keep the duty met first).
  int bestWidth[2] = {0, 0};
  int bestDuty[2] = {0, 0};
  const int lastChannel = channels - 1;
  for (int firstEdge : {0, 2}) {
    const bool read = firstEdge == 0;
    for (int pass = 0; pass < 2; ++pass) {
      both(FormatText("CH%d %s : ", pass, read ? "Read" : "Write"));
      const int cFrom = pass == 0 ? 0 : 1;
      const int cTo = pass == 0 ? channels - 2 : channels - 1;
      for (int i = first; i < last; ++i) {
        const int v = timingscan::kDutyOrder[i];
        if (dutyFailed[v]) continue;
        for (int c = cFrom; c <= cTo; ++c) {
          const timingscan::Window w = timingscan::CommonWindow(m_ScanWindows, v, c, banks, dies, firstEdge);
          both(FormatText(read ? "  Duty_%d: CH_%d: Read_Min : %d Read_Max : %d (Range : %d)"
                               : "  Duty_%d: CH_%d: Write_Min : %d Write_Max : %d (Range : %d)",
                          v, c, w.min, w.max, w.Width() + 1));
          if (read) {
            if (c == 0 && w.Width() > bestWidth[0]) {
              bestWidth[0] = w.Width();
              bestDuty[0] = v;
            } else if (c == lastChannel && w.Width() > bestWidth[1]) {
              bestWidth[1] = w.Width();
              bestDuty[1] = v;
            }
            m_ReadWindowCentre[v][c] = w.Centre();
          } else {
            m_WriteWindowCentre[v][c] = w.Centre();
          }
        }
      }
    }
  }
  both(FormatText("Find Read Max Duty :Ch_%d Duty_%d Ch_%d Duty_%d", 0, bestDuty[0], lastChannel, bestDuty[1]));
  m_ReadMaxDuty[0] = bestDuty[0];
  m_ReadMaxDuty[1] = bestDuty[1];
  both("[Windows]:");

  // Each judged channel with its chosen duty.
  const int judged[2] = {0, lastChannel};
  for (int j = 0; j < 2; ++j) {
    const int c = judged[j];
    const int d = bestDuty[j];
    both(FormatText("Duty_%d CH_%d: Read Window=0x%x, Write Window=0x%x", d, c, m_ReadWindowCentre[d][c],
                    m_WriteWindowCentre[d][c]));
    both(FormatText("Duty_%d CH_%d: HW_Rd=0x%x, HW_Wr=0x%x", d, c, hwRd[c], hwWr[c]));
    ScanValueRe[c] = static_cast<int>(
        timingscan::SignMagnitude(static_cast<int>(m_ReadWindowCentre[d][c]) - static_cast<int>(hwRd[c])));
    ScanValueWr[c] = static_cast<int>(
        timingscan::SignMagnitude(static_cast<int>(m_WriteWindowCentre[d][c]) - static_cast<int>(hwWr[c])));
    both(FormatText("ScanValueRe[%d] = 0x%X  ScanValueWr[%d] = 0x%X", c, ScanValueRe[c], c, ScanValueWr[c]));
    for (int bank = 0; bank < banks; ++bank) {
      if (!present(c, bank)) continue;
      for (int die = 0; die < dies; ++die) {
        const uint32_t rMin = m_ScanWindows.At(d, c, bank, die, 0), rMax = m_ScanWindows.At(d, c, bank, die, 1);
        const uint32_t wMin = m_ScanWindows.At(d, c, bank, die, 2), wMax = m_ScanWindows.At(d, c, bank, die, 3);
        both(FormatText("     Duty_%d: Bank_%d: Die_%d: Read Win=0x%x(Min=0x%x, Max=0x%x)", d, bank, die,
                        (rMin + rMax) >> 1, rMin, rMax));
        both(FormatText("                      Write_Win=0x%x(Min=0x%x, Max=0x%x)", (wMin + wMax) >> 1, wMin, wMax));
        if (rMin > rMax) {
          return fail("D_S15", FormatText("     Duty_%d CH_%d Bank_%d Die_%d : Read_Min : %d  > Read_Max : %d !!", d, c,
                                          bank, die, rMin, rMax));
        }
        if (wMin > wMax) {
          return fail("D_S15", FormatText("     Duty_%dCH_%d Bank_%d Die_%d : Write_Min : %d  > Write_Max : %d !!", d,
                                          c, bank, die, wMin, wMax));
        }
        const int readWidth = static_cast<int>(rMax - rMin), writeWidth = static_cast<int>(wMax - wMin);
        if (readWidth < criterion) {
          return fail("D_S14", FormatText("     Duty_%d CH_%d Bank_%d Die_%d : Read Win = %d  < %d !!", d, c, bank, die,
                                          readWidth, criterion));
        }
        if (writeWidth < criterion) {
          return fail("D_S14", FormatText("     Duty_%d CH_%d Bank_%d Die_%d : Write Win = %d  < %d !!", d, c, bank,
                                          die, writeWidth, criterion));
        }
      }
    }
  }

  m_NowClock = NowMs();
  m_ElapsedSec = static_cast<double>(m_NowClock - m_StartClock) / 1000.0;
  const std::string done = FormatText("Scan Window Process OK- Total take %.3f sec.", m_ElapsedSec);
  WriteReport(done, false);
  log.Line(done);
  log.Close();
  return true;
}
