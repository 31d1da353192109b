// The flash interface timing-window scan (see MPEngine.h and TimingScan.h).
#include <algorithm>
#include <cstring>
#include <random>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "device/FolderHelpers.h"
#include "device/layouts/RegisterBlockLayout.h"
#include "device/layouts/TimingScanLayout.h"
#include "engine/EngineFacts.h"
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

// The recipe of the scan's judgement.
struct ScanRecipe {
  int criterion = kDefaultCriterion;  // [Options] Scan_Window_Criteria; 0: the default
  int startDuty = 0;                  // [Options] Start_REB_Duty
  int endDuty = 0;                    // [Options] End_REB_Duty as given (0 is taken as 1)
};

ScanRecipe ReadScanRecipe() {
  ScanRecipe r;
  r.criterion = recipe::Number("Options", "Scan_Window_Criteria");
  if (r.criterion == 0) r.criterion = kDefaultCriterion;
  r.startDuty = recipe::Number("Options", "Start_REB_Duty");
  r.endDuty = recipe::Number("Options", "End_REB_Duty");
  return r;
}

// One run of the scan over the engine: its geometry, its log, and what the duties
// found. Each stage returns false with the code set (its own, or the called
// step's) and the log written.
class SdllScan {
 public:
  SdllScan(CMPEngine& engine, const ScanRecipe& recipe) : e_(engine), recipe_(recipe), log_(engine) {}

  bool Run();

 private:
  void Both(const std::string& line) {
    e_.WriteReport(line, true);
    log_.Line(line);
  }
  bool Fail(const std::string& code, const std::string& message) {
    log_.Close();
    return e_.FailStep(code, message, true);
  }
  // A called step failed: its code stands.
  bool Abort() {
    log_.Close();
    return false;
  }
  bool Present(int channel, int bank) const { return ceMap_ == 0 || ((ceMap_ >> (bank + 8 * channel)) & 1); }

  void OpenLog();
  bool CheckGeometry();
  bool InitialisePads();
  bool ReadRegistersBefore();
  bool FillCaches();
  bool ScanDuties();
  bool ScanDie(int duty, int bank, int die);
  bool JudgeFailedDuties();
  void ChooseDuties();
  bool JudgeWindows();

  CMPEngine& e_;
  const ScanRecipe recipe_;
  ScanLog log_;
  int channels_ = 0;
  int dies_ = 0;
  int banks_ = 0;
  uint32_t sectorsPerPage_ = 0;
  uint16_t ceMap_ = 0;
  uint8_t* page_ = nullptr;
  int first_ = 0;  // the duty order's indexes scanned, [first_, last_)
  int last_ = 0;
  bool dutyFailed_[timingscan::kDutyCount] = {};
  bool bankFailed_[2][kMaxBanksPerChannel] = {};
  uint16_t hwRd_[2] = {};
  uint16_t hwWr_[2] = {};
  uint8_t reply_[512] = {};
  int bestDuty_[2] = {0, 0};
};

void SdllScan::OpenLog() {
  const SystemInfoValues& si = e_.Drive().systemInfo;
  channels_ = si.channelCount;
  dies_ = si.diesPerFlash;
  banks_ = channels_ > 0 ? si.ceCount / channels_ : 0;
  sectorsPerPage_ = si.sectorsPerPage;
  e_.WriteReport(FormatText("DiePerFlash=%d, SectorPerPage=%d", dies_, sectorsPerPage_), true);

  const std::string toolFolder = EngineToolFolder();
  const std::string logFolder = toolFolder + "_ScanWindowLog\\";
  if (GetDirectorySize(logFolder) == 0) MakeDirectoryPath(logFolder);
  const std::string logPath = logFolder + SafeFileNamePart(e_.RecordSerial()) + ".txt";
  if (!log_.Create(logPath)) e_.WriteReport("Scan window log cannot be created: " + logPath, true);
}

bool SdllScan::CheckGeometry() {
  Both(FormatText("Ch=%d~%d, Bank=%d~%d", 0, channels_ - 1, 0, banks_ - 1));
  // The reply carries two channels and the table 128 (channel, bank, die) triples.
  if (channels_ != sdllreply::kChannels || banks_ < 1 || banks_ > kMaxBanksPerChannel || dies_ < 1 ||
      channels_ * banks_ * dies_ > timingscan::kTriples) {
    return Fail("I_x96", FormatText("Issue Can Not Find Window!!! Ch=%d Bank=%d Die=%d outside the scan table",
                                    channels_, banks_, dies_));
  }
  if (!e_.m_bIcQX7310 && !e_.m_bIcThirdFlag) e_.WriteReport("Error IC Ver", true);
  return true;
}

// The pad and drive block from the recipe, sent to the controller.
bool SdllScan::InitialisePads() {
  const int flashInterface = e_.GetFlashInterface(false);
  Both(FormatText("FLH_IF=%d", flashInterface));
  const int flashClock = e_.GetFlashClock(false);
  if (flashClock >= 6 && flashInterface == 1) {
    return Fail("S_xMC",
                FormatText("Flash Clock > 100MHz, Must use Toggle2 to run !!!, set FLH_Interface=%d", flashInterface));
  }
  e_.WriteReport(FormatText("Flh_Clk=%d", flashClock), true);
  const auto block = timingscan::LayPadBlock(e_.ReadPadRecipe(flashInterface, flashClock));
  // The setting bytes 0-17 in their key order, six to a line.
  static const char* const kLabels[padblock::kKeyBytes] = {
      "FlashMode",      "FlashClock", "FlashODT", "Flash(NAND)Drive", "PadODTEnable", "PadODT",
      "PADDriveEnable", "ALEPads",    "CLEPads",  "WEPads",           "REPads",       "FRDYPads",
      "WPPads",         "DQSPads",    "DataPads", "CEPads",           "ScanRound",    "Scan Interval"};
  std::string lines[3];
  for (int n = 0; n < padblock::kKeyBytes; ++n) lines[n / 6] += FormatText("%s : %d ", kLabels[n], block[n]);
  Both(lines[0]);
  Both(lines[1]);
  e_.WriteReport(lines[2], true);
  Both(FormatText("Scan_LDPC_Error_Bit : 0x%02X%02X ", block[padblock::kLdpcErrorBit + 1],
                  block[padblock::kLdpcErrorBit]));

  if (!e_.SetAPKeyWithRetry(true, 300)) return Abort();
  if (e_.m_Command->Vender_InitialPadAndDrive(block.data(), 0)) return true;
  std::string message = "Issue Vender_InitialPadAndDrive Command Failed !!!";
  if (!e_.GetSystemInfo()) {
    // The firmware names the CEs that failed in the error-info word.
    std::string ces;
    FailFlashList flashes;
    for (int bit = 0; bit < 32; ++bit) {
      if (!((e_.Drive().systemInfo.errorInfo >> bit) & 1)) continue;
      ces += FormatText("%d,", bit);
      flashes.AddCe(bit);
    }
    message += " " + (ces.empty() ? std::string() : " Fail CE: " + ces) + flashes.Text();
  }
  return Fail("I_x101", message);
}

// Registers read before the scan (only a failed read matters), and the windows
// cleared.
bool SdllScan::ReadRegistersBefore() {
  for (uint32_t reg : {timingreg::kPadA, timingreg::kPadB}) {
    if (!e_.Access4ByteReg(1, reg, 0, kRegisterWidth)) return Abort();
  }
  e_.m_ScanWindows.Clear();
  e_.m_ScanWindows.SetGeometry(banks_, dies_);
  std::memset(e_.m_ReadWindowCentre, 0, sizeof e_.m_ReadWindowCentre);
  std::memset(e_.m_WriteWindowCentre, 0, sizeof e_.m_WriteWindowCentre);
  for (int c = 0; c < channels_; ++c) {
    for (uint32_t reg : {timingreg::kChannelA + 4u * c, timingreg::kChannelB + 4u * c}) {
      if (!e_.Access4ByteReg(1, reg, 0, kRegisterWidth)) return Abort();
    }
  }
  return true;
}

// A random page into the cache of every present die.
bool SdllScan::FillCaches() {
  ceMap_ = e_.Drive().ceMap;
  page_ = e_.m_PageArea[0];
  const size_t pageBytes = std::min<size_t>(static_cast<size_t>(sectorsPerPage_) * 512, CMPEngine::kPageAreaSize[0]);
  std::mt19937 random(static_cast<uint32_t>(CMPEngine::NowMs()));
  for (size_t i = 0; i < pageBytes; ++i) page_[i] = static_cast<uint8_t>(random());
  for (int c = 0; c < channels_; ++c) {
    for (int bank = 0; bank < banks_; ++bank) {
      if (!Present(c, bank)) continue;
      for (int die = 0; die < dies_; ++die) {
        if (!e_.SetAPKeyWithRetry(true, 300)) return Abort();
        if (!e_.m_Command->CACHE_WRITE_FLASH(page_, c, bank, die, sectorsPerPage_))
          return Fail("T_x17", "Issue CACHE_WRITE_FLASH Command Failed !!!");
      }
    }
  }
  return true;
}

// Every duty of the recipe's range: the duty set in both registers, then every
// bank and die scanned.
bool SdllScan::ScanDuties() {
  e_.WriteReport(FormatText("Set Scan Window Criteria : %d", recipe_.criterion), true);
  Both(FormatText("Duty Range : %d~%d", recipe_.startDuty, recipe_.endDuty));
  const int end = recipe_.endDuty == 0 ? 1 : recipe_.endDuty;
  // Indexes outside the duty order table are not scanned.
  first_ = std::clamp(recipe_.startDuty, 0, timingscan::kDutyCount);
  last_ = std::clamp(end, 0, timingscan::kDutyCount);
  for (int i = first_; i < last_; ++i) {
    const int duty = timingscan::kDutyOrder[i];
    for (uint32_t reg : {timingreg::kDutyA, timingreg::kDutyB}) {
      if (!e_.Access4ByteReg(1, reg, 0, kRegisterWidth)) return Abort();
      const uint32_t value = byteorder::GetLe32(e_.m_RegBuffer + regblock::kValue);
      const uint32_t next = (value & ~timingreg::kDutyMask) | (static_cast<uint32_t>(duty) << timingreg::kDutyShift);
      if (!e_.Access4ByteReg(0, reg, next, kRegisterWidth)) return Abort();
    }
    for (int bank = 0; bank < banks_; ++bank) {
      for (int die = 0; die < dies_; ++die) {
        if (!ScanDie(duty, bank, die)) return false;
      }
    }
  }
  return true;
}

// One bank and die at one duty: the scan, then its reply's edges and delays. A
// scan the drive aborts marks the duty failed and is not an error.
bool SdllScan::ScanDie(int duty, int bank, int die) {
  if (!e_.SetAPKeyWithRetry(true, 300)) {
    e_.WriteReport("Scan Window APKey Fail", true);
    log_.Close();
    e_.WriteFailReport();
    return false;
  }
  if (!e_.m_Command->Scan_SDLL(page_, 0xFF, bank, die, sectorsPerPage_)) {
    Both(FormatText("Scan_SDLL Command Abort!!.Duty:%d Bank:%d  Die:%d", duty, bank, die));
    dutyFailed_[duty] = true;
    return true;
  }
  if (!e_.SetAPKeyWithRetry(true, 300)) return Abort();
  if (!e_.m_Command->DirectReadSRAM(reply_, 1, 0, 0)) return Fail("I_S21", "Issue DirectReadSRAM Command Failed !!!");
  for (int edge = 0; edge < sdllreply::kEdgeCount; ++edge) {
    const int at = sdllreply::kEdges + 2 * edge;
    if (byteorder::GetLe16(reply_ + at) != sdllreply::kEdgeNotFound) continue;
    dutyFailed_[duty] = true;
    bankFailed_[edge < 4 ? 0 : 1][bank] = true;
    EngineFacts::Result(e_).message =
        FormatText("Issue Can Not Find %s : %d Die : %d%sData : 0x%2X%2X!!!", kEdgeNotFoundName[edge], bank, die,
                   edge == 0 ? "  " : " ", reply_[at], reply_[at + 1]);
    Both(e_.Result().message);
  }
  Both(FormatText("Duty : %d Bank : %d  Die : %d", duty, bank, die));
  timingscan::WindowTable& windows = e_.m_ScanWindows;
  for (int c = 0; c < sdllreply::kChannels; ++c) {
    for (int edge = 0; edge < 4; ++edge)
      windows.At(duty, c, bank, die, edge) = byteorder::GetLe16(reply_ + sdllreply::EdgeOffset(c, edge));
    hwRd_[c] = byteorder::GetLe16(reply_ + sdllreply::ReadDelayOffset(c));
    hwWr_[c] = byteorder::GetLe16(reply_ + sdllreply::WriteDelayOffset(c));
  }
  for (int c = 0; c < sdllreply::kChannels; ++c) {
    Both(FormatText("CH %d Read-Min : %d Read-Max : %d Write-Min : %d Write-Max : %d", c,
                    windows.At(duty, c, bank, die, 0), windows.At(duty, c, bank, die, 1),
                    windows.At(duty, c, bank, die, 2), windows.At(duty, c, bank, die, 3)));
  }
  return true;
}

// The failed duties; when every duty failed, the CEs of the banks without a window.
bool SdllScan::JudgeFailedDuties() {
  if (!e_.GetSystemInfoMapping()) {
    log_.Close();
    e_.WriteFailReport();
    return false;
  }
  for (int v = 0; v < timingscan::kDutyCount; ++v) {
    if (dutyFailed_[v]) Both(FormatText("Fail Duty : %d", v));
  }
  if (!std::all_of(std::begin(dutyFailed_), std::end(dutyFailed_), [](bool f) { return f; })) return true;
  e_.WriteReport(FormatText("Mapping0:%2X Mapping1:%2X", e_.m_Mapping0, e_.m_Mapping1), true);
  for (int c = 0; c < 2; ++c) {
    for (int bank = 0; bank < kMaxBanksPerChannel; ++bank)
      e_.WriteReport(FormatText("FailCE[%d][%d]= %d", c, bank, bankFailed_[c][bank] ? 1 : 0), true);
  }
  std::string ces;
  for (int c = 0; c < 2; ++c) {
    for (int bank = 0; bank < kMaxBanksPerChannel; ++bank) {
      if (!bankFailed_[c][bank]) continue;
      const int ce = c == 0 ? CeOfBank(e_.m_Mapping0, bank) : CeOfBank(e_.m_Mapping1, bank) + 8;
      ces += FormatText(" CE_%d", ce);
    }
  }
  return Fail("I_x96", "Issue Can Not Find Window!!! " + ces);
}

// Common windows; the widest read window chooses the duty of the first and the
// last channel (ties keep the duty met first).
void SdllScan::ChooseDuties() {
  int bestWidth[2] = {0, 0};
  const int lastChannel = channels_ - 1;
  for (int firstEdge : {0, 2}) {
    const bool read = firstEdge == 0;
    for (int pass = 0; pass < 2; ++pass) {
      Both(FormatText("CH%d %s : ", pass, read ? "Read" : "Write"));
      const int cFrom = pass == 0 ? 0 : 1;
      const int cTo = pass == 0 ? channels_ - 2 : channels_ - 1;
      for (int i = first_; i < last_; ++i) {
        const int v = timingscan::kDutyOrder[i];
        if (dutyFailed_[v]) continue;
        for (int c = cFrom; c <= cTo; ++c) {
          const timingscan::Window w = timingscan::CommonWindow(e_.m_ScanWindows, v, c, banks_, dies_, firstEdge);
          Both(FormatText(read ? "  Duty_%d: CH_%d: Read_Min : %d Read_Max : %d (Range : %d)"
                               : "  Duty_%d: CH_%d: Write_Min : %d Write_Max : %d (Range : %d)",
                          v, c, w.min, w.max, w.Width() + 1));
          if (read) {
            if (c == 0 && w.Width() > bestWidth[0]) {
              bestWidth[0] = w.Width();
              bestDuty_[0] = v;
            } else if (c == lastChannel && w.Width() > bestWidth[1]) {
              bestWidth[1] = w.Width();
              bestDuty_[1] = v;
            }
            e_.m_ReadWindowCentre[v][c] = w.Centre();
          } else {
            e_.m_WriteWindowCentre[v][c] = w.Centre();
          }
        }
      }
    }
  }
  Both(FormatText("Find Read Max Duty :Ch_%d Duty_%d Ch_%d Duty_%d", 0, bestDuty_[0], lastChannel, bestDuty_[1]));
  e_.m_ReadMaxDuty[0] = bestDuty_[0];
  e_.m_ReadMaxDuty[1] = bestDuty_[1];
  Both("[Windows]:");
}

// Each judged channel with its chosen duty: the scan values, and every present
// die's windows against the criterion.
bool SdllScan::JudgeWindows() {
  const int criterion = recipe_.criterion;
  const int judged[2] = {0, channels_ - 1};
  for (int j = 0; j < 2; ++j) {
    const int c = judged[j];
    const int d = bestDuty_[j];
    Both(FormatText("Duty_%d CH_%d: Read Window=0x%x, Write Window=0x%x", d, c, e_.m_ReadWindowCentre[d][c],
                    e_.m_WriteWindowCentre[d][c]));
    Both(FormatText("Duty_%d CH_%d: HW_Rd=0x%x, HW_Wr=0x%x", d, c, hwRd_[c], hwWr_[c]));
    e_.ScanValueRe[c] = static_cast<int>(
        timingscan::SignMagnitude(static_cast<int>(e_.m_ReadWindowCentre[d][c]) - static_cast<int>(hwRd_[c])));
    e_.ScanValueWr[c] = static_cast<int>(
        timingscan::SignMagnitude(static_cast<int>(e_.m_WriteWindowCentre[d][c]) - static_cast<int>(hwWr_[c])));
    Both(FormatText("ScanValueRe[%d] = 0x%X  ScanValueWr[%d] = 0x%X", c, e_.ScanValueRe[c], c, e_.ScanValueWr[c]));
    for (int bank = 0; bank < banks_; ++bank) {
      if (!Present(c, bank)) continue;
      for (int die = 0; die < dies_; ++die) {
        const timingscan::WindowTable& windows = e_.m_ScanWindows;
        const uint32_t rMin = windows.At(d, c, bank, die, 0), rMax = windows.At(d, c, bank, die, 1);
        const uint32_t wMin = windows.At(d, c, bank, die, 2), wMax = windows.At(d, c, bank, die, 3);
        Both(FormatText("     Duty_%d: Bank_%d: Die_%d: Read Win=0x%x(Min=0x%x, Max=0x%x)", d, bank, die,
                        (rMin + rMax) >> 1, rMin, rMax));
        Both(FormatText("                      Write_Win=0x%x(Min=0x%x, Max=0x%x)", (wMin + wMax) >> 1, wMin, wMax));
        if (rMin > rMax) {
          return Fail("D_S15", FormatText("     Duty_%d CH_%d Bank_%d Die_%d : Read_Min : %d  > Read_Max : %d !!", d, c,
                                          bank, die, rMin, rMax));
        }
        if (wMin > wMax) {
          return Fail("D_S15", FormatText("     Duty_%dCH_%d Bank_%d Die_%d : Write_Min : %d  > Write_Max : %d !!", d,
                                          c, bank, die, wMin, wMax));
        }
        const int readWidth = static_cast<int>(rMax - rMin), writeWidth = static_cast<int>(wMax - wMin);
        if (readWidth < criterion) {
          return Fail("D_S14", FormatText("     Duty_%d CH_%d Bank_%d Die_%d : Read Win = %d  < %d !!", d, c, bank, die,
                                          readWidth, criterion));
        }
        if (writeWidth < criterion) {
          return Fail("D_S14", FormatText("     Duty_%d CH_%d Bank_%d Die_%d : Write Win = %d  < %d !!", d, c, bank,
                                          die, writeWidth, criterion));
        }
      }
    }
  }
  return true;
}

bool SdllScan::Run() {
  OpenLog();
  if (!CheckGeometry() || !InitialisePads() || !ReadRegistersBefore() || !FillCaches() || !ScanDuties() ||
      !JudgeFailedDuties())
    return false;
  ChooseDuties();
  if (!JudgeWindows()) return false;
  e_.m_NowClock = CMPEngine::NowMs();
  e_.m_ElapsedSec = static_cast<double>(e_.m_NowClock - e_.m_StartClock) / 1000.0;
  const std::string done = FormatText("Scan Window Process OK- Total take %.3f sec.", e_.m_ElapsedSec);
  e_.WriteReport(done, false);
  log_.Line(done);
  log_.Close();
  return true;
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
  SdllScan scan(*this, ReadScanRecipe());
  return scan.Run();
}
